#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "builder/BuildOwaMail.h"
#include "builder/MailRequest.h"
#include "common/ProgressHandle.h"
#include "composer/MailWorker.h"
#include "platform/Event.h"

// The modal progress dialog of a desktop run, installed by the desktop module. It shows
// the dialog for `builder`'s build, attached to `handle` while it is up, starts the worker
// through `startWorker`, and returns true when the worker's code 14 closed it (OK), false
// when the user cancelled. `workerFinished` tells whether the worker has already ended.
struct ProgressDialogRun {
    CBuildOwaMail* builder = nullptr;
    CProgressHandle* handle = nullptr;
    std::function<bool()> workerFinished;
    std::function<void()> startWorker;
};
using ProgressDialogRunner = std::function<bool(const ProgressDialogRun& run)>;
// Without a runner (no display) the build shows its progress on the console.
void SetProgressDialogRunner(ProgressDialogRunner runner);

// The mail preparation worker: runs one mail build on a thread of its own while the
// progress dialog runs modally on the user-interface thread (or, with no display, while
// the console shows a progress line), and reports how it went. One per request.
class CPreBuildMail : public IMailWorker {
public:
    CPreBuildMail();
    ~CPreBuildMail() override;
    CPreBuildMail(const CPreBuildMail&) = delete;
    CPreBuildMail& operator=(const CPreBuildMail&) = delete;

    void SetRequest(const MailRequest& request, const MailWorkerOptions& options) override;
    bool Startup(bool bUseUserMailbox, const QString& mailboxAddress) override;
    int ResultCode() const override { return oBuilder.nResultCode; }
    bool MailboxConfigured() const override { return m_bMailboxConfigured; }
    bool SentSilently() const override { return oBuilder.bSilent != 0; }
    QString DraftAddress() const override;
    CBuildOwaMail* MailBuilder() override { return &oBuilder; }

    // The worker thread's entry.
    static int MailStart(CPreBuildMail* pThis);
    bool StartCreateMail();

    CBuildOwaMail oBuilder;
    QString to;
    QString cc;
    QString bcc;
    QString subject;
    QString body;
    CArrayAttachInfo attachments;
    CEvent hDoneEvent{CEvent::Reset::Manual, false};
    int bUseOwaFont = 1;
    int bInsertSignature = 1;
    int bInsertFileName = 1;
    int bAllowSavedLogon = 1;
    int silent = 0;

private:
    void ReadSavedLogon(QString& userName, QString& password) const;
    void FillBuilder(const QString& mailboxUrl, const QString& userName, const QString& password);
    bool RunWithDialog(const ProgressDialogRunner& runner);
    bool RunOnConsole();
    void WaitForWorker(bool bProcessEvents);
    void ShowFailure(const QString& text);

    // The worker's link to the progress window, whichever kind shows it.
    CProgressHandle m_progress;
    std::thread m_worker;
    // Set by the worker when the build has ended, before it looks for the window.
    std::atomic<bool> m_bFinished{false};
    bool m_bMailboxConfigured = true;
    // The stored logon's key text; empty when it could not be built.
    QByteArray m_keyText;
};
