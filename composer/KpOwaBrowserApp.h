#pragma once

#include <QString>

#include "builder/MailRequest.h"
#include "composer/MailWorker.h"

// kpcompose's application object: one run handles one mail request. Everything happens
// inside InitInstance, which shows its windows modally and returns when the run is over;
// the program then ends with ExitCode() (composer/ExitCodes.h).
class CKpOwaBrowserApp {
public:
    // `commandLine`: the whole process command line, program path included.
    // `bHasDisplay`: windows can be shown; without a display, addresses that would be
    // opened in a window are printed on standard output instead.
    CKpOwaBrowserApp(QString commandLine, bool bHasDisplay);

    // Always false: there is no message loop to enter afterwards.
    bool InitInstance();
    int ExitCode() const { return m_nExitCode; }

    // Prepares the request through `worker` and shows the draft. True only for a silent
    // request that was sent.
    bool Send(IMailWorker& worker, const MailRequest& request, bool bUseUserMailbox,
              const QString& mailboxAddress);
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
    const bool m_bHasDisplay;
    int m_nExitCode = 0;
};

// The short usage text that follows "Invalid command line" on the console.
extern const char* const kComposerUsage;
