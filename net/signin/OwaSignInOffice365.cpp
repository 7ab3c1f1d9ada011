/*
 * Runs the Office 365 forms sign-in, where one round is up to three requests across hosts. The
 * round posts the credentials to the sign-in page's post address, then posts the auto-submit form
 * that answers it, then sends a GET to a follow-up address when the second answer names one. The
 * address finally reached is judged. A refusal replaces the page tokens with those of the page
 * that comes back, and every exit through leave records the last headers read as the error text.
 */
#include "common/Log.h"
#include "net/answer/ReadAnswer.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpHelpers.h"
#include "net/signin/Office365Parsers.h"
#include "net/signin/OwaSignIn.h"
#include "net/signin/SignInAnswers.h"
#include "net/signin/SignInForms.h"
#include "net/signin/SignInUrl.h"

namespace {
inline constexpr char kOffice365Context[] = "CBuildOwaMail::DoFormBasedAuth_Office365";
inline constexpr char kOffice365SendFailed[] = "DoFormBasedAuth_Office365 sendRequest failed";
inline constexpr char kHeader[] = "DoFormBasedAuth_Office365 Header = ";
inline constexpr char kBody[] = "DoFormBasedAuth_Office365 Body = ";
inline constexpr char kSecondUrl[] = "Office365AutoLoginParser returned sSecondUrl = ";
inline constexpr char kSecondPost[] = "Office365AutoLoginParser returned sSecondPost = ";
inline constexpr char kCurrentUrl[] = "DoFormBasedAuth_Office365 sCurrentUrl = ";
inline constexpr char kDowngrade[] =
    "Office 365 sign-in continues to an address without https; sign-in stopped.";
inline constexpr char kGet[] = "GET";
inline constexpr char kPost[] = "POST";
}  // namespace

bool COwaSignIn::SendOffice365Request(const QString& verb, const QString& url,
                                      const QByteArray& body, int& code) {
    CHttpClient& http = m_context.oHttp;
    // Clears the previous request first; the verb, URL, connection and body are all set anew for
    // each request.
    http.CleanReqInfo();
    http.SetVerb(verb);
    // The sign-in moves from host to host; each request connects to the one it names.
    if (!http.SetURL(url) || !http.InitHttpConnection(m_context.sUserName, m_context.sPassword)) {
        m_context.sErrorText = http.lastErrorText();
        code = DiscoveryCode::Failed;
        return false;
    }
    http.setNoAutoRedirect(false);
    http.AddContentTypeHeader(QLatin1String(kSignInContentType));
    http.addSegment(body);
    return SendPrepared(code);
}

