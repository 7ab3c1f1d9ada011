/*
 * Drives mailbox discovery as a loop of GET requests to kind.sMailboxUrl. RetrieveUrl prepares and
 * sends each request, getResponseRetrieveUrl reads the answer, has JudgeRetrieveUrlAnswer classify
 * it and hands sign-in forms to m_signIn, and CRetrieveUrlLoop::Next turns the resulting code and
 * status into the next step. All state lives in the borrowed context, so the owner sees the result
 * code, error text and mailbox address once the run ends. getResponseRetrieveUrl reads the answer
 * to a request that RetrieveUrl has already sent on the same client. Progress is reported before
 * and after each send and once the front end is known, and a refusal from the reporter ends the
 * run as cancelled.
 */
#include "net/discovery/OwaDiscovery.h"

#include "common/Language.h"
#include "common/Log.h"
#include "net/discovery/DiscoveryAnswer.h"
#include "net/discovery/Redirection.h"
#include "net/discovery/RetrieveUrlLoop.h"
#include "net/http/CookieJar.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpErrors.h"
#include "net/http/HttpHelpers.h"

namespace {
// Log contexts and prefixes; each log line written in this file goes under one of the two
// contexts.
inline constexpr char kRetrieveUrlContext[] = "CBuildOwaMail::RetrieveUrl";
inline constexpr char kResponseContext[] = "CBuildOwaMail::getResponseRetrieveUrl";
inline constexpr char kUrlIs[] = "URL is ";
inline constexpr char kSendRequestHead[] = "[SendRequestHead]";
inline constexpr char kEndRetrieveUrl[] = "End RetrieveUrl";
inline constexpr char kHeader[] = " Header= ";
inline constexpr char kBody[] = "Body= ";
}  // namespace

// True when there is no reporter or the reporter lets the run go on. A refusal records Cancelled
// in the context, so callers only need to return.
bool COwaDiscovery::ReportProgress(int code) {
    if (!m_context.reportProgress || m_context.reportProgress(code)) return true;
    m_context.nResultCode = DiscoveryCode::Cancelled;
    return false;
}

// The context's own factory takes precedence. Otherwise a new session is built at the current
// sMailboxUrl with the held credentials, so a reconnect reaches the address the loop has moved to.
bool COwaDiscovery::CreateHttpSession() {
    if (m_context.createHttpSession) return m_context.createHttpSession(true);
    return CreateOwaHttpSession(m_context.oHttp, m_context.kind.sMailboxUrl, m_context.sUserName,
                                m_context.sPassword, true);
}

// Records the code, then stores a text in both the context and the client when
// DiscoveryFailureTextId maps the code, server kind and browser engine to one. A zero id leaves
// any earlier text in place.
int COwaDiscovery::EndOnPage(int code) {
    m_context.nResultCode = code;
    const int textId = DiscoveryFailureTextId(code, m_context.kind, IsIE7OrLater());
    if (textId != 0) {
        m_context.sErrorText = LoadText(textId);
        m_context.oHttp.setLastErrorText(m_context.sErrorText);
    }
    return code;
}

