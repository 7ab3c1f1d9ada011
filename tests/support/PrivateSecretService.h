#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A D-Bus session bus of the test's own, optionally with GNOME Keyring's Secret Service
// on it (its login collection unlocked, its files in a temporary folder). Nothing of the
// developer's own session is touched. Export() points this process's
// DBUS_SESSION_BUS_ADDRESS at the bus; child processes inherit it.
class CPrivateSecretService {
public:
    enum class Service {
        None,          // the bus alone: nobody answers for org.freedesktop.secrets
        GnomeKeyring,  // gnome-keyring-daemon answers
        Silent,        // a start of the service is pending forever: calls get no answer
    };

    explicit CPrivateSecretService(Service service);
    ~CPrivateSecretService();
    CPrivateSecretService(const CPrivateSecretService&) = delete;
    CPrivateSecretService& operator=(const CPrivateSecretService&) = delete;

    // Empty when the bus could not be started; `Error()` says why.
    QString Address() const { return m_address; }
    QString Error() const { return m_error; }
    void Export() const;

    // The secret stored for (service, user) as `secret-tool lookup` sees it; empty when
    // none.
    QByteArray Lookup(const QString& service, const QString& user) const;
    // Stops the keyring daemon; the bus stays.
    void StopKeyring();

private:
    bool StartBus(bool silentService);
    bool StartKeyring();
    bool WaitForName(const QString& name, int timeoutMs) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    QString m_address;
    QString m_error;
};
