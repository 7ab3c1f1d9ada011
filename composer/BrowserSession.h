#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>

class CBuildOwaMail;
class QAuthenticator;
class QWebEngineCertificateError;
class QWebEngineProfile;
class QWidget;

// What the draft window and its child dialogs share: the embedded browser's profile,
// made off the record (nothing of the session reaches the disk) and given every cookie of
// the mail build's jar before the first page loads; the hosts the build talked to, the
// only ones the window navigates to; and the answers to the server's questions (HTTP
// authentication with the build's user name and password, certificates the user accepted
// during the build).
class CBrowserSession : public QObject {
    Q_OBJECT
public:
    CBrowserSession(const CBuildOwaMail& builder, QObject* parent = nullptr);
    ~CBrowserSession() override;

    QWebEngineProfile* Profile() const { return m_pProfile; }
    // The draft window: every child browser dialog belongs to it.
    QWidget* OwnerWindow() const { return m_pOwner; }
    void SetOwnerWindow(QWidget* owner) { m_pOwner = owner; }

    // True for the hosts of the mailbox, the draft and the sign-in (the cookies' hosts),
    // and for the window's own local pages.
    bool IsAllowed(const QUrl& url) const;
    // Where a link to any other host goes: the user's default browser.
    void OpenOutside(const QUrl& url) const;

    // Answers one authentication question of a page; the first one for a host gets the
    // build's user name and password (or what the user typed for that server during the
    // build), a repeated one goes to the password prompt. False when nobody answered.
    bool AnswerAuthentication(const QUrl& url, QAuthenticator* authenticator);
    // Decides a certificate error of a page: a certificate accepted during the build (or
    // remembered) is accepted; a revocation-check failure goes to the revocation alert
    // (or is accepted when the user turned that check off); anything else goes to the
    // certificate prompt.
    void DecideCertificate(QWebEngineCertificateError error, QWidget* window);

    // Tests: where OpenOutside sends links instead of the default browser.
    using OutsideOpener = std::function<void(const QUrl&)>;
    static void SetOutsideOpenerForTesting(OutsideOpener opener);

private:
    void CopyCookies();

    QWebEngineProfile* m_pProfile;
    QWidget* m_pOwner = nullptr;
    QSet<QString> m_hosts;    // lower case, exact
    QSet<QString> m_domains;  // lower case; sub-domains allowed too
    QSet<QString> m_answeredHosts;
    QString m_sUserName;
    QString m_sPassword;
};

// The revocation check the user may turn off from the alert: Internet-Settings value
// "CertificateRevocation" and bit 0x200 of the software-publishing "State".
bool RevocationCheckingOn();
void TurnRevocationCheckingOff();
