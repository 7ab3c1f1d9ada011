/*
 * Runs the simulator binary as a child process, reads the ports and mailbox URL it prints on
 * stdout, and talks to its admin endpoints through libcurl. The constructor makes a temporary
 * directory for the dump file and, with --https, the certificate. mPort and mMailboxUrl are only
 * filled by start(), so origin(), mailboxUrl(), state() and addFault() need a successful start()
 * first. The destructor kills a child that is still running.
 */
#include "OwaSimProcess.h"

#include <curl/curl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <csignal>

namespace kptest {

namespace {

// libcurl write callback: appends each chunk to the QByteArray given as WRITEDATA. It returns the
// full byte count, because any smaller return makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
    return size * count;
}

}  // namespace

// mHttps only records whether --https was passed; start() uses it to add --cert-dir pointing at
// mDir.
OwaSimProcess::OwaSimProcess(QStringList arguments)
    : mArguments(std::move(arguments)), mDir(std::make_unique<QTemporaryDir>()) {
    mHttps = mArguments.contains("--https");
}

OwaSimProcess::~OwaSimProcess() {
    // kill() sends SIGKILL on Unix; the wait of up to 5 s lets the child be reaped before the
    // QProcess is destroyed.
    if (mProcess.state() != QProcess::NotRunning) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

// KP_BINARY_DIR wins when it is set and not empty. Otherwise the path is built from the test's own
// executable, found through the /proc/self/exe link.
QString OwaSimProcess::binaryPath() {
    const QByteArray dir = qgetenv("KP_BINARY_DIR");
    if (!dir.isEmpty()) return QString::fromLocal8Bit(dir) + "/bin/owasim";
    // Test executables live in <build>/tests/, programs in <build>/bin/.
    const QFileInfo self(QFile::symLinkTarget("/proc/self/exe"));
    return self.dir().filePath("../bin/owasim");
}

// Port 0 lets the simulator pick a free port, which it then reports on stdout. An --idle-timeout
// or --cert-dir the caller already gave is kept; the defaults are added only when missing.
bool OwaSimProcess::start(QString* error) {
    QStringList args = mArguments;
    args << "--port"
         << "0"
         << "--dump" << dumpFile();
    if (!args.contains("--idle-timeout"))
        args << "--idle-timeout"
             << "60";
    if (mHttps && !args.contains("--cert-dir")) args << "--cert-dir" << mDir->path();
    // Forwards stderr to the test's own stderr and keeps stdout readable, so the startup lines can
    // be parsed.
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mProcess.start(binaryPath(), args);
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!mProcess.waitForStarted(5000)) return fail("cannot start " + binaryPath());
    // One 10 s deadline covers the whole read, and each waitForReadyRead gets only the time still
    // left.
    QDeadlineTimer deadline(10000);
    QByteArray output;
    // Reads until a "mailbox " line has arrived and the output ends on a newline, so the last line
    // parsed is complete.
    while (!output.contains("mailbox ") || !output.endsWith('\n')) {
        if (deadline.hasExpired() || !mProcess.waitForReadyRead(int(deadline.remainingTime())))
            return fail("owasim printed no address: " + QString::fromUtf8(output));
        output += mProcess.readAllStandardOutput();
    }
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("listening ")) mPort = line.mid(line.lastIndexOf(':') + 1).toInt();
        if (line.startsWith("proxy ")) mProxyPort = line.mid(line.lastIndexOf(':') + 1).toInt();
        if (line.startsWith("http-redirect "))
            mHttpRedirectPort = line.mid(line.lastIndexOf(':') + 1).toInt();
        // mid(8) drops the eight characters of "mailbox ".
        if (line.startsWith("mailbox ")) mMailboxUrl = QString::fromUtf8(line.mid(8));
    }
    // Success depends only on a positive listening port; the error text includes everything the
    // simulator printed.
    return mPort > 0 ? true : fail("no port in: " + QString::fromUtf8(output));
}

// Returns false when nothing is running. Otherwise it sends SIGTERM to the child's pid and counts
// as success only a normal exit with code 0 within 10 s.
bool OwaSimProcess::stop() {
    if (mProcess.state() == QProcess::NotRunning) return false;
    ::kill(pid_t(mProcess.processId()), SIGTERM);
    return mProcess.waitForFinished(10000) && mProcess.exitStatus() == QProcess::NormalExit &&
           mProcess.exitCode() == 0;
}

// Uses the same clean-exit rule as stop() but sends no signal.
bool OwaSimProcess::waitForExit(int milliseconds) {
    return mProcess.waitForFinished(milliseconds) &&
           mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == 0;
}

QString OwaSimProcess::origin() const {
    // Always the loopback address; the scheme follows --https.
    return QString("%1://127.0.0.1:%2").arg(mHttps ? "https" : "http").arg(mPort);
}

QString OwaSimProcess::mailboxUrl() const { return mMailboxUrl; }

QString OwaSimProcess::certFile() const { return mDir->filePath("cert.pem"); }

QString OwaSimProcess::dumpFile() const { return mDir->filePath("owasim-dump.json"); }

// Makes one blocking libcurl request per call, with proxies turned off for every host so an
// environment proxy cannot catch loopback traffic. With https the test certificate is trusted but
// host-name checking is off. A null body sends none; a non-null one, even empty, is posted with
// its exact size. *status stays 0 when the transfer fails.
QByteArray OwaSimProcess::admin(const QByteArray& method, const QByteArray& path,
                                const QByteArray& body, long* status) const {
    CURL* curl = curl_easy_init();
    QByteArray answer;
    const QByteArray url = (origin() + path).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    const QByteArray ca = certFile().toLocal8Bit();
    if (mHttps) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    if (mHttps) curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!body.isNull()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    *status = 0;
    // The response code is read only after a completed transfer; otherwise the 0 set above
    // remains.
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    curl_easy_cleanup(curl);
    return answer;
}

QJsonObject OwaSimProcess::state() const {
    long status = 0;
    const QByteArray json = admin("GET", "/__owasim/state", QByteArray(), &status);
    // Any non-200 answer gives an empty object, so callers indexing it get empty arrays instead of
    // stale data.
    return status == 200 ? QJsonDocument::fromJson(json).object() : QJsonObject();
}

// True only on a 200. The spec is posted raw, so both the line form and the JSON form used in
// FaultTest reach the simulator unchanged.
bool OwaSimProcess::addFault(const QByteArray& spec) const {
    long status = 0;
    admin("POST", "/__owasim/fault", spec, &status);
    return status == 200;
}

}  // namespace kptest
