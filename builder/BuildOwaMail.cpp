// The build sequence: session, discovery, new message, save, attachments, silent send,
// and the failure, cancel and end paths around them.
#include "builder/BuildOwaMail.h"

#include <exception>

#include "builder/BuildErrorText.h"
#include "builder/attach/AttachmentFile.h"
#include "builder/exchange2003/Exchange2003Drafts.h"
#include "builder/owa/Owa2010Signature.h"
#include "common/Language.h"
#include "common/Log.h"
#include "common/ProgressHandle.h"
#include "net/discovery/OwaDiscoveryContext.h"
#include "net/http/HttpErrors.h"

namespace {

const char kSequence[] = "CBuildOwaMail::CreateMailWithAttachment";

}  // namespace

CBuildOwaMail::CBuildOwaMail() = default;

CBuildOwaMail::~CBuildOwaMail() = default;

bool CBuildOwaMail::IsEmptyRequest() const {
    return !pAttachments && sTo.isEmpty() && sCc.isEmpty() && sBcc.isEmpty() &&
           sSubject.isEmpty() && sBody.isEmpty();
}

SMailTexts CBuildOwaMail::MailTexts() const {
    SMailTexts texts;
    texts.sBody = sBody;
    texts.sSubject = sSubject;
    texts.sTo = sTo;
    texts.sCc = sCc;
    texts.sBcc = sBcc;
    return texts;
}

int CBuildOwaMail::Apply(CHttpClient& http, const SAnswerVerdict& verdict) {
    sErrorText = verdict.sErrorText;
    if (verdict.sLastErrorText) http.setLastErrorText(*verdict.sLastErrorText);
    return verdict.bOk ? 1 : 0;
}

bool CBuildOwaMail::CancelSignalled() { return oHttp.cancelEvent().IsSet(); }

void CBuildOwaMail::DeleteAfterCancel() {
    std::lock_guard lock(m_deleteMutex);
    // Once per build, and never from inside itself: the XML-HTTP way does not see the
    // cancel, so nothing it does can ask for this deletion again.
    if (m_bCancelDeletionDone || m_bInCancelDeletion || !bDraftCreated) return;
    m_bInCancelDeletion = true;
    DeleteNewMail(false);
    m_bInCancelDeletion = false;
    m_bCancelDeletionDone = true;
}

bool CBuildOwaMail::ReportProgress(int step, std::int64_t param, const QString& text) {
    if (!pProgressDlg) return true;
    if (CancelSignalled()) {
        nResultCode = BuildResult::Cancelled;
        DeleteAfterCancel();
        return false;
    }
    if (pProgressDlg->WindowExists()) pProgressDlg->Post(step, param, text);
    return true;
}

int CBuildOwaMail::CreateHttpSession(CHttpClient& http, bool withCredentials) {
    return CreateOwaHttpSession(http, sMailboxUrl, sUserName, sPassword, withCredentials) ? 1 : 0;
}

int CBuildOwaMail::RetrieveUrl(CHttpClient& http, quint32& status) {
    status = 0;
    if (!m_retrieveUrl) return RetrieveUrlThroughDiscovery(http, status);
    return m_retrieveUrl(*this, http, status);
}

int CBuildOwaMail::sendRequest(CHttpClient& http, bool noRedirect) {
    const bool previous = http.noAutoRedirect();
    if (noRedirect) http.setNoAutoRedirect(true);
    const int result = http.SendRequest();
    if (noRedirect) http.setNoAutoRedirect(previous);
    if (result == kSendCancelled) {
        nResultCode = BuildResult::Cancelled;
        // Every send of this client is refused from now on; the draft goes the other way.
        DeleteAfterCancel();
        return 0;
    }
    return result == kSendOk ? 1 : 0;
}

int CBuildOwaMail::CreateMailWithAttachment() {
    oHttp.setProgressWindow(pProgressDlg);
    const bool emptyRequest = IsEmptyRequest();
    if (emptyRequest && !ReportProgress(BuildProgress::EmptyRequest, 0)) return 0;

    bool ok = false;
    try {
        if (RunSteps(ok) == 0) return 0;
    } catch (const std::exception& error) {
        WriteLog("General catch", kSequence);
        WriteLog(QString::fromUtf8(error.what()), kSequence);
    } catch (...) {
        WriteLog("General catch", kSequence);
    }

    // End.
    if (ok)
        nResultCode = BuildResult::Done;
    else if (nResultCode == BuildResult::Done)
        nResultCode = BuildResult::Failed;
    oHttp.CleanReqInfo();
    if (CancelSignalled()) {
        nResultCode = BuildResult::Cancelled;
        DeleteAfterCancel();
        return 0;
    }
    return ok ? 1 : 0;
}

