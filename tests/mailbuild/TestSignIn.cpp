/*
 * Signs the build in against the simulator in place of real discovery. It expires the session
 * cookies, then for up to four rounds fetches the configured mailbox address and posts whichever
 * logon form the answer turns out to be, to the host that answered. On a recognised start page it
 * records the server kind and the address to use in the build and returns 0, or 22 for a 2007/2010
 * start page that is not the premium one. A failed request, a non-200 answer, an unreadable ISA
 * form, an unrecognised page or a fifth logon page each return 3, and `status` keeps the last HTTP
 * status seen.
 */
#include "TestSignIn.h"

#include <QUrl>

#include "builder/BuildOwaMail.h"
#include "net/discovery/IsaFormValues.h"
#include "net/discovery/OwaPageTests.h"
#include "net/http/CookieJar.h"

namespace {

// QUrl::toPercentEncoding encodes as UTF-8 and escapes everything but unreserved characters, so
// the fixture's password "s3cret pass+word&more" reaches the form with its space, '+' and '&'
// escaped and cannot split or join form fields.
QByteArray Encode(const QString& text) { return QUrl::toPercentEncoding(text); }

// Scheme plus authority (host and port) of the address that answered, so forms go to the server
// actually reached rather than the configured one.
QString Origin(const QString& url) {
    const QUrl parsed(url);
    return parsed.scheme() + "://" + parsed.authority();
}

// Clears the previous request first so no GET state leaks into the post; false if the URL is
// refused or the send does not return kSendOk. No answer is read here: the next round's GET of the
// configured address shows whether the sign-in took.
bool Post(CHttpClient& http, const QString& url, const QByteArray& form) {
    http.CleanReqInfo();
    http.SetVerb("POST");
    if (!http.SetURL(url)) return false;
    http.AddContentTypeHeader("application/x-www-form-urlencoded");
    http.addSegment(form);
    return http.SendRequest() == kSendOk;
}

}  // namespace

// Status and both version fields are reset first, so a build reused after an earlier sign-in does
// not keep a server kind this run never saw.
int TestSignIn(CBuildOwaMail& build, CHttpClient& http, quint32& status) {
    status = 0;
    build.bIsE2007or2010 = false;
    build.nExchangeVersion = 0;
    // Expiring these three cookies with a date in the past makes every call start signed out, so
    // the first GET always meets the logon page of the front end under test.
    for (const char* cookie : {"sessionid", "cadata", "UserContext"})
        InternetSetCookie(build.sMailboxUrl, {},
                          QString(cookie) + "=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT");
    const QString configured = build.sMailboxUrl;
    const QByteArray user = Encode(build.sUserName);
    const QByteArray password = Encode(build.sPassword);
    // One GET per round; each successful logon post goes on to the next round. For example, ISA in
    // front of OWA 2010 uses round one for the ISA form, round two for the OWA form and round
    // three for the start page.
    for (int round = 0; round < 4; ++round) {
        http.CleanReqInfo();
        http.SetVerb("GET");
        if (!http.SetURL(configured) || !http.SendRequestHead()) return 3;
        QString headers;
        QString body;
        if (!http.GetResponse(status, headers, body, true)) return 3;
        QString answered;
        http.GetRequestURL(answered);
        // Anything but 200 ends the sign-in, since only a page body can be classified.
        if (status != 200) return 3;
        const QString origin = Origin(answered);
        switch (ClassifyPage(body)) {
            case OwaPage2003Logon:
                if (!Post(http, origin + "/exchweb/bin/auth/owaauth.dll",
                          "destination=" + Encode(configured) + "&flags=0&username=" + user +
                              "&password=" + password +
                              "&SubmitCreds=Log+On&forcedownlevel=0&trusted=0"))
                    return 3;
                continue;
            case OwaPage2007Logon:
            case OwaPage2010Logon:
                if (!Post(http, origin + "/owa/auth/owaauth.dll",
                          "destination=" + Encode(configured) + "&flags=4&username=" + user +
                              "&password=" + password + "&forcedownlevel=0&trusted=4"))
                    return 3;
                continue;
            // Both ISA forms set bRetryAfterIsa before posting, telling the build that an ISA
            // front end was met.
            case OwaPageIsa2004Logon: {
                QByteArray destination;
                if (!ReadIsa2004Destination(body, destination)) return 3;
                build.bRetryAfterIsa = true;
                if (!Post(http, origin + "/CookieAuth.dll?Logon",
                          "destination=" + destination + "&flags=2&username=" + user +
                              "&password=" + password +
                              "&SubmitCreds=Log+On&forcedownlevel=0&trusted=0"))
                    return 3;
                continue;
            }
            case OwaPageIsa2006Logon: {
                QByteArray curl, formdir;
                if (!ReadIsa2006Values(answered, body, curl, formdir)) return 3;
                build.bRetryAfterIsa = true;
                if (!Post(http, origin + "/CookieAuth.dll?Logon",
                          "curl=" + curl + "&flags=0&forcedownlevel=0&formdir=" + formdir +
                              "&trusted=0&username=" + user + "&password=" + password +
                              "&SubmitCreds=Log+On"))
                    return 3;
                continue;
            }
            default:
                break;
        }
        // The start-page checks take bytes, so the body is passed as UTF-8; `premium` is set by
        // whichever check matches.
        const QByteArray ansi = body.toUtf8();
        bool premium = false;
        const bool is2007 = IsOwa2007StartPage(ansi, premium);
        if (is2007 || IsOwa2010StartPage(ansi, premium)) {
            // A 2007 start page gives version 3 and a 2010 one 4; the answered address becomes the
            // mailbox URL the build's own steps use.
            build.nExchangeVersion = is2007 ? 3 : 4;
            build.bIsE2007or2010 = true;
            build.sMailboxUrl = answered;
            return premium ? 0 : 22;
        }
        QString base;
        // An OWA 2003 page carries its base address, which replaces the configured mailbox URL.
        if (IsOwa2003BasePage(body, base)) {
            build.sMailboxUrl = base;
            return 0;
        }
        return 3;
    }
    // Reached only after four rounds that each ended in a logon post, e.g. when the credentials
    // are refused and the logon page keeps coming back.
    return 3;
}
