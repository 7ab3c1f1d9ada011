#pragma once

#include <QString>

#include "net/discovery/AnswerVerdict.h"
#include "net/discovery/OwaServerKind.h"

// Cookie texts that end the OWA session cookies a new discovery must not reuse.
inline constexpr const char* kExpiredOwaSessionCookies[] = {
    "sessionid=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT",
    "cadata=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT",
    "UserContext=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT",
};

// String-table numbers of the texts discovery leaves for the user.
namespace DiscoveryText {
constexpr int MailboxErrorPage = 241;  // "An error has occured attempting to access your mailbox"
constexpr int LightNotSupported = 242;
constexpr int BrowserTooOld = 320;
}  // namespace DiscoveryText

// Judges the answer to the discovery GET of the mailbox address: a sign-in form to go
// through, an OWA page that settles the front end, or a failure. `kind` receives what
// the page tells (its flags are cleared first); `answeredUrl` is where the answer came
// from after the HTTP client followed redirects.
CAnswerVerdict JudgeRetrieveUrlAnswer(unsigned status, const QString& rawHeaders,
                                      const QString& body, const QString& answeredUrl,
                                      bool ie7OrLater, COwaServerKind& kind);

// The address that asks the Waymark page for its OWA sub-frame: the page's address
// without its query, as a folder, with "?twwmsubfr=1".
QString WaymarkSubFrameUrl(const QString& waymarkUrl);

// The string-table number of the text for a discovery code that ends the build with a
// message (21, 22, 24), 0 for the others. Light pages of an OWA 2010 that the browser
// engine is too old for are reported as the old browser, the cause the user can fix.
int DiscoveryFailureTextId(int code, const COwaServerKind& kind, bool ie7OrLater);
