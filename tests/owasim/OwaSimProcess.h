#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kptest {

// Runs tools/owasim as a child process on a free loopback port for one test and reads
// what it recorded. The simulator stops by itself after an idle minute, so a crashed
// test never leaves it behind.
class OwaSimProcess {
public:
    // arguments: the simulator's switches (front end, account, faults ...); --port 0,
    // --idle-timeout and, with --https, --cert-dir are added.
    explicit OwaSimProcess(QStringList arguments);
    ~OwaSimProcess();

    bool start(QString* error = nullptr);
    // Ends the simulator with SIGTERM and waits for it; true when it exited cleanly.
    bool stop();
    // Waits for the simulator to end by itself (idle time-out); true when it exited cleanly.
    bool waitForExit(int milliseconds);

    int port() const { return mPort; }
    int proxyPort() const { return mProxyPort; }
    int httpRedirectPort() const { return mHttpRedirectPort; }
    bool https() const { return mHttps; }
    QString origin() const;      // scheme://127.0.0.1:PORT
    QString mailboxUrl() const;  // the address a user would configure
    QString certFile() const;    // with --https: the certificate to trust
    QString dumpFile() const;    // where --dump writes on exit

    // GET /__owasim/state, parsed; an empty object when it cannot be read.
    QJsonObject state() const;
    // POST /__owasim/fault with "STEP:ACTION[:times=N]" lines.
    bool addFault(const QByteArray& spec) const;

    static QString binaryPath();

private:
    QByteArray admin(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                     long* status) const;

    QStringList mArguments;
    std::unique_ptr<QTemporaryDir> mDir;
    QProcess mProcess;
    int mPort = 0;
    int mProxyPort = -1;
    int mHttpRedirectPort = -1;
    bool mHttps = false;
    QString mMailboxUrl;
};

}  // namespace kptest
