// The Exchange 2013 and later (build 15) steps of CBuildOwaMail: the draft is made
// through Exchange Web Services, which authenticate every request over HTTP, and opened
// in OWA at its read-form address.
#include <sys/stat.h>
#include <unistd.h>
#include <QUrl>

#include "builder/BuildErrorText.h"
#include "builder/BuildOwaMail.h"
#include "builder/attach/AttachmentFile.h"
#include "builder/attach/UploadFile.h"
#include "builder/body/MessageBody.h"
#include "builder/ews/EwsAnswers.h"
#include "builder/ews/EwsMessages.h"
#include "builder/xmlhttp/XmlHttpRequest.h"
#include "common/Language.h"
#include "common/Log.h"
#include "net/answer/ReadAnswer.h"
#include "net/discovery/DiscoveryCodes.h"
#include "net/http/HttpErrors.h"

namespace {

const char kEwsContext[] = "CBuildOwaMail::EwsRequest";
const char kSequence[] = "CBuildOwaMail::CreateMailWithAttachment";

}  // namespace

// The test relies on ExchangeVersion values being ordered by release, so every version from
// Exchange 2013 onward takes the EWS path.
bool CBuildOwaMail::IsEws() const { return nExchangeVersion >= ExchangeVersion::Exchange2013; }

