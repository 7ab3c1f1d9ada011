/*
 * Runs the forms sign-in of OWA 2003, OWA 2007/2010 and ISA Server 2004/2006 through one shared
 * loop. CredentialsLoop takes credentials from a CFormCredentialsAttempt and calls a round for the
 * front end. The round builds the post, sends it with SendForm and SendPrepared, reads the answer
 * with ReadFormAnswer, judges it, and turns the verdict into a code through Apply. All of these
 * work on the shared context: its HTTP client, user name, password, server kind and error text. An
 * ISA round may hand off to the OWA 2003 or 2007/2010 operation, which starts a loop of its own.
 */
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
    // Only ever set, never cleared, so a box ticked in any prompt of this object stays reported
    // after later prompts leave it unticked.
    if (attempt.RememberRequested()) m_bRememberRequested = true;
    return true;
}

bool COwaSignIn::SendPrepared(int& code) {
    CHttpClient& http = m_context.oHttp;
    // Cancellation also records the code in the context's nResultCode; other send failures leave
    // it as it was.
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
    // Clears what the previous request set before the verb, URL and headers of this one are added.
    http.CleanReqInfo();
    http.SetVerb(QStringLiteral("POST"));
    if (!http.SetURL(post.sUrl)) {
        m_context.sErrorText = http.lastErrorText();
        code = DiscoveryCode::Failed;
        return false;
    }
    http.AddContentTypeHeader(QLatin1String(kSignInContentType));
    // An empty referer sends no Referer header at all.
    if (!post.sReferer.isEmpty()) http.SetReferer(post.sReferer);
    http.addSegment(post.sBody);
    return SendPrepared(code);
}

int COwaSignIn::Apply(const CAnswerVerdict& verdict, const char* context, unsigned status,
                      const QString& rawHeaders) {
    for (const QString& line : verdict.logLines) WriteLog(line, context);
    // The verdict's own text wins. Otherwise the raw headers become the error text only for a
    // Failed verdict with a real status other than 200 (say 403); a status of 0 or 200 leaves the
    // error text untouched.
    if (verdict.sErrorText)
        m_context.sErrorText = *verdict.sErrorText;
    else if (verdict.nCode == DiscoveryCode::Failed && status != 0 && status != 200)
        m_context.sErrorText = rawHeaders;
    return verdict.nCode;
}

int COwaSignIn::CredentialsLoop(const QString& formUrl, const CredentialsRound& round,
                                const std::function<void()>& cancelled) {
    // A fresh attempt for each call, so its first round posts the credentials already in the
    // context without prompting, including when an ISA round calls into another sign-in.
    CFormCredentialsAttempt attempt(formUrl, m_context.bSavingAllowed, m_context.saveLogon);
    for (;;) {
        if (!NextCredentials(attempt)) {
            // Runs before Cancelled is returned, so the caller can set its own state first.
            if (cancelled) cancelled();
            return DiscoveryCode::Cancelled;
        }
        // An empty result means the credentials were refused, and the loop goes back to the
        // prompt.
        if (const std::optional<int> code = round()) return *code;
    }
}

bool COwaSignIn::ReadFormAnswer(const SAnswerReading& reading, bool answeredUrl,
                                SFormAnswer& answer) {
    CHttpClient& http = m_context.oHttp;
    // The answering address is fetched only when asked for, and only after the answer was read.
    if (ReadAnswer(http, answer.status, answer.headers, answer.body, reading) &&
        (!answeredUrl || http.GetRequestURL(answer.answeredUrl)))
        return true;
    // Its headers, when there were any, else why it could not be read.
    m_context.sErrorText = answer.headers.isEmpty() ? http.lastErrorText() : answer.headers;
    return false;
}

int COwaSignIn::DoFormBasedAuth() {
    COwaServerKind& kind = m_context.kind;
    const bool publicComputer = GetPublicComputerMode();
    return CredentialsLoop(kind.sMailboxUrl, [&]() -> std::optional<int> {
        CSignInPost post;
        if (!BuildOwa2003SignInPost(kind.sMailboxUrl, {m_context.sUserName, m_context.sPassword},
                                    publicComputer, post)) {
            m_context.oHttp.CleanReqInfo();
            m_context.sErrorText.clear();
            return DiscoveryCode::Failed;
        }
        int code = DiscoveryCode::Failed;
        if (!SendForm(post, code)) return code;
        SFormAnswer answer;
        // No answering address is read for OWA 2003; its judge works on status, headers and body
        // alone.
        if (!ReadFormAnswer({.context = kOwa2003Context,
                             .headerLabel = kOwa2003Header,
                             .bodyLabel = kOwa2003Body},
                            false, answer))
            return DiscoveryCode::Failed;
        const CAnswerVerdict verdict =
            JudgeOwa2003SignInAnswer(answer.status, answer.headers, answer.body, kind);
        if (verdict.action == AnswerAction::NextAttempt) return std::nullopt;
        return Apply(verdict, kOwa2003Context, answer.status, answer.headers);
    });
}

