#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "builder/AnswerVerdict.h"
#include "builder/MailRequest.h"
#include "builder/MailTexts.h"
#include "net/http/HttpClient.h"

class CProgressHandle;
class CBuildOwaMail;

// Result codes the caller reads in nResultCode.
namespace BuildResult {
constexpr int Done = 0;
constexpr int Cancelled = 1;
constexpr int Failed = 3;
}  // namespace BuildResult

// Progress steps the build posts to the progress dialog.
namespace BuildProgress {
constexpr int EmptyRequest = 0;
constexpr int NewMailPrepared = 1;
constexpr int NewMailSent = 2;
constexpr int NewMailRead = 3;
constexpr int SavePrepared = 4;
constexpr int SaveSent = 5;
constexpr int SaveRead = 6;
constexpr int AttachmentStart = 7;
constexpr int UploadPrepared = 8;
constexpr int UploadSent = 9;
constexpr int UploadRead = 10;
}  // namespace BuildProgress

// Finds the front end at sMailboxUrl and signs in to it: discovery code 0 when the build
// may go on (sMailboxUrl is then the OWA base address and the server kind is set), 1
// cancelled, 20, 21, 22, 24 or any other failure. `status` receives the last HTTP status.
using RetrieveUrlFunction =
    std::function<int(CBuildOwaMail& build, CHttpClient& oHttp, quint32& status)>;

// Turns one mail request into a draft in the user's OWA mailbox (and sends it at once
// when the request is silent). One per request: filled by its owner, run once on the
// worker thread, read afterwards, and used once more to delete a draft that is not sent.
//
// Cancel: the user-interface thread signals oHttp's cancelEvent. The build checks it at
// every progress step and at the end; a draft that exists by then is deleted through the
// XML-HTTP way (its own connection, untouched by the cancel), exactly once.
class CBuildOwaMail {
public:
    CBuildOwaMail();
    virtual ~CBuildOwaMail();
    CBuildOwaMail(const CBuildOwaMail&) = delete;
    CBuildOwaMail& operator=(const CBuildOwaMail&) = delete;

    // Non-zero when the draft is ready (or, for an empty request, the mailbox; or, for a
    // silent request, the mail was sent).
    int CreateMailWithAttachment();

    // False when the user has cancelled. `text` carries the attachment name of code 7.
    bool ReportProgress(int step, std::int64_t param, const QString& text = {});

    // Deletes the draft: through oHttp when preferHttpClient is set and no ISA form stood
    // in front, through the XML-HTTP way otherwise. Safe to call from another thread
    // while the build runs (it never touches oHttp then).
    void DeleteNewMail(bool preferHttpClient);
    int DeleteNewMail(CHttpClient& http, bool readAnswer);

    // Discovery and sign-in; the default is the network layer's discovery (COwaDiscovery).
    void setRetrieveUrl(RetrieveUrlFunction retrieveUrl) { m_retrieveUrl = std::move(retrieveUrl); }

    // For the sign-in prompt: whether policy lets it offer "Remember me on this computer",
    // and how a logon the user asked to be remembered is stored (none: only reported in
    // bRememberRequested).
    bool bSavingAllowed = true;
    std::function<bool(const QString& userName, const QString& password)> saveLogon;
    bool bRememberRequested = false;

    // Steps, each a success flag unless stated.
    int CreateHttpSession(CHttpClient& http, bool withCredentials);
    int RetrieveUrl(CHttpClient& http, quint32& status);
    int sendRequest(CHttpClient& http, bool noRedirect);
    int BuildNewMail(CHttpClient& http);
    int RetrieveNewMailLocation(CHttpClient& http);
    int UploadAttachment(CHttpClient& http);
    int SendMail(CHttpClient& http);

    // Exchange 2000/2003.
    int QueryDraftsFolderName(CHttpClient& http);
    int setupQueryDraftsFolderNameRequest(CHttpClient& http);
    int getResponseQueryDraftsFolderName(CHttpClient& http, quint32& status);
    int CheckNames(CHttpClient& http);
    int setupCheckNameRequest(CHttpClient& http);
    int getResponseCheckName(CHttpClient& http);
    int setupSendMailRequest(CHttpClient& http);

    // Both kinds (each hands over to the kind that applies).
    int setupNewMailRequest(CHttpClient& http);
    int getResponseNewMail(CHttpClient& http, quint32& status);
    int setupSaveNewMailRequest(CHttpClient& http);
    int getResponseSaveNewMail(CHttpClient& http);
    int setupUploadAttachRequest(CHttpClient& http);
    int getResponseUploadAttach(CHttpClient& http);
    int setupDeleteNewMailRequest(CHttpClient& http);
    int getResponseDeleteNewMail(CHttpClient& http);
    int getResponseSendMail(CHttpClient& http);

    // OWA 2007/2010.
    int setupSaveNewMailRequest_E2007or2010(CHttpClient& http);
    int getResponseSaveNewMail_E2007or2010(CHttpClient& http);
    int setupSendMailRequest_E2007or2010(CHttpClient& http);