int COwaSignIn::DoFormBasedAuth_Office365(const Office365LoginPageParser& firstPage) {
    CHttpClient& http = m_context.oHttp;
    Office365LoginPageParser page = firstPage;
    QString lastHeaders;
    // Every way out leaves the headers of the last answer read as the error text.
    auto leave = [&](int code) {
        m_context.sErrorText = lastHeaders;
        return code;
    };
    // A request that could not be sent keeps the client's reason: the headers of the
    // answer before it would tell the user that all went well.
    auto sendFailed = [&](int code) {
        WriteLog(QLatin1String(kOffice365SendFailed), kOffice365Context);
        // A cancelled send has no client reason, so it takes the last headers; other failures keep
        // the reason that SendOffice365Request or SendPrepared already set.
        return code == DiscoveryCode::Cancelled ? leave(code) : code;
    };
    const SAnswerReading reading{
        .context = kOffice365Context, .headerLabel = kHeader, .bodyLabel = kBody};
    const auto round = [&]() -> std::optional<int> {
        const CSignInPost post =
            BuildOffice365SignInPost(page, {m_context.sUserName, m_context.sPassword});
        int code = DiscoveryCode::Failed;
        if (!SendOffice365Request(QLatin1String(kPost), post.sUrl, post.sBody, code))
            return sendFailed(code);
        unsigned status = 0;
        QString headers, body;
        if (!ReadAnswer(http, status, headers, body, reading)) return leave(DiscoveryCode::Failed);
        // lastHeaders changes only after a successful read, so a failed read reports the headers
        // of the answer before it.
        lastHeaders = headers;
        // A status of 0 means no status came back and ends with NoStatus; any other status but 200
        // ends with Failed.
        if (status != 200)
            return leave(status == 0 ? DiscoveryCode::NoStatus : DiscoveryCode::Failed);

        const Office365AutoLoginParser autoLogin(body);
        WriteLog(QLatin1String(kSecondUrl) + autoLogin.sSecondUrl, kOffice365Context);
        WriteLog(QLatin1String(kSecondPost) + QString::fromUtf8(autoLogin.sSecondPost),
                 kOffice365Context);
        if (!autoLogin.IsComplete()) {
            // Refused: the sign-in page comes back with fresh tokens, and the old ones
            // are spent, so the next post carries the new page's.
            const Office365LoginPageParser again(body);
            // The new tokens are taken only when that page is complete and its post address keeps
            // transport security; otherwise the next round reuses the old ones.
            if (again.IsComplete() && KeepsTransportSecurity(page.sPostUrl, again.sPostUrl))
                page = again;
            return std::nullopt;
        }
        // KeepsTransportSecurity compares each hop with the one before it: the credentials post
        // with the second address here, and the second address with the follow-up below.
        if (!KeepsTransportSecurity(post.sUrl, autoLogin.sSecondUrl)) {
            WriteLog(QLatin1String(kDowngrade), kOffice365Context);
            return leave(DiscoveryCode::Failed);
        }

        if (!SendOffice365Request(QLatin1String(kPost), autoLogin.sSecondUrl, autoLogin.sSecondPost,
                                  code))
            return sendFailed(code);
        const bool secondRead = ReadAnswer(http, status, headers, body, reading);
        if (secondRead) lastHeaders = headers;

        QString location;
        // A second answer that was read but names no follow-up address is judged as it stands; a
        // failed second read ends the sign-in.
        if (secondRead && Office365FollowUpUrl(status, headers, location)) {
            if (!KeepsTransportSecurity(autoLogin.sSecondUrl, location)) {
                WriteLog(QLatin1String(kDowngrade), kOffice365Context);
                return leave(DiscoveryCode::Failed);
            }
            if (!SendOffice365Request(QLatin1String(kGet), location, autoLogin.sSecondPost, code))
                return sendFailed(code);
            if (!ReadAnswer(http, status, headers, body, reading))
                return leave(DiscoveryCode::Failed);
            lastHeaders = headers;
        } else if (!secondRead) {
            return leave(DiscoveryCode::Failed);
        }

        QString currentUrl;
        // Logged even when it could not be read, in which case an empty address is logged.
        const bool urlRead = http.GetRequestURL(currentUrl);
        WriteLog(QLatin1String(kCurrentUrl) + currentUrl, kOffice365Context);
        if (!urlRead) return leave(DiscoveryCode::Failed);

        const CAnswerVerdict verdict = JudgeOffice365SignInAnswer(status, headers, body, currentUrl,
                                                                  IsIE7OrLater(), m_context.kind);
        // A refusal writes the verdict's log lines here because Apply, which would write them, is
        // not reached on this path.
        if (verdict.action == AnswerAction::NextAttempt) {
            for (const QString& line : verdict.logLines) WriteLog(line, kOffice365Context);
            return std::nullopt;
        }
        return Apply(verdict, kOffice365Context, status, headers);
    };
    // The prompt names the first page's post address, read once here; a cancel sets the error text
    // to the last headers before the loop returns Cancelled.
    return CredentialsLoop(page.sPostUrl, round, [&] { leave(DiscoveryCode::Cancelled); });
}
