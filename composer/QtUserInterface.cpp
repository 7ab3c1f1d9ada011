/*
 * Shows the program's messages, sign-in questions and certificate questions as Qt dialogs on the
 * thread that owns the CQtUserInterface object. ShowMessage and the Ask methods each wrap their
 * dialog in a lambda and hand it to OnGuiThread. OnGuiThread runs the lambda at once on that
 * thread; from any other thread it queues the lambda there and blocks until it has run. The answer
 * comes back through a captured local. Message text first goes through SplitServerAnswer, so a
 * server's raw status line and headers land in the box's detail area, and flag bits choose the
 * icon and buttons.
 */
#include "composer/QtUserInterface.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include "composer/BringToFront.h"
#include "composer/QtPromptDialogs.h"

namespace {

// Only the icon bits of flags count; no icon bit, or an unknown value, gives a box without an
// icon.
QMessageBox::Icon IconFor(unsigned flags) {
    switch (flags & MessageBoxFlags::IconMask) {
        case MessageBoxFlags::IconError:
            return QMessageBox::Critical;
        case MessageBoxFlags::IconQuestion:
            return QMessageBox::Question;
        case MessageBoxFlags::IconExclamation:
            return QMessageBox::Warning;
        case MessageBoxFlags::IconInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

MessageBoxText SplitServerAnswer(const QString& text) {
    // The server's answer starts with its status line on a line of its own; the label
    // line before it ("Headers:", in the language of the run) goes with it.
    static const QRegularExpression statusLine(QStringLiteral("(^|\n)HTTP/\\d"));
    const QRegularExpressionMatch match = statusLine.match(text);
    if (!match.hasMatch()) return {text, {}};
    // Group 1 is empty at the start of the text and one newline otherwise, so cut is the index of
    // the "H".
    qsizetype cut = match.capturedStart() + match.capturedLength(1);
    // A label line ending in ':' right before the status line moves into the details. For "Send
    // failed.\nHeaders:\nHTTP/1.1 500", the match starts at 21, cut is 22, text[20] is ':', and
    // cut becomes 13. If there is no earlier newline, lastIndexOf gives -1, so cut is 0 and
    // everything goes to the details. The check cut >= 2 keeps at(cut - 2) inside the string.
    if (cut >= 2 && text.at(cut - 2) == u':') cut = text.lastIndexOf(u'\n', cut - 2) + 1;
    return {text.left(cut).trimmed(), text.mid(cut).trimmed()};
}

namespace {

int RunMessageBox(const QString& text, unsigned flags, const QString& caption) {
    // Owned by the window in front: the message belongs to what the user looks at.
    QMessageBox box(IconFor(flags),
                    caption.isEmpty() ? QString::fromLatin1(kMessageCaption) : caption, {},
                    QMessageBox::NoButton, QApplication::activeWindow());
    // Plain text, so markup in a server's answer is shown as written, not rendered.
    box.setTextFormat(Qt::PlainText);
    // A server's raw answer is for whoever looks into it: the sentence and the status code
    // stay in front, the headers go under "Show Details...".
    const MessageBoxText parts = SplitServerAnswer(text);
    box.setText(parts.text);
    if (!parts.details.isEmpty()) box.setDetailedText(parts.details);
    // Only the button bits count; any other value gives a single OK button.
    switch (flags & MessageBoxFlags::ButtonMask) {
        case MessageBoxFlags::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            break;
        case MessageBoxFlags::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    // The box is shown before BringToFront is called; exec then runs its own loop until a button
    // or the close button ends it.
    box.show();
    BringToFront(&box);
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MessageBoxResult::Ok;
        case QMessageBox::Yes:
            return MessageBoxResult::Yes;
        case QMessageBox::No:
            return MessageBoxResult::No;
        case QMessageBox::Cancel:
            return MessageBoxResult::Cancel;
        default:
            // Closed without a button: what Escape would answer.
            return (flags & MessageBoxFlags::ButtonMask) == MessageBoxFlags::Ok
                       ? MessageBoxResult::Ok
                       : MessageBoxResult::Cancel;
    }
}

}  // namespace

CQtUserInterface::CQtUserInterface(QObject* parent) : QObject(parent) {}

template <typename Show>
void CQtUserInterface::OnGuiThread(Show&& show) {
    // A blocking queued call to the caller's own thread would deadlock, so the lambda runs
    // directly here.
    if (QThread::currentThread() == thread()) {
        show();
        return;
    }
    // The caller blocks until the lambda has finished, so the lambda's references to the caller's
    // locals stay valid.
    QMetaObject::invokeMethod(this, std::forward<Show>(show), Qt::BlockingQueuedConnection);
}

int CQtUserInterface::ShowMessage(const QString& text, unsigned flags, const QString& caption) {
    // Cancel is returned only if the lambda never assigns a result.
    int result = MessageBoxResult::Cancel;
    OnGuiThread([&] { result = RunMessageBox(text, flags, caption); });
    return result;
}

bool CQtUserInterface::AskFormCredentials(FormCredentialsPrompt& prompt) {
    bool ok = false;
    OnGuiThread([&] {
        CDlgFormAuth dialog(prompt, QApplication::activeWindow());
        ok = dialog.exec() == QDialog::Accepted;
        // The prompt is filled in only on acceptance; if the user cancels, it keeps what the
        // caller put in.
        if (ok) dialog.ReadAnswer(prompt);
    });
    return ok;
}

bool CQtUserInterface::AskHttpCredentials(HttpCredentialsPrompt& prompt) {
    bool ok = false;
    OnGuiThread([&] {
        CDlgHttpAuth dialog(prompt, QApplication::activeWindow());
        ok = dialog.exec() == QDialog::Accepted;
        if (ok) dialog.ReadAnswer(prompt);
    });
    return ok;
}

CertificateDecision CQtUserInterface::AskCertificate(const CertificatePrompt& prompt) {
    CertificateDecision decision = CertificateDecision::Refuse;
    OnGuiThread([&] {
        CDlgCertificate dialog(prompt, QApplication::activeWindow());
        // The exec result is not used: the decision comes from the dialog, and Refuse stays only
        // if the lambda never assigns one.
        dialog.exec();
        decision = dialog.Decision();
    });
    return decision;
}
