#pragma once

#include <QString>
#include <vector>

// Message-box flags and answers keep the values the server steps and settings
// pages were designed with, so callers read like the system they come from.
namespace MessageBoxFlags {
constexpr unsigned Ok = 0x00;
constexpr unsigned OkCancel = 0x01;
constexpr unsigned YesNo = 0x04;
constexpr unsigned IconError = 0x10;
constexpr unsigned IconQuestion = 0x20;
constexpr unsigned IconExclamation = 0x30;
constexpr unsigned IconInformation = 0x40;
constexpr unsigned ButtonMask = 0x0F;
constexpr unsigned IconMask = 0xF0;
}  // namespace MessageBoxFlags

namespace MessageBoxResult {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace MessageBoxResult

// The OWA password form: shown after a sign-in with the current user name and
// password was refused. The caller fills the fields; on OK the answer replaces them.
struct FormCredentialsPrompt {
    QString address{};           // the mailbox address shown under the notice text
    QString userName{};          // in: last user name tried; out: what the user typed
    QString password{};          // in: last password tried; out: what the user typed
    bool savingAllowed = false;  // enables "Remember me on this computer"
    bool remember = false;       // out: the box was ticked
};

// The server (401) or proxy (407) password prompt of the HTTP client.
struct HttpCredentialsPrompt {
    QString host{};   // "host:port" of the server or proxy that asked
    QString realm{};  // as announced in the challenge, may be empty
    bool proxy = false;
    QString userName{};  // in: current; out: typed
    QString password{};  // in: current; out: typed
};

// A server certificate that did not verify.
struct CertificatePrompt {
    QString host{};
    QString problem{};            // English description of the verification failure
    QString sha256Fingerprint{};  // colon-separated upper-case hex
};

enum class CertificateDecision { Refuse, AcceptForThisRun, AcceptAndRemember };

// Files that a mailto link asks to attach. They are the user's own files, and a link can
// come from anywhere, so none is attached before the user has seen the list and agreed.
struct LinkAttachmentsPrompt {
    struct File {
        QString name{};    // the file name
        QString folder{};  // the folder holding it
        qint64 size = 0;
    };
    std::vector<File> files{};
};

// Everything below the programs' own windows (builder/, net/, common/) talks to the
// person at the keyboard only through this interface. Implementations: Qt dialogs on a
// desktop, the console when there is no display, and a scripted one in tests.
//
// Every call may come from the worker thread; implementations that show windows hand
// the question to the user-interface thread and block the caller until it is answered.
class IUserInterface {
public:
    virtual ~IUserInterface() = default;

    // A message box with the caption "Tallowind Kitepost" (or `caption` when given),
    // icon and buttons from MessageBoxFlags. Returns a MessageBoxResult.
    virtual int ShowMessage(const QString& text, unsigned flags, const QString& caption = {}) = 0;

    // True for OK, false for Cancel (or no one to ask).
    virtual bool AskFormCredentials(FormCredentialsPrompt& prompt) = 0;
    virtual bool AskHttpCredentials(HttpCredentialsPrompt& prompt) = 0;
    virtual CertificateDecision AskCertificate(const CertificatePrompt& prompt) = 0;

    // True: attach the listed files; false: continue without them. A port with no one
    // to ask answers false.
    virtual bool ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) {
        (void)prompt;
        return false;
    }
};

// The process-wide port, installed by each program at start-up (tests install a
// scripted one). Never null: before installation a console port answers.
// SetUserInterface(nullptr) goes back to that console port; the caller keeps ownership.
IUserInterface& UserInterface();
void SetUserInterface(IUserInterface* port);

// The caption of both programs' message boxes.
inline constexpr const char* kMessageCaption = "Tallowind Kitepost";

// A message box through the installed port, caption "Tallowind Kitepost". Returns a
// MessageBoxResult. Callable from any thread.
int ShowMessage(const QString& text, unsigned flags);