QString CBuildOwaMail::EwsUrl() const {
    QUrl url(sMailboxUrl);
    url.setPath(QLatin1String(EwsMessages::kServicePath));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

int CBuildOwaMail::setupEwsRequest(CHttpClient& http, const char* operation) {
    // The client is reused across calls, so headers and segments from the previous request are
    // cleared before the new one is built.
    http.CleanReqInfo();
    http.SetVerb("POST");
    const QString url = EwsUrl();
    if (!http.SetURL(url)) {
        WriteLog("SetURL() failed. URL = " + url, kEwsContext);
        // A 0 return means no request was prepared, and callers stop without sending.
        return 0;
    }
    http.AddContentTypeHeader(QLatin1String(EwsMessages::kContentType));
    http.addHeader(QStringLiteral("SOAPAction: ") + EwsMessages::SoapAction(operation));
    WriteLog(QStringLiteral("%1 %2").arg(QLatin1String(operation), url), kEwsContext);
    return 1;
}

int CBuildOwaMail::getResponseEws(CHttpClient& http, quint32& status, QString& headers,
                                  QByteArray& body) {
    // The loop repeats the whole send only when a new password was entered; any other answer, good
    // or bad, leaves after one pass.
    for (;;) {
        if (!sendRequest(http, true)) return 0;
        QString text;
        if (!ReadAnswer(http, status, headers, text, {.context = kEwsContext})) return 0;
        // EWS authenticates over HTTP: a refused password is asked for again, as on every
        // other request of the build.
        if (status == 401 || status == 407) {
            if (http.IncorrectPassword() == ERROR_INTERNET_FORCE_RETRY) continue;
            // Declining the password prompt cancels the build, and any draft already made is
            // removed.
            nResultCode = BuildResult::Cancelled;
            DeleteAfterCancel();
            return 0;
        }
        // The answer is read as text and given back as UTF-8 bytes for the EwsAnswers parsers.
        body = text.toUtf8();
        return 1;
    }
}

int CBuildOwaMail::CallEws(CHttpClient& http, const char* operation, const QByteArray& request,
                           QString& headers, QByteArray& answer, quint32& status) {
    // The request must be prepared before the body is added as one segment, because
    // setupEwsRequest clears the client's earlier segments.
    if (!setupEwsRequest(http, operation)) return 0;
    http.addSegment(request);
    return getResponseEws(http, status, headers, answer);
}

CBuildOwaMail::DraftOutcome CBuildOwaMail::MakeEwsDraft() {
    if (!CreateHttpSession(oHttp, true)) return DraftOutcome::Failed;
    quint32 status = 0;
    QString headers;
    QByteArray answer;

    // The compose font and signature the user chose in OWA.
    WriteLog("Start ReadEwsUserOptions", kSequence);
    if (!ReportProgress(BuildProgress::NewMailPrepared, 0)) return DraftOutcome::Failed;
    if (!CallEws(oHttp, "GetUserConfiguration", EwsMessages::GetUserOptions(), headers, answer,
                 status))
        return DraftOutcome::Failed;
    if (!ReportProgress(BuildProgress::NewMailSent, 0)) return DraftOutcome::Failed;
    // The options answer is checked before the font and signature are used. If it has no
    // configuration item, bFound stays false and both remain empty.
    EwsAnswers::SUserOptions options;
    if (!Apply(oHttp, EwsAnswers::UserOptions(status, headers, answer, options)))
        return DraftOutcome::Failed;
    // These are cleared so that, when options are not found or not wanted, nothing left over from
    // an earlier use reaches the body.
    sFontTemplate.clear();
    sSignatureHtml.clear();
    if (options.bFound && bUseOwaFont)
        sFontTemplate = CMessageBody::FontTemplateFromValues(
            options.values.value("composefontname"), options.values.value("composefontsize"),
            options.values.value("composefontcolor"), options.values.value("composefontflags"));
    if (options.bFound && bInsertSignature) sSignatureHtml = options.values.value("signaturehtml");
    if (!ReportProgress(BuildProgress::NewMailRead, 0)) return DraftOutcome::Failed;

    // The draft.
    WriteLog("Start CreateEwsDraft", kSequence);
    const CMessageBody body(bInsertFileName, bUseOwaFont, bInsertSignature);
    // The EWS draft body is built by the same HTML builder as the Exchange 2003 save post.
    const QByteArray html = body.exchange2003Html(sBody, sFontTemplate, sSignatureHtml).toUtf8();
    if (!ReportProgress(BuildProgress::SavePrepared, 0)) return DraftOutcome::Failed;
    const int sent =
        CallEws(oHttp, "CreateItem", EwsMessages::CreateDraft(sSubject, html, sTo, sCc, sBcc),
                headers, answer, status);
    if (!sent) {
        // A more specific message, such as one from the password prompt, is kept; the generic text
        // only fills an empty one.
        if (sErrorText.isEmpty()) sErrorText = LoadText(BuildErrorText::kSendRequestFailed);
        return DraftOutcome::Failed;
    }
    QByteArray itemId, changeKey;
    const SAnswerVerdict created =
        EwsAnswers::CreatedDraft(status, headers, answer, itemId, changeKey);
    // The id is stored under the delete lock as soon as the answer shows a draft, so that deletion
    // after a later failure or cancel, possibly on another thread, sees the id and change key
    // together.
    if (created.bOk) {
        std::lock_guard lock(m_deleteMutex);
        sItemId = itemId;
        sChangeKey = changeKey;
        bDraftCreated = true;
    }
    if (!Apply(oHttp, created)) return DraftOutcome::Failed;
    if (!ReportProgress(BuildProgress::SaveSent, 0)) return DraftOutcome::Failed;

    // Where OWA opens it.
    if (!CallEws(oHttp, "GetItem", EwsMessages::GetReadForm(sItemId), headers, answer, status))
        return DraftOutcome::Failed;
    QString readForm;
    if (!Apply(oHttp, EwsAnswers::ReadForm(status, headers, answer, readForm)))
        return DraftOutcome::Failed;
    sDraftUrl = EwsAnswers::DraftUrl(sMailboxUrl, readForm);
    WriteLog("Draft Url = " + sDraftUrl, kSequence);
    if (!ReportProgress(BuildProgress::SaveRead, 0)) return DraftOutcome::Failed;

    // A null attachment list means there are none. Each upload sends the newest change key and
    // replaces it with the one returned.
    for (int i = 0; pAttachments && i < pAttachments->GetSize(); ++i) {
        if (!TakeAttachment(i)) return DraftOutcome::EndNow;
        if (!UploadEwsAttachment(oHttp)) return DraftOutcome::Failed;
    }

    // When not sending silently, the draft is left for the user to open at sDraftUrl.
    if (!bSilent) return DraftOutcome::Done;
    WriteLog("Start silently sending mail", kSequence);
    oHttp.setProgressWindow(nullptr);
    bool resolved = false;
    if (!ResolveEwsRecipients(oHttp, resolved)) return DraftOutcome::Failed;
    if (!resolved) {
        // A name the directory cannot resolve is the user's to fix in the draft.
        bSilent = false;
        return DraftOutcome::Done;
    }
    // SendItem uses the change key from the last attachment upload, or from CreateItem when there
    // were no attachments.
    if (!CallEws(oHttp, "SendItem", EwsMessages::SendDraft(sItemId, sChangeKey), headers, answer,
                 status) ||
        !Apply(oHttp, EwsAnswers::Sent(status, headers, answer))) {
        if (sErrorText.isEmpty()) sErrorText = LoadText(BuildErrorText::kSendRequestFailed);
        return DraftOutcome::Failed;
    }
    // Once sent, the item is no longer a draft to clean up, so DeleteEwsDraftNow returns without
    // doing anything.
    bDraftCreated = false;
    return DraftOutcome::Done;
}

int CBuildOwaMail::UploadEwsAttachment(CHttpClient& http) {
    const char* context = "CBuildOwaMail::UploadEwsAttachment";
    if (!setupEwsRequest(http, "CreateAttachment")) return 0;
    // A negative descriptor means the file could not be opened; UploadFile::Open has already set
    // sErrorText.
    const int file = UploadFile::Open(http, sAttachPath, sAttachAlias,
                                      BuildErrorText::kOpeningUploadFile, sErrorText);
    if (file < 0) return 0;
    const EwsMessages::SAttachmentRequest request =
        EwsMessages::CreateAttachment(sItemId, sChangeKey, sAttachAlias,
                                      AttachmentFile::ContentTypeOfDescriptor(sAttachAlias, file));
    struct stat info {};
    // If fstat fails, the size is taken as 0 and only the head and tail count toward the limit.
    const qint64 size = fstat(file, &info) == 0 ? qint64(info.st_size) : 0;
    // The whole request must fit under the server's limit; a file that cannot is refused
    // here, before any of it is sent.
    const qint64 requestLength =
        request.head.size() + EwsMessages::Base64Length(size) + 2 + request.tail.size() + 2;
    // The limit is shown in whole MiB. For example, a limit of 10485760 bytes gives "10", with %s
    // replaced by the file's alias.
    if (requestLength > kEwsMaxRequestBytes) {
        ::close(file);
        sErrorText =
            LoadText(BuildErrorText::kEwsAttachmentTooLarge)
                .replace(QLatin1String("%s"), sAttachAlias)
                .replace(QLatin1String("%d"), QString::number(kEwsMaxRequestBytes / (1024 * 1024)));
        http.setLastErrorText(sErrorText);
        WriteLog(QString::asprintf("Attachment too large: %lld bytes", size), context);
        return 0;
    }
    http.addBase64FileSegment(file, request.head);
    http.addSegment(request.tail);
    if (!ReportProgress(BuildProgress::UploadPrepared, 0)) return 0;
    quint32 status = 0;
    QString headers;
    QByteArray answer;
    const int sent = getResponseEws(http, status, headers, answer);
    // Upload progress reaches 100 whether or not the send succeeded; the result is checked only
    // afterward.
    if (!ReportProgress(BuildProgress::UploadSent, 100)) return 0;
    if (!sent) {
        if (sErrorText.isEmpty()) sErrorText = LoadText(BuildErrorText::kSendRequestFailed);
        return 0;
    }
    QByteArray changeKey;
    const SAnswerVerdict verdict =
        EwsAnswers::CreatedAttachment(status, headers, answer, changeKey);
    // Each new attachment changes the draft's change key, and the next CreateAttachment or
    // SendItem must carry the newest one.
    if (verdict.bOk) {
        std::lock_guard lock(m_deleteMutex);
        sChangeKey = changeKey;
    }
    if (!Apply(http, verdict)) return 0;
    return ReportProgress(BuildProgress::UploadRead, 0) ? 1 : 0;
}

int CBuildOwaMail::ResolveEwsRecipients(CHttpClient& http, bool& resolved) {
    resolved = true;
    QList<EwsMessages::SRecipient> all = EwsMessages::SplitRecipients(sTo);
    all += EwsMessages::SplitRecipients(sCc);
    all += EwsMessages::SplitRecipients(sBcc);
    // With no recipients at all, nothing is sent, and the draft is left open for the user.
    if (all.isEmpty()) resolved = false;
    for (const EwsMessages::SRecipient& r : all) {
        quint32 status = 0;
        QString headers;
        QByteArray answer;
        // Only the address is looked up; the display name plays no part.
        if (!CallEws(http, "ResolveNames", EwsMessages::ResolveName(r.sAddress), headers, answer,
                     status))
            return 0;
        bool one = false;
        if (!Apply(http, EwsAnswers::Resolution(status, headers, answer, one))) return 0;
        // The check stops at the first name that does not resolve to exactly one entry. Returning
        // 1 means the requests worked, while resolved is false.
        if (!one) {
            WriteLog("Unresolved recipient " + r.sAddress, "CBuildOwaMail::ResolveEwsRecipients");
            resolved = false;
            return 1;
        }
    }
    return 1;
}

int CBuildOwaMail::DeleteEwsDraft(CHttpClient& http) {
    WriteLog("Starts\n", "CBuildOwaMail::DeleteNewMail");
    quint32 status = 0;
    QString headers;
    QByteArray answer;
    if (!CallEws(http, "DeleteItem", EwsMessages::DeleteDraft(sItemId), headers, answer, status))
        return 0;
    const int ok = Apply(http, EwsAnswers::Deleted(status, headers, answer));
    WriteLog(QString::asprintf("[DeleteNewMail] ends. Function %s\n", ok ? "succeeded" : "failed"));
    return ok;
}

void CBuildOwaMail::DeleteEwsDraftNow(bool preferHttpClient) {
    // If no draft exists, or it was already sent or deleted, there is nothing to remove.
    if (sItemId.isEmpty() || !bDraftCreated) return;
    if (preferHttpClient && !bRetryAfterIsa) {
        // The worker's own way; it never runs beside another use of oHttp.
        if (DeleteEwsDraft(oHttp)) bDraftCreated = false;
        return;
    }
    // Its own connection: the cancel of the build's client cannot stop it.
    std::lock_guard lock(m_deleteMutex);
    // Both values are checked again once the lock is held, because the worker stores the draft's
    // id under this same lock.
    if (sItemId.isEmpty() || !bDraftCreated) return;
    CXmlHttpRequest request;
    // The user name and password are passed directly here, because this request does not go
    // through the build's password prompt.
    if (!request.Open("POST", EwsUrl(), sUserName, sPassword)) return;
    request.SetRequestHeader("Content-Type", EwsMessages::kContentType);
    request.SetRequestHeader("SOAPAction", EwsMessages::SoapAction("DeleteItem").toUtf8());
    if (!request.Send(EwsMessages::DeleteDraft(sItemId))) {
        WriteLog("DeleteItem could not be sent", "CBuildOwaMail::DeleteNewMail");
        return;
    }
    // No headers are available from this request, so the verdict is judged by status and body
    // alone.
    if (EwsAnswers::Deleted(request.status(), {}, request.responseText()).bOk)
        bDraftCreated = false;
    else
        WriteLog(QString::asprintf("DeleteItem failed, status %ld", request.status()),
                 "CBuildOwaMail::DeleteNewMail");
}