    // The request and its options, filled by the owner before the build runs.
    QString sUserName;
    QString sPassword;
    QString sTo;
    QString sCc;
    QString sBcc;
    QString sSubject;
    QString sBody;
    const CArrayAttachInfo* pAttachments = nullptr;
    bool bUseOwaFont = false;
    bool bInsertSignature = false;
    bool bInsertFileName = false;
    // Send at once instead of leaving a draft; cleared when the recipients do not resolve.
    bool bSilent = false;
    CProgressHandle* pProgressDlg = nullptr;
    CHttpClient oHttp;

    // Discovery and sign-in: the configured address becomes the OWA base address.
    QString sMailboxUrl;
    bool bIsE2007or2010 = false;
    int nExchangeVersion = 0;
    bool bRetryAfterIsa = false;

    // The drafts-folder query (Exchange 2000/2003), or the user options (EWS).
    QString sDraftsFolderUrl;
    QString sSignatureHtml;
    QString sFontTemplate;

    // The new-mail form (OWA 2007/2010).
    QByteArray sOwaVersion;
    QByteArray sBodyTemplate;
    QByteArray sSignature;
    QByteArray sItemType;
    bool bPlainText = false;

    // The save: the draft's name on the server, written again by every upload (for an
    // empty request, the mailbox's address).
    QByteArray sItemId;
    QByteArray sChangeKey;
    QString sNewMailLocation;
    QString sDraftUrl;
    bool bRecipientsResolved = false;
    // Read by the user-interface thread (Cancel) while the worker runs.
    std::atomic<bool> bDraftCreated = false;

    // Each Exchange 2000/2003 command post's form, and the attachment being uploaded.
    QString sFormBody;
    QString sAttachPath;
    QString sAttachAlias;

    // The outcome.
    QString sErrorText;
    int nResultCode = BuildResult::Failed;

    // Exchange 2013 and later (build 15): the draft through Exchange Web Services.
    bool IsEws() const;
    QString EwsUrl() const;
    int setupEwsRequest(CHttpClient& http, const char* operation);
    // Sends the prepared request and reads the answer, asking for the password again
    // when the server refuses it. Success flag.
    int getResponseEws(CHttpClient& http, quint32& status, QString& headers, QByteArray& body);
    int UploadEwsAttachment(CHttpClient& http);
    // resolved: every recipient names exactly one mailbox.
    int ResolveEwsRecipients(CHttpClient& http, bool& resolved);
    int DeleteEwsDraft(CHttpClient& http);
    // The largest EWS request the build sends; IIS's limit for EWS on a default
    // installation, which a file's base64 text must fit under.
    static constexpr qint64 kEwsMaxRequestBytes = 150LL * 1024 * 1024;

    // Restarts of discovery after an ISA form that ended without an HTTP status, and
    // repetitions of the drafts-folder query that keeps answering 302. Both loops are
    // open-ended on the server's word; a broken front end must not keep the build forever.
    static constexpr int kMaxIsaRestarts = 3;
    static constexpr int kMaxDraftsFolderRedirects = 5;

private:
    bool IsEmptyRequest() const;
    SMailTexts MailTexts() const;
    // Takes an answer reader's verdict into sErrorText (and oHttp's lastErrorText).
    int Apply(CHttpClient& http, const SAnswerVerdict& verdict);
    // The deletion a cancel asks for: once, through the XML-HTTP way.
    void DeleteAfterCancel();
    bool CancelSignalled();
    int RunSteps(bool& ok);
    // Discovery (and, for Exchange 2000/2003, the drafts folder); true when the build may
    // make the draft. endNow: a cancel ended the build.
    bool Discover(bool& endNow);
    enum class DraftOutcome { Done, Failed, EndNow };
    DraftOutcome MakeDraft();
    DraftOutcome MakeEwsDraft();
    // Makes the attachment at `index` the one to upload (sAttachPath, sAttachAlias),
    // announces it and logs it; false when the user has cancelled.
    bool TakeAttachment(int index);
    int CallEws(CHttpClient& http, const char* operation, const QByteArray& request,
                QString& headers, QByteArray& answer, quint32& status);
    void DeleteEwsDraftNow(bool preferHttpClient);

    int setupNewMailRequest_E2003(CHttpClient& http);
    int getResponseNewMail_E2003(CHttpClient& http, quint32& status);
    int setupNewMailRequest_E2007or2010(CHttpClient& http);
    int getResponseNewMail_E2007or2010(CHttpClient& http, quint32& status);
    int RetrieveUrlThroughDiscovery(CHttpClient& http, quint32& status);
    int setupUploadAttachRequest_E2003(CHttpClient& http);
    int setupUploadAttachRequest_E2007or2010(CHttpClient& http);
    void DeleteThroughXmlHttp();

    RetrieveUrlFunction m_retrieveUrl;
    std::recursive_mutex m_deleteMutex;
    bool m_bCancelDeletionDone = false;
    // The last save post got no whole answer: a draft may exist that cannot be named.
    bool m_bSaveAnswerLost = false;
    // The last deletion of the draft was not confirmed by the server (either thread).
    std::atomic<bool> m_bDraftDeletionFailed{false};
    bool m_bInCancelDeletion = false;
};
