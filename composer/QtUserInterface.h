#pragma once

#include <QObject>

#include "common/UserInterfacePort.h"

// A message box's text split for showing: what the box says, and the server's status
// line and headers when the text ends in them (empty otherwise), shown on request.
struct MessageBoxText {
    QString text;
    QString details;
};
MessageBoxText SplitServerAnswer(const QString& text);

// The port on a desktop: message boxes and prompt dialogs. Create it on the GUI thread;
// a call from any other thread (the mail preparation worker) is handed to the GUI thread,
// and the caller waits until the window has been answered. So while the GUI thread waits
// for the worker it must keep handling events (a modal dialog's loop does, or
// QEventLoop::processEvents between waits): a question asked meanwhile is answered there.
class CQtUserInterface : public QObject, public IUserInterface {
    Q_OBJECT
public:
    explicit CQtUserInterface(QObject* parent = nullptr);

    int ShowMessage(const QString& text, unsigned flags, const QString& caption = {}) override;
    bool AskFormCredentials(FormCredentialsPrompt& prompt) override;
    bool AskHttpCredentials(HttpCredentialsPrompt& prompt) override;
    CertificateDecision AskCertificate(const CertificatePrompt& prompt) override;
    // Defined with its dialog in QtLinkAttachmentsDialog.cpp.
    bool ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) override;

private:
    // Runs `show` on the GUI thread and returns when it has.
    template <typename Show>
    void OnGuiThread(Show&& show);
};