// Discovery, the draft, its attachments, the silent send and the failure end. Returns 0
// when the build must end at once with result 0 (a cancel seen on the way), 1 when the
// end step follows with `ok`.
int CBuildOwaMail::RunSteps(bool& ok) {
    ok = false;
    bool endNow = false;
    const bool discovered = Discover(endNow);
    if (endNow) return 0;
    if (IsEmptyRequest()) {
        sNewMailLocation = sMailboxUrl;
        bDraftCreated = false;
        ok = discovered;
        return 1;
    }
    if (discovered) {
        const DraftOutcome outcome = MakeDraft();
        if (outcome == DraftOutcome::EndNow) return 0;
        ok = outcome == DraftOutcome::Done;
    }
    if (!ok) {
        m_bDraftDeletionFailed = false;
        // The user sees the failing step's text, not the deletion's.
        const QString kept = oHttp.lastErrorText();
        WriteLog("DeleteNew Mail =");
        if (bDraftCreated) {
            oHttp.CleanReqInfo();
            DeleteNewMail(true);
        }
        sErrorText = kept;
        // A draft the deletion could not remove stays in the mailbox: say so.
        if (bDraftCreated && m_bDraftDeletionFailed)
            sErrorText += QStringLiteral("\n\n") + LoadText(BuildErrorText::kDraftLeftBehind);
        else if (!bDraftCreated && m_bSaveAnswerLost)
            sErrorText += QStringLiteral("\n\n") + LoadText(BuildErrorText::kDraftMayBeLeft);
        oHttp.setLastErrorText(sErrorText);
    }
    return 1;
}

bool CBuildOwaMail::Discover(bool& endNow) {
    endNow = false;
    int isaRestarts = 0;
    for (;;) {
        WriteLog("Start CreateHttpSession", kSequence);
        if (!CreateHttpSession(oHttp, true)) return false;
        WriteLog("Start Query OWA URL", kSequence);
        quint32 status = 0;
        const int r = RetrieveUrl(oHttp, status);
        if (r == 0) {
            const qsizetype query = sMailboxUrl.lastIndexOf(u'?');
            if (query >= 0) sMailboxUrl.truncate(query);
            if (bIsE2007or2010) {
                sDraftsFolderUrl.clear();
                sSignatureHtml.clear();
                sFontTemplate.clear();
                return true;
            }
            WriteLog("Start QueryDraftsFolderName", kSequence);
            // WinINet kept the credentials of the sign-in for the server and offered them
            // again on this session; libcurl keeps none, so they are passed here.
            if (!CreateHttpSession(oHttp, true)) return false;
            oHttp.CleanReqInfo();
            if (QueryDraftsFolderName(oHttp)) return true;
            endNow = nResultCode == BuildResult::Cancelled;
            return false;
        }
        if (r == 20 || r == 21 || r == 22) return false;
        if (bRetryAfterIsa && status == 0) {
            if (isaRestarts < kMaxIsaRestarts) {
                ++isaRestarts;
                continue;
            }
            WriteLog("Too many restarts after the ISA Server form", kSequence);
            sErrorText = LoadText(BuildErrorText::kSendRequestFailed) + ".\n\n" +
                         BuildErrorText::WithCount(BuildErrorText::kIsaRestartsExhausted,
                                                   kMaxIsaRestarts + 1) +
                         "\n\n" + oHttp.lastErrorText();
            oHttp.setLastErrorText(sErrorText);
            return false;
        }
        if (r == 1) {
            nResultCode = BuildResult::Cancelled;
            DeleteAfterCancel();
        }
        return false;
    }
}

bool CBuildOwaMail::TakeAttachment(int index) {
    const CAttachInfo& attachment = pAttachments->GetAt(index);
    sAttachPath = attachment.path;
    // Without an alias the file is shown by its base name: the local folder stays here.
    sAttachAlias = AttachmentFile::DisplayName(attachment.path, attachment.alias);
    if (!ReportProgress(BuildProgress::AttachmentStart, 0, sAttachAlias)) return false;
    WriteLog("Start Upload Attachment = " + sAttachPath, kSequence);
    WriteLog("Attachment Alias= " + sAttachAlias, kSequence);
    return true;
}

