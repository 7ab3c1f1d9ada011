#pragma once

#include <QString>
#include <QStringList>

#include "builder/MailRequest.h"
#include "composer/HandedOverFiles.h"
#include "composer/MailWorker.h"

// kpcompose's application object: one run handles one mail request. Everything happens
// inside InitInstance, which shows its windows modally and returns when the run is over;
// the program then ends with ExitCode() (composer/ExitCodes.h).
class CKpOwaBrowserApp {
public:
    // `commandLine`: the whole process command line, program path included, as it is
    // logged and shown; the mailto form is read from it. `arguments`: the same arguments
    // one by one, program path excluded; the switch form is read from them.
    // `bHasDisplay`: windows can be shown; without a display, addresses that would be
    // opened in a window are printed on standard output instead.
    CKpOwaBrowserApp(QString commandLine, QStringList arguments, bool bHasDisplay);

    // Always false: there is no message loop to enter afterwards.
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }

    // Prepares the request through `worker` and shows the draft. True only for a silent
    // request that was sent. A file given with -Attach that cannot be attached fails the
    // run before anything is sent.
    // `handedOver` are the -Attach files among the request's attachments: the only ones
    // kpcompose may delete.
    bool Send(IMailWorker& worker, const MailRequest& request, const CArrayAttachInfo& handedOver,
              bool bUseUserMailbox, const QString& mailboxAddress);
    // Opens the mailbox in the default web browser.
    void OpenMailbox(bool bUseUserMailbox, const QString& mailboxAddress);

private:
    void StartLogging();
    bool ParseCommandLine(MailRequest& request);
    void LogParsedRequest(const MailRequest& request);
    void ReportInvalidCommandLine();
    static MailWorkerOptions ReadMailOptions();
    void RunMailRequest(const MailRequest& request, const MailWorkerOptions& options,
                        bool bUseUserMailbox, const QString& mailboxAddress);

    const QString m_sCommandLine;
    const QStringList m_arguments;
    const bool m_bHasDisplay;
    int m_nExitCode = 0;
    // The files given with -Attach, and whether the mail reached somebody: it was sent,
    // or its draft was shown.
    CHandedOverFiles m_files;
    bool m_bMailReached = false;
};

// The short usage text that follows "Invalid command line" on the console.
extern const char* const kComposerUsage;
