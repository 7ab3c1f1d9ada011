#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "net/discovery/AnswerVerdict.h"
#include "net/discovery/DiscoveryCodes.h"
#include "net/discovery/OwaDiscoveryContext.h"

struct CSignInPost;
struct SAnswerReading;

// The forms sign-in of each front end, posted the way a browser would. Each operation
// first posts the credentials held, asks through the OWA password prompt whenever the
// answer shows they were refused, and returns a discovery code. Success leaves the front
// end's cookies in the shared jar and the OWA base address and version in the context.
class COwaSignIn {
public:
    explicit COwaSignIn(COwaDiscoveryContext& context) : m_context(context) {}

    // OWA 2003, posted to the host of sMailboxUrl.
    int DoFormBasedAuth();
    // OWA 2007/2010, posted to the host of `finalUrl`, where the sign-in page came from.
    int DoFormBasedAuth_E2007or2010(const QString& finalUrl);
    // ISA Server 2004 (`kind` 5, `value` the destination) or 2006 (6, `value` curl).
    // `status` receives the status of the last post, which discovery judges.
    int PostISAForm(const QByteArray& value, const QByteArray& formdir, unsigned& status,
                    OwaPageKind kind);
    // Office 365: the page's post, its auto-submitted form on the mailbox host, and a
    // redirect after it; the client's connection ends on the host of the last request.
    int DoFormBasedAuth_Office365(const Office365LoginPageParser& page);

    // The user ticked "Remember me on this computer" in a prompt of this sign-in.
    bool RememberRequested() const { return m_bRememberRequested; }

private:
    // The answer to one credentials post.
    struct SFormAnswer {
        quint32 status = 0;
        QString headers;
        QString body;
        QString answeredUrl;  // the address that answered, after any redirects
    };
    // One round with the credentials just taken: build and send the post, read and judge
    // its answer. Empty when the answer refused them; else the code the sign-in ends with.
    using CredentialsRound = std::function<std::optional<int>()>;

    // The loop every forms sign-in shares: a round with the credentials held, then one
    // with each answer of the prompt that follows a refusal, until a round ends the
    // sign-in or the user cancels the prompt (1, after `cancelled` when given). `formUrl`
    // is the address the prompt names.
    int CredentialsLoop(const QString& formUrl, const CredentialsRound& round,
                        const std::function<void()>& cancelled = {});
    // Credentials for the next post; false when the user cancelled the prompt.
    bool NextCredentials(CFormCredentialsAttempt& attempt);
    // Reads and logs the answer to the post just sent (and the address that answered,
    // with `answeredUrl`); false when it could not be read, the error text set.
    bool ReadFormAnswer(const SAnswerReading& reading, bool answeredUrl, SFormAnswer& answer);
    // CleanReqInfo, then the POST of `post`; false when it could not be sent (code
    // tells why: 3, or 1 when the user cancelled the send).
    bool SendForm(const CSignInPost& post, int& code);
    bool SendPrepared(int& code);
    // Writes the verdict's log lines and error text; the code to return when it ends the
    // operation. A failure status leaves the answer's headers as the error text.
    int Apply(const CAnswerVerdict& verdict, const char* context, unsigned status,
              const QString& rawHeaders);
    // One Office 365 request of the sign-in, connected to the host `url` names.
    bool SendOffice365Request(const QString& verb, const QString& url, const QByteArray& body,
                              int& code);

    COwaDiscoveryContext& m_context;
    bool m_bRememberRequested = false;
};
