#pragma once

#include <QString>
#include <mutex>

#include "common/UserInterfacePort.h"

// The port when there is no display. Messages go to standard error as
// "<caption>: <text>". Questions and the password and certificate prompts are asked on
// the controlling terminal, passwords without echo. With no terminal to ask on (none at
// all, or the process runs in the background) every question is answered at once with
// No, Cancel or Refuse, so a script or a server never waits on an answer that cannot come.
class CConsoleUserInterface : public IUserInterface {
public:
    // `terminalPath` is where questions are asked; tests point it at a pseudo-terminal.
    explicit CConsoleUserInterface(QString terminalPath = QStringLiteral("/dev/tty"));

    int ShowMessage(const QString& text, unsigned flags, const QString& caption = {}) override;
    bool AskFormCredentials(FormCredentialsPrompt& prompt) override;
    bool AskHttpCredentials(HttpCredentialsPrompt& prompt) override;
    CertificateDecision AskCertificate(const CertificatePrompt& prompt) override;
    bool ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) override;

private:
    const QString m_sTerminalPath;
    // One question at a time: the worker and the main thread may both ask.
    std::mutex m_mutex;
};
