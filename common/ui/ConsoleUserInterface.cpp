/*
 * Implements the port for a session without a display. Messages are printed to standard error, and
 * each question is asked on a CConsoleTerminal opened afresh from m_sTerminalPath for that one
 * call. Each method holds m_mutex for its whole run, so questions from two threads never
 * interleave on the terminal. When the terminal cannot be opened or a read ends without a full
 * line, the method gives the negative answer (No, Cancel, Refuse or false) and writes nothing back
 * into the prompt.
 */
#include "common/ui/ConsoleUserInterface.h"

#include <QLocale>
#include <cstdio>

#include "common/ui/ConsoleTerminal.h"
#include "common/ui/PromptTexts.h"

namespace {

// The console's own wording for what the desktop shows as dialogs.
constexpr const char* kYesNoQuestion = "Answer [y/N]: ";
constexpr const char* kOkCancelQuestion = "Continue? [y/N]: ";
constexpr const char* kFormNotice = "Incorrect password or unknown username for: %1\n";
constexpr const char* kUserNameQuestion = "User name [%1]: ";
constexpr const char* kPasswordQuestion = "Password: ";
constexpr const char* kKeepPasswordQuestion = "Password (empty keeps the current one): ";
constexpr const char* kRememberQuestion = "Remember me on this computer? [y/N]: ";
constexpr const char* kNoTerminalForPassword =
    "A password is needed to sign in to %1, and there is no terminal to ask for it. Store "
    "it with kpconfig, or run kpcompose once in a terminal and answer \"Remember me on this "
    "computer\" with y.";
constexpr const char* kCertificateQuestion = "Trust it? [y] for this run, [a] always, [N] no: ";
constexpr const char* kLinkAttachmentsNotice = "The link asks to attach these files:\n";
constexpr const char* kLinkAttachmentLine = "  %1  (in %2, %3)\n";
constexpr const char* kLinkAttachmentsQuestion = "Attach these files? [y/N]: ";

QString Text(const char* text) { return QString::fromUtf8(text); }

// Case and surrounding spaces are ignored, so " Yes " counts as yes. "yep" and an empty reply do
// not, which makes No the default.
bool IsYes(const QString& answer) {
    const QString a = answer.trimmed().toLower();
    return a == u"y" || a == u"yes";
}

void PrintToStandardError(const QString& caption, const QString& text) {
    QString line = caption + QStringLiteral(": ") + text;
    // CRLF becomes LF, and a newline is added only when the text lacks one, so each message ends
    // its own line before the flush.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!line.endsWith(u'\n')) line += u'\n';
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Asks for a user name and a password, each defaulting to the current one.
bool AskUserAndPassword(CConsoleTerminal& terminal, QString& userName, QString& password) {
    QString typedUser;
    // The current name is shown in brackets as the default, e.g. "User name [anna]: ".
    if (!terminal.Ask(Text(kUserNameQuestion).arg(userName), typedUser)) return false;
    QString typedPassword;
    const char* question = password.isEmpty() ? kPasswordQuestion : kKeepPasswordQuestion;
    // The password is read with echo off and is never trimmed, so spaces typed into it are kept.
    if (!terminal.Ask(Text(question), typedPassword, false)) return false;
    // Nothing is assigned until both reads have succeeded, so a failed password read leaves the
    // user name unchanged too. An empty or all-space name reply, or an empty password reply, keeps
    // the current value.
    if (!typedUser.trimmed().isEmpty()) userName = typedUser.trimmed();
    if (!typedPassword.isEmpty()) password = typedPassword;
    return true;
}

}  // namespace

CConsoleUserInterface::CConsoleUserInterface(QString terminalPath)
    : m_sTerminalPath(std::move(terminalPath)) {}

int CConsoleUserInterface::ShowMessage(const QString& text, unsigned flags,
                                       const QString& caption) {
    std::lock_guard lock(m_mutex);
    PrintToStandardError(caption.isEmpty() ? Text(kMessageCaption) : caption, text);

    // Only the button bits decide. A message with a lone OK button is printed and returns Ok
    // without opening the terminal at all.
    const unsigned buttons = flags & MessageBoxFlags::ButtonMask;
    if (buttons == MessageBoxFlags::Ok) return MessageBoxResult::Ok;
    const bool yesNo = buttons == MessageBoxFlags::YesNo;
    // The refusal matches the buttons: No for YesNo and Cancel for every other button set. It is
    // also the result when no terminal is usable or the read fails.
    const int refusal = yesNo ? MessageBoxResult::No : MessageBoxResult::Cancel;
    CConsoleTerminal terminal(m_sTerminalPath);
    QString answer;
    if (!terminal.IsUsable() ||
        !terminal.Ask(Text(yesNo ? kYesNoQuestion : kOkCancelQuestion), answer))
        return refusal;
    if (!IsYes(answer)) return refusal;
    return yesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

bool CConsoleUserInterface::AskFormCredentials(FormCredentialsPrompt& prompt) {
    std::lock_guard lock(m_mutex);
    CConsoleTerminal terminal(m_sTerminalPath);
    // Without a terminal, the user is told on standard error how to store the password instead,
    // and the sign-in is declined.
    if (!terminal.IsUsable()) {
        PrintToStandardError(Text(kMessageCaption),
                             Text(kNoTerminalForPassword).arg(prompt.address));
        return false;
    }
    terminal.Write(Text(kFormNotice).arg(prompt.address));
    QString userName = prompt.userName;
    QString password = prompt.password;
    if (!AskUserAndPassword(terminal, userName, password)) return false;
    bool remember = false;
    // The remember question is asked only when saving is allowed; otherwise remember stays false.
    if (prompt.savingAllowed) {
        QString answer;
        if (!terminal.Ask(Text(kRememberQuestion), answer)) return false;
        remember = IsYes(answer);
    }
    prompt.userName = userName;
    prompt.password = password;
    prompt.remember = remember;
    return true;
}

bool CConsoleUserInterface::AskHttpCredentials(HttpCredentialsPrompt& prompt) {
    std::lock_guard lock(m_mutex);
    CConsoleTerminal terminal(m_sTerminalPath);
    if (!terminal.IsUsable()) {
        PrintToStandardError(Text(kMessageCaption), Text(kNoTerminalForPassword).arg(prompt.host));
        return false;
    }
    QString notice =
        Text(prompt.proxy ? PromptTexts::kProxyPasswordNotice : PromptTexts::kServerPasswordNotice)
            .arg(prompt.host);
    // The realm line is added only when the server named a realm.
    if (!prompt.realm.isEmpty()) notice += u'\n' + Text(PromptTexts::kRealmLine).arg(prompt.realm);
    terminal.Write(notice + u'\n');
    QString userName = prompt.userName;
    QString password = prompt.password;
    if (!AskUserAndPassword(terminal, userName, password)) return false;
    prompt.userName = userName;
    prompt.password = password;
    return true;
}

CertificateDecision CConsoleUserInterface::AskCertificate(const CertificatePrompt& prompt) {
    std::lock_guard lock(m_mutex);
    CConsoleTerminal terminal(m_sTerminalPath);
    // Without a terminal the certificate is refused with no note on standard error, unlike the
    // credential prompts.
    if (!terminal.IsUsable()) return CertificateDecision::Refuse;
    terminal.Write(Text(PromptTexts::kCertificateUnverified).arg(prompt.host) + u' ' +
                   prompt.problem + u'\n' + Text(PromptTexts::kCertificateFingerprint) + u' ' +
                   prompt.sha256Fingerprint + u'\n');
    QString answer;
    if (!terminal.Ask(Text(kCertificateQuestion), answer)) return CertificateDecision::Refuse;
    // "y" or "yes" trusts for this run, and "a" or "always" asks for the trust to be remembered.
    // Anything else, including an empty reply, refuses.
    const QString a = answer.trimmed().toLower();
    if (a == u"y" || a == u"yes") return CertificateDecision::AcceptForThisRun;
    if (a == u"a" || a == u"always") return CertificateDecision::AcceptAndRemember;
    return CertificateDecision::Refuse;
}

bool CConsoleUserInterface::ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) {
    std::lock_guard lock(m_mutex);
    CConsoleTerminal terminal(m_sTerminalPath);
    if (!terminal.IsUsable()) return false;
    QString notice = Text(kLinkAttachmentsNotice);
    // The C locale keeps sizes in one form whatever the user's locale; for example, 2048 bytes
    // prints as "2.00 KiB".
    for (const LinkAttachmentsPrompt::File& file : prompt.files)
        notice += Text(kLinkAttachmentLine)
                      .arg(file.name, file.folder, QLocale::c().formattedDataSize(file.size));
    terminal.Write(notice);
    QString answer;
    return terminal.Ask(Text(kLinkAttachmentsQuestion), answer) && IsYes(answer);
}