// Each run starts by treating the front end as Exchange 2003 with status 0. configured keeps the
// address as given, so that it can be compared with the one discovery ends on.
int COwaDiscovery::RetrieveUrl(unsigned& status) {
    CHttpClient& http = m_context.oHttp;
    COwaServerKind& kind = m_context.kind;
    const QString configured = kind.sMailboxUrl;
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    status = 0;

    // A new build never rides on an OWA session a previous one left in the jar.
    if (m_context.bExpireSessionCookies) {
        for (const char* expired : kExpiredOwaSessionCookies)
            InternetSetCookie(kind.sMailboxUrl, QString(), QLatin1String(expired));
    }

    // loop holds the retry count and the challenge and sub-frame flags across passes, which is why
    // it lives outside the while.
    CRetrieveUrlLoop loop;
    bool goOn = true;
    while (goOn) {
        http.CleanReqInfo();
        http.SetVerb(QStringLiteral("GET"));
        goOn = http.SetURL(kind.sMailboxUrl);
        WriteLog(QLatin1String(kUrlIs) + kind.sMailboxUrl, kRetrieveUrlContext);
        // Progress is reported even when SetURL failed, so a cancel takes precedence over the
        // failure. The failure itself leaves the loop and ends as Failed.
        if (!ReportProgress(DiscoveryProgress::BeforeSend)) return DiscoveryCode::Cancelled;
        if (!goOn) break;

        WriteLog(QLatin1String(kSendRequestHead), kRetrieveUrlContext);
        goOn = http.SendRequestHead();
        if (!ReportProgress(DiscoveryProgress::AfterSend)) return DiscoveryCode::Cancelled;
        if (!goOn) break;

        QString finalUrl;
        // finalUrl is where the answer came from. Next decides using the address that was asked,
        // and only decisions that set bTakeAnsweredUrl move sMailboxUrl to finalUrl.
        const int code = getResponseRetrieveUrl(status, finalUrl);
        const CRetrieveUrlDecision decision = loop.Next(code, status, kind.sMailboxUrl);
        if (!decision.sLogLine.isEmpty()) WriteLog(decision.sLogLine, kRetrieveUrlContext);
        if (decision.bTakeAnsweredUrl) kind.sMailboxUrl = finalUrl;

        switch (decision.next) {
            // A page that stops the build. A cancel returns with no error text; every other code
            // gets its text through EndOnPage.
            case RetrieveUrlNext::Return:
                if (decision.nCode == DiscoveryCode::Cancelled) {
                    m_context.nResultCode = DiscoveryCode::Cancelled;
                    return DiscoveryCode::Cancelled;
                }
                return EndOnPage(decision.nCode);
            // A fresh session carries the credentials again after a challenge or a lost status. If
            // it cannot be made, goOn turns false and the run ends as Failed.
            case RetrieveUrlNext::RecreateSession:
                goOn = CreateHttpSession();
                break;
            case RetrieveUrlNext::Prompt:
                // The server's or the proxy's own password prompt; what the user types
                // goes with the same GET again.
                if (http.IncorrectPassword() != ERROR_INTERNET_FORCE_RETRY) {
                    m_context.nResultCode = DiscoveryCode::Cancelled;
                    return DiscoveryCode::Cancelled;
                }
                break;
            // Waymark page: the next pass asks for its sub-frame address.
            case RetrieveUrlNext::AskAgain:
                kind.sMailboxUrl = decision.sNextUrl;
                break;
            case RetrieveUrlNext::Finish:
                if (decision.bCopyErrorText) {
                    // A step that failed without a text of its own keeps the client's.
                    if (m_context.sErrorText.isEmpty())
                        m_context.sErrorText = http.lastErrorText();
                    else
                        http.setLastErrorText(m_context.sErrorText);
                }
                // Any code but Done leaves the loop and reaches the Failed return below.
                if (decision.nCode != DiscoveryCode::Done) {
                    goOn = false;
                    break;
                }
                // The redirection check runs only after success. It compares the configured
                // address with the base address that discovery settled on.
                if (decision.bCheckRedirection) {
                    if (m_context.onRedirection)
                        m_context.onRedirection(configured, kind.sMailboxUrl);
                    else
                        CheckRedirection(configured, kind.sMailboxUrl);
                }
                if (!ReportProgress(DiscoveryProgress::FrontEndKnown))
                    return DiscoveryCode::Cancelled;
                WriteLog(QLatin1String(kEndRetrieveUrl), kRetrieveUrlContext);
                return DiscoveryCode::Done;
        }
    }
    // Reached when SetURL, SendRequestHead or session creation fails, or when a finishing decision
    // was not Done.
    WriteLog(QLatin1String(kEndRetrieveUrl), kRetrieveUrlContext);
    return DiscoveryCode::Failed;
}

int COwaDiscovery::getResponseRetrieveUrl(unsigned& status, QString& finalUrl) {
    CHttpClient& http = m_context.oHttp;
    COwaServerKind& kind = m_context.kind;
    // The kind flags are reset so that this answer's judgement does not mix with an earlier pass.
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    kind.bRetryAfterIsa = false;
    kind.bIsE2007or2010 = false;
    status = 0;

    quint32 answerStatus = 0;
    QString headers, body;
    const bool read = http.GetResponse(answerStatus, headers, body, true);
    status = answerStatus;
    WriteLog(QLatin1String(kHeader) + headers, kResponseContext);
    WriteLog(QLatin1String(kBody) + body, kResponseContext);
    // Without a body or a final URL nothing can be judged. finalUrl falls back to the address that
    // was asked, so a caller that takes it never receives an empty address.
    if (!read || !http.GetRequestURL(finalUrl)) {
        finalUrl = kind.sMailboxUrl;
        return DiscoveryCode::Failed;
    }

    const CAnswerVerdict verdict =
        JudgeRetrieveUrlAnswer(status, headers, body, finalUrl, IsIE7OrLater(), kind);
    for (const QString& line : verdict.logLines) WriteLog(line, kResponseContext);
    // A verdict text replaces any earlier text in both the context and the client.
    if (verdict.sErrorText) {
        m_context.sErrorText = *verdict.sErrorText;
        http.setLastErrorText(m_context.sErrorText);
    }
    // Any verdict other than a sign-in form returns its code to RetrieveUrl, which passes it to
    // the loop.
    if (verdict.action != AnswerAction::SignIn) return verdict.nCode;

    // Each form kind goes to its own sign-in routine, and that routine's result becomes the code
    // for this answer.
    switch (verdict.nSignInKind) {
        case OwaPage2003Logon:
            return m_signIn.DoFormBasedAuth();
        case OwaPage2007Logon:
        case OwaPage2010Logon:
            return m_signIn.DoFormBasedAuth_E2007or2010(finalUrl);
        case OwaPageIsa2004Logon:
        case OwaPageIsa2006Logon:
            return m_signIn.PostISAForm(verdict.sIsaValue, verdict.sIsaFormdir, status,
                                        verdict.nSignInKind);
        case OwaPageOffice365Login:
            return m_signIn.DoFormBasedAuth_Office365(verdict.office365);
        // A sign-in verdict with no form kind has nothing to post and falls through to Failed.
        case OwaPageNone:
            break;
    }
    return DiscoveryCode::Failed;
}
