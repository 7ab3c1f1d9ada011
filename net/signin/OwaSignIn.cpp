#include "net/signin/OwaSignIn.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "net/answer/ReadAnswer.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpUrl.h"
#include "net/signin/SignInAnswers.h"
#include "net/signin/SignInForms.h"

namespace {
inline constexpr char kOwa2003Context[] = "CBuildOwaMail::DoFormBasedAuth";
inline constexpr char kOwa2003Header[] = "DoFormBasedAuth Header = ";
inline constexpr char kOwa2003Body[] = "DoFormBasedAuth Body = ";
inline constexpr char kOwa2007Context[] = "CBuildOwaMail::DoFormBasedAuth_E2007or2010";
inline constexpr char kOwa2007Header[] = "DoFormBasedAuth_E2007or2010 Header = ";
inline constexpr char kOwa2007Body[] = "DoFormBasedAuth_E2007or2010 Body = ";
inline constexpr char kIsaContext[] = "CBuildOwaMail::PostISAForm";
inline constexpr char kIsaHeader[] = "PostISAForm Header = ";
inline constexpr char kIsaBody[] = "PostISAForm Body = ";
}  // namespace

bool COwaSignIn::NextCredentials(CFormCredentialsAttempt& attempt) {
    if (!attempt.Next(m_context.sUserName, m_context.sPassword)) return false;
    if (attempt.RememberRequested()) m_bRememberRequested = true;
    return true;
}

bool COwaSignIn::SendPrepared(int& code) {
    CHttpClient& http = m_context.oHttp;
    switch (http.SendRequest()) {
        case kSendOk:
            return true;
        case kSendCancelled:
            m_context.nResultCode = DiscoveryCode::Cancelled;
            code = DiscoveryCode::Cancelled;
            return false;
        default:
            // The user sees why the post could not be made, not an empty message.
            m_context.sErrorText = http.lastErrorText();
            code = DiscoveryCode::Failed;
            return false;
    }
}

bool COwaSignIn::SendForm(const CSignInPost& post, int& code) {
    CHttpClient& http = m_context.oHttp;
    http.CleanReqInfo();
    http.SetVerb(QStringLiteral("POST"));
    if (!http.SetURL(post.sUrl)) {
        m_context.sErrorText = http.lastErrorText();
        code = DiscoveryCode::Failed;
        return false;
    }
    http.AddContentTypeHeader(QLatin1String(kSignInContentType));
    if (!post.sReferer.isEmpty()) http.SetReferer(post.sReferer);
    http.addSegment(post.sBody);
    return SendPrepared(code);
}

int COwaSignIn::Apply(const CAnswerVerdict& verdict, const char* context, unsigned status,
                      const QString& rawHeaders) {
    for (const QString& line : verdict.logLines) WriteLog(line, context);
    if (verdict.sErrorText)
        m_context.sErrorText = *verdict.sErrorText;
    else if (verdict.nCode == DiscoveryCode::Failed && status != 0 && status != 200)
        m_context.sErrorText = rawHeaders;
    return verdict.nCode;
}

namespace {

// The answer of a post could not be read: its headers, when there were any, else why.
void SetReadFailureText(COwaDiscoveryContext& context, const QString& headers) {
    context.sErrorText = headers.isEmpty() ? context.oHttp.lastErrorText() : headers;
}

}  // namespace

int COwaSignIn::DoFormBasedAuth() {
    CHttpClient& http = m_context.oHttp;
    COwaServerKind& kind = m_context.kind;
    const bool publicComputer = GetPublicComputerMode();
    CFormCredentialsAttempt attempt(kind.sMailboxUrl, m_context.bSavingAllowed,
                                    m_context.saveLogon);
    for (;;) {
        if (!NextCredentials(attempt)) return DiscoveryCode::Cancelled;
        CSignInPost post;
        if (!BuildOwa2003SignInPost(kind.sMailboxUrl, {m_context.sUserName, m_context.sPassword},
                                    publicComputer, post)) {
            http.CleanReqInfo();
            m_context.sErrorText.clear();
            return DiscoveryCode::Failed;
        }
        int code = DiscoveryCode::Failed;
        if (!SendForm(post, code)) return code;

        quint32 status = 0;
        QString headers, body;
        if (!ReadAnswer(m_context.oHttp, status, headers, body,
                        {.context = kOwa2003Context,
                         .headerLabel = kOwa2003Header,
                         .bodyLabel = kOwa2003Body})) {
            SetReadFailureText(m_context, headers);
            return DiscoveryCode::Failed;
        }
        const CAnswerVerdict verdict = JudgeOwa2003SignInAnswer(status, headers, body, kind);
        if (verdict.action == AnswerAction::NextAttempt) continue;
        return Apply(verdict, kOwa2003Context, status, headers);
    }
}

