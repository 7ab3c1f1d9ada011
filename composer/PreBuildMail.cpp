#include "composer/PreBuildMail.h"

#include <mutex>

#include "common/Language.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "common/StringTable.h"
#include "common/UserInterfacePort.h"
#include "composer/ConsoleProgress.h"
#include "composer/MailErrorText.h"
#include "composer/MailboxUrl.h"
#include "composer/ProgressState.h"
#include "composer/WaitWithEvents.h"

namespace {

constexpr const char* kStartup = "CPreBuildMail::Startup";
constexpr const char* kStartCreateMail = "CPreBuildMail::StartCreateMail";
constexpr const char* kMailStart = "MailStart";

constexpr int kTextAppTitle = 33;
constexpr int kTextNotConfigured = 142;

constexpr const char* kOpenDraftCommand = "?Cmd=open";

void Log(const char* message, const char* context) {
    WriteLog(QString::fromUtf8(message), context);
}

std::mutex g_runnerMutex;
ProgressDialogRunner g_runner;

ProgressDialogRunner CurrentRunner() {
    std::lock_guard lock(g_runnerMutex);
    return g_runner;
}

}  // namespace

void SetProgressDialogRunner(ProgressDialogRunner runner) {
    std::lock_guard lock(g_runnerMutex);
    g_runner = std::move(runner);
}

// The key text of the stored logon is built once, for the load at start-up and for a
// save after a sign-in prompt.
CPreBuildMail::CPreBuildMail() : m_keyText(LogonKeyText()) {}

CPreBuildMail::~CPreBuildMail() {
    // Startup always waits for its worker; this only guards a worker it could not.
    if (m_worker.joinable()) m_worker.join();
    WipeSecret(oBuilder.sPassword);
    WipeSecret(m_keyText);
}

void CPreBuildMail::SetRequest(const MailRequest& request, const MailWorkerOptions& options) {
    to = request.to;
    cc = request.cc;
    bcc = request.bcc;
    subject = request.subject;
    body = request.body;
    attachments = request.attachments;
    silent = request.silent;
    bUseOwaFont = options.bUseOwaFont;
    bInsertSignature = options.bInsertSignature;
    bInsertFileName = options.bInsertFileName;
    bAllowSavedLogon = options.bAllowSavedLogon;
}

QString CPreBuildMail::DraftAddress() const {
    if (oBuilder.bIsE2007or2010) return oBuilder.sDraftUrl;
    if (oBuilder.bDraftCreated) return oBuilder.sNewMailLocation + QLatin1String(kOpenDraftCommand);
    return oBuilder.sNewMailLocation;
}

bool CPreBuildMail::Startup(bool bUseUserMailbox, const QString& mailboxAddress) {
    Log("started", kStartup);

    QString address = mailboxAddress;
    if (bUseUserMailbox) {
        address.clear();
        if (!GetMailboxURL(address)) address.clear();
    }
    if (address.trimmed().isEmpty()) {
        m_bMailboxConfigured = false;
        const QString text = LoadText(kTextNotConfigured);
        ShowMessage(text, MessageBoxFlags::IconError);
        WriteLog(text, kStartup);
        Log("returns FALSE", kStartup);
        return false;
    }

    QString userName;
    QString password;
    ReadSavedLogon(userName, password);
    FillBuilder(NormaliseMailboxUrl(address), userName, password);
    WipeSecret(password);

    const ProgressDialogRunner runner = CurrentRunner();
    const bool ok = runner ? RunWithDialog(runner) : RunOnConsole();
    if (!ok) return false;
    if (oBuilder.nResultCode != BuildResult::Done) {
        Log("Failed. returns FALSE", kStartup);
        return false;
    }
    Log("returns TRUE", kStartup);
    return true;
}

// The stored logon, only where policy lets saved logons be used: a user name that
// could be read is handed on (trimmed) even when no password comes with it.
void CPreBuildMail::ReadSavedLogon(QString& userName, QString& password) const {
    userName.clear();
    password.clear();
    if (m_keyText.isEmpty() || !bAllowSavedLogon) return;
    if (!LoadLogonInfo(userName, password, m_keyText)) {
        userName.clear();
        WipeSecret(password);
        return;
    }
    userName = userName.trimmed();
    if (userName.isEmpty()) WipeSecret(password);
}

