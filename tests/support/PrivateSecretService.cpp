/*
 * Runs a private dbus-daemon from a configuration written into a temporary folder and, on request,
 * a gnome-keyring-daemon whose home, data and runtime folders are in the same place. The
 * constructor starts the bus first, since the keyring needs its address. Any step that fails
 * stores its reason in m_error and stops the steps after it. WaitForName polls the bus with
 * dbus-send, and Lookup asks secret-tool on the same bus. The destructor stops the keyring before
 * the bus.
 */
#include "support/PrivateSecretService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <cstdlib>

namespace {

// The well-known name StartKeyring waits for the keyring daemon to own.
constexpr const char* kSecretsName = "org.freedesktop.secrets";
// The keyring's own unlock password (of the test keyring, not a user's secret).
constexpr const char* kKeyringUnlock = "kp-test-keyring";

// True only when the file opened and every byte was written.
bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Asks the process to end and waits up to 3 s, then kills it and waits again. Resetting the
// pointer makes a second call do nothing.
void Stop(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
    process.reset();
}

}  // namespace

CPrivateSecretService::CPrivateSecretService(Service service) {
    // Without the temporary folder no bus is started, and Address() stays empty.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // A keyring that fails to start leaves its reason in Error() while the bus address stays set.
    if (!StartBus(service == Service::Silent)) return;
    if (service == Service::GnomeKeyring) StartKeyring();
}

// The keyring, which is connected to the bus, is stopped first.
CPrivateSecretService::~CPrivateSecretService() {
    StopKeyring();
    Stop(m_bus);
}

// Overwrites any existing value, so this process and any child started afterwards use the private
// bus.
void CPrivateSecretService::Export() const {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8().constData(), 1);
}

// A session bus listening in the temporary folder. For a silent service, the bus knows
// how to start org.freedesktop.secrets, but what it starts never takes the name: every
// call to the service waits for a start that does not end.
bool CPrivateSecretService::StartBus(bool silentService) {
    const QString root = m_dir.path();
    QByteArray serviceDir;
    // The service file makes the bus launch a sleep on the first call to the name. Since sleep
    // never claims the name, callers stay waiting for the start.
    if (silentService) {
        QDir().mkpath(root + "/services");
        if (!WriteText(root + "/services/org.freedesktop.secrets.service",
                       "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 30\n")) {
            m_error = QStringLiteral("cannot write the service file");
            return false;
        }
        serviceDir = "  <servicedir>" + QFile::encodeName(root) + "/services</servicedir>\n";
    }
    // unix:dir lets the daemon pick a socket inside the folder. The 120000 ms start timeout keeps
    // a pending start waiting, and the open policy lets any client own any name, the keyring
    // included.
    const QByteArray config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
        QFile::encodeName(root) + "</listen>\n" + serviceDir +
        "  <limit name=\"service_start_timeout\">120000</limit>\n"
        "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
    if (!WriteText(root + "/bus.conf", config)) {
        m_error = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    m_bus = std::make_unique<QProcess>();
    m_bus->setProgram(QStringLiteral("dbus-daemon"));
    // --nofork keeps the daemon a child process that Stop can end, and --print-address=1 writes
    // the bus address to standard output, where it is read below.
    m_bus->setArguments({"--config-file=" + root + "/bus.conf", "--nofork", "--print-address=1"});
    m_bus->start();
    if (!m_bus->waitForStarted(10000)) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + m_bus->errorString();
        return false;
    }
    // Waits in 500 ms steps, up to 10 s in all, until a whole line of output is there.
    const QDeadlineTimer deadline(10000);
    while (!m_bus->canReadLine() && !deadline.hasExpired()) m_bus->waitForReadyRead(500);
    // trimmed() drops the line's newline. If no line came, the address is empty and this counts as
    // failure.
    m_address = QString::fromUtf8(m_bus->readLine()).trimmed();
    if (m_address.isEmpty()) m_error = QStringLiteral("dbus-daemon printed no address");
    return !m_address.isEmpty();
}

bool CPrivateSecretService::StartKeyring() {
    const QString root = m_dir.path();
    // The runtime folder is made accessible to its owner only.
    QDir().mkpath(root + "/home/data");
    QDir().mkpath(root + "/runtime");
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A fresh environment rather than the system one, so the daemon sees only the private folders
    // and bus. PATH falls back to /usr/bin:/bin when unset.
    QProcessEnvironment environment;
    environment.insert("PATH", qEnvironmentVariable("PATH", "/usr/bin:/bin"));
    environment.insert("HOME", root + "/home");
    environment.insert("XDG_DATA_HOME", root + "/home/data");
    environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(environment);
    m_keyring->setProgram(QStringLiteral("gnome-keyring-daemon"));
    // --unlock makes the daemon read the unlock password from standard input, and closing the
    // write channel afterwards ends that input.
    m_keyring->setArguments({"--unlock", "--components=secrets", "--foreground"});
    m_keyring->start();
    if (!m_keyring->waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_keyring->errorString();
        return false;
    }
    // Without an event loop the write goes out only while waited for.
    m_keyring->write(kKeyringUnlock);
    m_keyring->waitForBytesWritten(5000);
    m_keyring->closeWriteChannel();
    // Gives the daemon up to 20 s to take the secrets name. On failure its standard error goes
    // into the message.
    if (!WaitForName(QString::fromLatin1(kSecretsName), 20000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not take its name: ") +
                  QString::fromUtf8(m_keyring->readAllStandardError());
        return false;
    }
    return true;
}

// Asks the bus's NameHasOwner every 100 ms until the deadline, allowing each query up to 5 s. The
// do-while makes at least one query even with a zero timeout.
bool CPrivateSecretService::WaitForName(const QString& name, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QProcess query;
        query.start(
            QStringLiteral("dbus-send"),
            {"--bus=" + m_address, "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        if (query.waitForFinished(5000) && query.readAllStandardOutput().contains("boolean true"))
            return true;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

// Runs secret-tool with the system environment, but with the bus address replaced by this one.
QByteArray CPrivateSecretService::Lookup(const QString& service, const QString& user) const {
    QProcess lookup;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    lookup.setProcessEnvironment(environment);
    lookup.start(QStringLiteral("secret-tool"), {"lookup", "server", service, "user", user});
    // A timeout, a failed start or a non-zero exit all give an empty result. Otherwise the output
    // comes back exactly as printed.
    if (!lookup.waitForFinished(10000) || lookup.exitCode() != 0) return {};
    return lookup.readAllStandardOutput();
}

// The bus keeps running, so calls made after this find no keyring.
void CPrivateSecretService::StopKeyring() { Stop(m_keyring); }