int COwaSignIn::DoFormBasedAuth_E2007or2010(const QString& finalUrl) {
    CHttpClient& http = m_context.oHttp;
    COwaServerKind& kind = m_context.kind;
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    const bool publicComputer = GetPublicComputerMode();
    CFormCredentialsAttempt attempt(kind.sMailboxUrl, m_context.bSavingAllowed,
                                    m_context.saveLogon);
    for (;;) {
        if (!NextCredentials(attempt)) return DiscoveryCode::Cancelled;
        CSignInPost post;
        if (!BuildOwa2007or2010SignInPost(finalUrl, kind.sMailboxUrl,
                                          {m_context.sUserName, m_context.sPassword},
                                          publicComputer, post)) {
            http.CleanReqInfo();
            return DiscoveryCode::Failed;
        }
        int code = DiscoveryCode::Failed;
        if (!SendForm(post, code)) return code;

        quint32 status = 0;
        QString headers, body, answeredUrl;
        if (!ReadAnswer(m_context.oHttp, status, headers, body,
                        {.context = kOwa2007Context,
                         .headerLabel = kOwa2007Header,
                         .bodyLabel = kOwa2007Body}) ||
            !http.GetRequestURL(answeredUrl)) {
            SetReadFailureText(m_context, headers);
            return DiscoveryCode::Failed;
        }
        const CAnswerVerdict verdict = JudgeOwa2007or2010SignInAnswer(
            status, headers, body, answeredUrl, IsIE7OrLater(), kind);
        if (verdict.action == AnswerAction::NextAttempt) continue;
        return Apply(verdict, kOwa2007Context, status, headers);
    }
}

int COwaSignIn::PostISAForm(const QByteArray& value, const QByteArray& formdir, unsigned& status,
                            OwaPageKind pageKind) {
    CHttpClient& http = m_context.oHttp;
    COwaServerKind& kind = m_context.kind;
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    CParsedUrl parts;
    if ((pageKind != OwaPageIsa2004Logon && pageKind != OwaPageIsa2006Logon) ||
        !ParseUrl(kind.sMailboxUrl, parts))
        return DiscoveryCode::Failed;

    // ISA may hand out new values with the form it shows again; they replace these.
    QByteArray formValue = value;
    QByteArray formDirectory = formdir;
    const bool publicComputer = GetPublicComputerMode();
    CFormCredentialsAttempt attempt(kind.sMailboxUrl, m_context.bSavingAllowed,
                                    m_context.saveLogon);
    for (;;) {
        if (!NextCredentials(attempt)) return DiscoveryCode::Cancelled;
        CSignInPost post;
        if (!BuildIsaSignInPost(pageKind, kind.sMailboxUrl, formValue, formDirectory,
                                {m_context.sUserName, m_context.sPassword}, publicComputer, post)) {
            http.CleanReqInfo();
            return DiscoveryCode::Failed;
        }
        int code = DiscoveryCode::Failed;
        if (!SendForm(post, code)) return code;

        quint32 answerStatus = 0;
        QString headers, body, answeredUrl;
        const bool read =
            ReadAnswer(
                m_context.oHttp, answerStatus, headers, body,
                {.context = kIsaContext, .headerLabel = kIsaHeader, .bodyLabel = kIsaBody}) &&
            http.GetRequestURL(answeredUrl);
        status = answerStatus;
        if (!read) {
            SetReadFailureText(m_context, headers);
            return DiscoveryCode::Failed;
        }
        const CAnswerVerdict verdict = JudgeIsaSignInAnswer(
            status, body, answeredUrl, IsIE7OrLater(), formValue, formDirectory, kind);
        switch (verdict.action) {
            case AnswerAction::NextAttempt:
                continue;
            case AnswerAction::SignIn:
                // OWA's own form behind ISA: the credentials that passed ISA go first.
                for (const QString& line : verdict.logLines) WriteLog(line, kIsaContext);
                return verdict.nSignInKind == OwaPage2003Logon
                           ? DoFormBasedAuth()
                           : DoFormBasedAuth_E2007or2010(answeredUrl);
            case AnswerAction::Finish:
                break;
        }
        return Apply(verdict, kIsaContext, status, headers);
    }
}