void CPreBuildMail::FillBuilder(const QString& mailboxUrl, const QString& userName,
                                const QString& password) {
    oBuilder.bUseOwaFont = bUseOwaFont;
    oBuilder.bInsertSignature = bInsertSignature;
    oBuilder.bInsertFileName = bInsertFileName;
    oBuilder.sTo = to;
    oBuilder.sCc = cc;
    oBuilder.sBcc = bcc;
    oBuilder.sSubject = subject;
    oBuilder.sBody = body;
    oBuilder.pAttachments = attachments.IsEmpty() ? nullptr : &attachments;
    oBuilder.bSilent = silent;
    oBuilder.sMailboxUrl = mailboxUrl;
    oBuilder.sUserName = userName;
    oBuilder.sPassword = password;
    oBuilder.pProgressDlg = &m_progress;
    oBuilder.bSavingAllowed = bAllowSavedLogon != 0;
    // A logon the user asks to be remembered is stored at once, before the server has
    // accepted it; a failure shows string 401.
    if (bAllowSavedLogon && !m_keyText.isEmpty())
        oBuilder.saveLogon = [keyText = m_keyText](const QString& name, const QString& secret) {
            return SaveLogonInfo(name, secret, keyText);
        };
    else
        oBuilder.saveLogon = nullptr;
}

// A desktop run: the worker starts, the dialog runs until the worker's code 14 (OK) or
// the user's Cancel; after a Cancel the worker is told to stop and waited for.
bool CPreBuildMail::RunWithDialog(const ProgressDialogRunner& runner) {
    ProgressDialogRun run;
    run.builder = &oBuilder;
    run.handle = &m_progress;
    run.workerFinished = [this] { return m_bFinished.load(); };
    run.startWorker = [this] { m_worker = std::thread(&CPreBuildMail::MailStart, this); };
    if (runner(run)) {
        WaitForWorker(true);
        return true;
    }
    oBuilder.oHttp.cancelEvent().Set();
    WaitForWorker(true);
    // A build that ended while the draft was being deleted was cancelled all the same.
    oBuilder.nResultCode = BuildResult::Cancelled;
    Log("Cancel. returns FALSE", kStartup);
    return false;
}

// Without a display nobody can press Cancel: the console shows the progress and the
// run waits for the worker.
bool CPreBuildMail::RunOnConsole() {
    CConsoleProgress console;
    IUserInterface& port = UserInterface();
    CConsoleProgressPort consolePort(port, console);
    SetUserInterface(&consolePort);
    m_progress.Attach(&console);
    m_worker = std::thread(&CPreBuildMail::MailStart, this);
    WaitForWorker(false);
    m_progress.Detach();
    SetUserInterface(&port);
    return true;
}

void CPreBuildMail::WaitForWorker(bool bProcessEvents) {
    if (bProcessEvents)
        WaitWithEvents(hDoneEvent);
    else
        hDoneEvent.Wait();
    if (m_worker.joinable()) m_worker.join();
}

int CPreBuildMail::MailStart(CPreBuildMail* pThis) {
    Log("Started.", kMailStart);
    pThis->StartCreateMail();
    Log("returns.", kMailStart);
    return 0;
}

bool CPreBuildMail::StartCreateMail() {
    Log("Started.", kStartCreateMail);
    hDoneEvent.Set();
    hDoneEvent.ResetEvent();

    int ok = 0;
    try {
        ok = oBuilder.CreateMailWithAttachment();
    } catch (...) {
        // The builder turns its failures into results; whatever escapes it still ends
        // the run as failed, and the user-interface thread must not wait forever.
        Log("General catch", kStartCreateMail);
        ok = 0;
        if (oBuilder.nResultCode == BuildResult::Done) oBuilder.nResultCode = BuildResult::Failed;
    }
    m_bFinished = true;

    if (ok) {
        m_progress.Post(kProgressWorkerDone);
        hDoneEvent.Set();
        Log("Returns TRUE.", kStartCreateMail);
        return true;
    }

    if (oBuilder.nResultCode == BuildResult::Cancelled) {
        Log("Cancel Mail ", kStartCreateMail);
    } else {
        WriteLog(QStringLiteral("Error Message ") + oBuilder.sErrorText, kStartCreateMail);
        ShowFailure(FormMailErrorText(oBuilder.sErrorText));
    }
    m_progress.Post(kProgressWorkerDone);
    hDoneEvent.Set();
    Log("Returns FALSE.", kStartCreateMail);
    return false;
}

void CPreBuildMail::ShowFailure(const QString& text) {
    // Over the dialog the caption is the program's own title, not the language file's.
    if (m_progress.WindowExists())
        UserInterface().ShowMessage(text, MessageBoxFlags::IconError,
                                    LoadEnglishString(kTextAppTitle));
    else
        ShowMessage(text, MessageBoxFlags::Ok);
}