CBuildOwaMail::DraftOutcome CBuildOwaMail::MakeDraft() {
    if (IsEws()) return MakeEwsDraft();
    if (!CreateHttpSession(oHttp, true)) return DraftOutcome::Failed;
    WriteLog("Start BuildNewMail", kSequence);
    oHttp.CleanReqInfo();
    if (!BuildNewMail(oHttp)) return DraftOutcome::Failed;

    if (nExchangeVersion == 4 && sSignature.isEmpty()) {
        WriteLog("Start COwa2010Signature::RetrieveSignature", kSequence);
        oHttp.CleanReqInfo();
        const int signature =
            COwa2010Signature::RetrieveSignature(sMailboxUrl, bPlainText, oHttp, sSignature);
        if (signature == COwa2010Signature::kCancelled) {
            nResultCode = BuildResult::Cancelled;
            DeleteAfterCancel();
            WriteLog("Error. COwa2010Signature::RetrieveSignature() was cancelled.", kSequence);
            return DraftOutcome::Failed;
        }
        if (signature != COwa2010Signature::kDone) {
            WriteLog("Error. COwa2010Signature::RetrieveSignature() failed", kSequence);
            return DraftOutcome::Failed;
        }
    }

    WriteLog("Start RetrieveNewMailLocation", kSequence);
    oHttp.CleanReqInfo();
    if (!RetrieveNewMailLocation(oHttp)) return DraftOutcome::Failed;

    for (int i = 0; pAttachments && i < pAttachments->GetSize(); ++i) {
        if (!TakeAttachment(i)) return DraftOutcome::EndNow;
        oHttp.CleanReqInfo();
        if (!UploadAttachment(oHttp)) return DraftOutcome::Failed;
    }

    if (!bSilent) return DraftOutcome::Done;
    WriteLog("Start silently sending mail", kSequence);
    // The send that follows is the user's own: it posts no progress and is not stopped
    // half-way by a late cancel.
    oHttp.setProgressWindow(nullptr);
    oHttp.CleanReqInfo();
    const bool resolved = bIsE2007or2010 ? bRecipientsResolved : CheckNames(oHttp) != 0;
    if (!resolved) {
        // A name the server cannot resolve is the user's to fix in the draft.
        bSilent = false;
        return DraftOutcome::Done;
    }
    oHttp.CleanReqInfo();
    if (!SendMail(oHttp)) return DraftOutcome::Failed;
    // The draft has become the sent mail: nothing is left to delete, and a late cancel
    // must not remove the sent item.
    bDraftCreated = false;
    return DraftOutcome::Done;
}

int CBuildOwaMail::BuildNewMail(CHttpClient& http) {
    const int prepared = setupNewMailRequest(http);
    if (!ReportProgress(BuildProgress::NewMailPrepared, 0)) return 0;
    if (!prepared) return 0;
    for (;;) {
        WriteLog("", "CBuildOwaMail::BuildNewMail");
        const int sent = http.SendRequestHead();
        if (!ReportProgress(BuildProgress::NewMailSent, 0)) return 0;
        if (!sent) return 0;
        quint32 status = 0;
        const int accepted = getResponseNewMail(http, status);
        if (status == 401 || status == 407) {
            if (http.IncorrectPassword() == ERROR_INTERNET_FORCE_RETRY) continue;
            nResultCode = BuildResult::Cancelled;
            DeleteAfterCancel();
            return 0;
        }
        if (accepted && !ReportProgress(BuildProgress::NewMailRead, 0)) return 0;
        return accepted;
    }
}

int CBuildOwaMail::RetrieveNewMailLocation(CHttpClient& http) {
    const int prepared = setupSaveNewMailRequest(http);
    if (!ReportProgress(BuildProgress::SavePrepared, 0)) return 0;
    int saved = 0;
    if (prepared) {
        // OWA 2003 answers the save with a redirect to the new item, which must be read.
        const bool noRedirect = !bIsE2007or2010;
        // A save that went out is read before a cancel is honoured: the draft may exist,
        // and only its answer names it for the deletion.
        auto saveOnce = [&] {
            if (!sendRequest(http, noRedirect)) {
                // The post may have been carried out, but the answer that names the
                // draft never arrived whole.
                m_bSaveAnswerLost = nResultCode != BuildResult::Cancelled;
                return -1;
            }
            m_bSaveAnswerLost = false;
            const int ok = getResponseSaveNewMail(http);
            if (ok) {
                std::lock_guard lock(m_deleteMutex);
                bDraftCreated = true;
            }
            return ok;
        };
        int result = saveOnce();
        if (!ReportProgress(BuildProgress::SaveSent, 0)) return 0;
        if (result >= 0) {
            if (result == 0 && nResultCode != BuildResult::Cancelled) {
                result = saveOnce();
                if (!ReportProgress(BuildProgress::SaveSent, 0)) return 0;
            }
            if (!ReportProgress(BuildProgress::SaveRead, 0)) return 0;
        }
        saved = result > 0 ? 1 : 0;
    }
    if (!saved && sErrorText.isEmpty()) sErrorText = LoadText(BuildErrorText::kSendRequestFailed);
    return saved;
}

int CBuildOwaMail::UploadAttachment(CHttpClient& http) {
    int ok = setupUploadAttachRequest(http);
    if (!ReportProgress(BuildProgress::UploadPrepared, 0)) return 0;
    if (ok) {
        ok = sendRequest(http, false);
        if (!ReportProgress(BuildProgress::UploadSent, 100)) return 0;
        if (ok) {
            ok = getResponseUploadAttach(http);
            if (!ReportProgress(BuildProgress::UploadRead, 0)) return 0;
        }
    }
    if (!ok && sErrorText.isEmpty()) sErrorText = LoadText(BuildErrorText::kSendRequestFailed);
    return ok;
}

int CBuildOwaMail::SendMail(CHttpClient& http) {
    int ok = bIsE2007or2010 ? setupSendMailRequest_E2007or2010(http) : setupSendMailRequest(http);
    if (ok) ok = sendRequest(http, false);
    if (ok) ok = getResponseSendMail(http);
    if (!ok && sErrorText.isEmpty()) sErrorText = LoadText(BuildErrorText::kSendRequestFailed);
    return ok;
}