int COwaSignIn::DoFormBasedAuth_E2007or2010(const QString& finalUrl) {
    COwaServerKind& kind = m_context.kind;
    // Each call starts the kind at Exchange 2003 and not 2007/2010; whatever the judge leaves in
    // `kind` is what remains.
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    const bool publicComputer = GetPublicComputerMode();
    return CredentialsLoop(kind.sMailboxUrl, [&]() -> std::optional<int> {
        CSignInPost post;
        if (!BuildOwa2007or2010SignInPost(finalUrl, kind.sMailboxUrl,
                                          {m_context.sUserName, m_context.sPassword},
                                          publicComputer, post)) {
            m_context.oHttp.CleanReqInfo();
            return DiscoveryCode::Failed;
        }
        int code = DiscoveryCode::Failed;
        if (!SendForm(post, code)) return code;
        SFormAnswer answer;
        if (!ReadFormAnswer({.context = kOwa2007Context,
                             .headerLabel = kOwa2007Header,
                             .bodyLabel = kOwa2007Body},
                            true, answer))
            return DiscoveryCode::Failed;
        const CAnswerVerdict verdict = JudgeOwa2007or2010SignInAnswer(
            answer.status, answer.headers, answer.body, answer.answeredUrl, IsIE7OrLater(), kind);
        if (verdict.action == AnswerAction::NextAttempt) return std::nullopt;
        return Apply(verdict, kOwa2007Context, answer.status, answer.headers);
    });
}

int COwaSignIn::PostISAForm(const QByteArray& value, const QByteArray& formdir, unsigned& status,
                            OwaPageKind pageKind) {
    COwaServerKind& kind = m_context.kind;
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    CParsedUrl parts;
    // Anything other than an ISA 2004 or 2006 logon page, or a mailbox address that does not
    // parse, fails at once with no post and no prompt.
    if ((pageKind != OwaPageIsa2004Logon && pageKind != OwaPageIsa2006Logon) ||
        !ParseUrl(kind.sMailboxUrl, parts))
        return DiscoveryCode::Failed;

    // ISA may hand out new values with the form it shows again; they replace these.
    QByteArray formValue = value;
    QByteArray formDirectory = formdir;
    const bool publicComputer = GetPublicComputerMode();
    return CredentialsLoop(kind.sMailboxUrl, [&]() -> std::optional<int> {
        CSignInPost post;
        if (!BuildIsaSignInPost(pageKind, kind.sMailboxUrl, formValue, formDirectory,
                                {m_context.sUserName, m_context.sPassword}, publicComputer, post)) {
            m_context.oHttp.CleanReqInfo();
            return DiscoveryCode::Failed;
        }
        int code = DiscoveryCode::Failed;
        if (!SendForm(post, code)) return code;
        SFormAnswer answer;
        const bool read = ReadFormAnswer(
            {.context = kIsaContext, .headerLabel = kIsaHeader, .bodyLabel = kIsaBody}, true,
            answer);
        // Set before the read is checked, so even a failed read passes its status to the caller.
        status = answer.status;
        if (!read) return DiscoveryCode::Failed;
        const CAnswerVerdict verdict =
            JudgeIsaSignInAnswer(status, answer.body, answer.answeredUrl, IsIE7OrLater(), formValue,
                                 formDirectory, kind);
        switch (verdict.action) {
            case AnswerAction::NextAttempt:
                return std::nullopt;
            case AnswerAction::SignIn:
                // OWA's own form behind ISA: the credentials that passed ISA go first.
                for (const QString& line : verdict.logLines) WriteLog(line, kIsaContext);
                // The nested sign-in's code, including Cancelled from its own prompt, becomes the
                // result of this ISA loop.
                return verdict.nSignInKind == OwaPage2003Logon
                           ? DoFormBasedAuth()
                           : DoFormBasedAuth_E2007or2010(answer.answeredUrl);
            case AnswerAction::Finish:
                break;
        }
        // A Finish verdict ends the loop through Apply, as the other front ends do.
        return Apply(verdict, kIsaContext, status, answer.headers);
    });
}
