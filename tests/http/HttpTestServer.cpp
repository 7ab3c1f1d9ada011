/*
 * Provides loopback test servers and small helpers for the HTTP client tests. The cpp-httplib
 * server binds a free port in Start, listens on a thread of its own and is stopped and joined by
 * its destructor. The raw socket server binds in its constructor and hands each accepted
 * connection, one at a time, to a callback on one background thread. Static helpers read a request
 * head and Content-Length body, drain a socket or write bytes in full. A mutex-guarded recorder
 * keeps progress posts and can fire one cancel callback, and free functions make pattern files,
 * read the log and find a free port.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QStringDecoder>

CTestHttpServer::CTestHttpServer() : m_server(std::make_unique<httplib::Server>()) {}

CTestHttpServer::CTestHttpServer(const QString& certificateFile, const QString& keyFile)
    : m_server(std::make_unique<httplib::SSLServer>(certificateFile.toUtf8().constData(),
                                                    keyFile.toUtf8().constData())),
      m_secure(true) {}

void CTestHttpServer::Start() {
    // Kept-alive connections would hold the server's stop for the default five seconds.
    m_server->set_keep_alive_timeout(1);
    // bind_to_any_port picks a free loopback port and returns it; it is stored before the thread
    // starts, so Url() and port() are valid as soon as Start returns, and are 0 before that.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // The thread uses this, so the object must outlive it; the destructor's join ensures that.
    // Start then polls is_running in 1 ms steps, so a test's first request cannot reach the port
    // before listening has begun.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

CTestHttpServer::~CTestHttpServer() {
    // stop() makes listen_after_bind return so the join can finish; when Start was never called
    // the thread is not joinable and only stop runs.
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

QString CTestHttpServer::Url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_secure ? QLatin1String("https") : QLatin1String("http"))
        .arg(m_port)
        .arg(path);
}

// The name is compared trimmed and lower-cased against the text before each line's first colon, so
// any casing matches; trimming the value also drops the \r left by splitting on \n. A line without
// a colon, such as the request line, or with a colon at its start never matches. Example:
// "content-length:  52\r" asked for as "Content-Length" gives "52".
QByteArray CWireRequest::Header(const QByteArray& name) const {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The zero-initialised address leaves port 0, so the kernel picks a free port, which getsockname
// reads back.
CRawServer::CRawServer(Handler handler) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // poll waits at most 50 ms, so the loop sees m_stop within that time while idle. The handler
    // runs on this thread and the socket is closed after it returns, so a handler must not close
    // it and one slow handler delays every later connection.
    m_thread = std::thread([this, handler] {
        while (!m_stop) {
            pollfd wait{m_listener, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            const int socket = ::accept(m_listener, nullptr, nullptr);
            if (socket < 0) continue;
            handler(socket);
            ::close(socket);
        }
    });
}

CRawServer::~CRawServer() {
    // The loop ends only after a running handler returns, so a handler blocked in recv keeps the
    // destructor waiting until its peer closes.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

QString CRawServer::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

bool CRawServer::ReadRequest(int socket, CWireRequest& request) {
    // Resetting first means a false return never leaves parts of an earlier request behind.
    request = CWireRequest{};
    QByteArray data;
    char buffer[65536];
    qsizetype headEnd = -1;
    // Bytes after the blank line that arrive with the head already belong to the body. A close or
    // error before the head is complete returns false.
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        data.append(buffer, got);
    }
    request.head = data.left(headEnd + 4);
    request.body = data.mid(headEnd + 4);
    // A missing or non-numeric Content-Length gives 0, so only bytes that arrived with the head
    // count as body; reading stops once at least that many body bytes are held.
    const qint64 length = request.Header("Content-Length").toLongLong();
    while (request.body.size() < length) {
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        request.body.append(buffer, got);
    }
    return true;
}

// Returns only when the peer closes or recv fails, so a handler using it ends only after the
// client drops the connection.
QByteArray CRawServer::ReadAll(int socket) {
    QByteArray data;
    char buffer[65536];
    ssize_t got;
    while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) data.append(buffer, got);
    return data;
}

// send may write fewer bytes than asked, hence the loop; MSG_NOSIGNAL makes a write to a closed
// peer fail instead of raising SIGPIPE, and any failure drops the rest without a report.
void CRawServer::Send(int socket, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done =
            ::send(socket, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done <= 0) return;
        sent += done;
    }
}

// Each matching post counts down the occurrence: after CancelOn(13, 1, f), the first post with
// code 13 runs f. The callback is copied out under the lock and called after releasing it, so a
// callback that posts again or calls posts() does not block on the non-recursive mutex.
void CProgressRecorder::PostProgress(int code, std::int64_t param, const QString&) {
    std::function<void()> cancel;
    {
        std::lock_guard lock(m_mutex);
        m_posts.push_back({code, param});
        if (code == m_cancelCode && --m_cancelOccurrence == 0) cancel = m_cancel;
    }
    if (cancel) cancel();
}

// Returns a copy taken under the lock, so the caller can compare it while another thread keeps
// posting.
std::vector<CProgressRecorder::Post> CProgressRecorder::posts() const {
    std::lock_guard lock(m_mutex);
    return m_posts;
}

// Replaces any earlier trigger; before the first call m_cancel is empty, so no post runs anything.
void CProgressRecorder::CancelOn(int code, int occurrence, std::function<void()> cancel) {
    std::lock_guard lock(m_mutex);
    m_cancelCode = code;
    m_cancelOccurrence = occurrence;
    m_cancel = std::move(cancel);
}

// Every byte is an uppercase letter, (i*7 + i/251) mod 26 from 'A'; the i/251 term shifts the
// sequence every 251 bytes, so it is not a plain 26-byte cycle. For example i=0 gives 'A', i=1
// gives 'H' and i=251 gives 1758 mod 26 = 16, 'Q'.
QByteArray PatternBytes(qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = char('A' + (i * 7 + i / 251) % 26);
    return bytes;
}

// The shared atomic counter gives each call its own file name, so several uploads in one test
// never share a file. Returns -1 when the file cannot be created, otherwise a new read-only
// descriptor positioned at the start.
int OpenTempFileWith(const QString& folder, const QByteArray& content) {
    static std::atomic<int> counter{0};
    const QString path = QStringLiteral("%1/upload-%2.bin").arg(folder).arg(counter++);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return -1;
    file.write(content);
    file.close();
    return ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
}

// The folder is joined without a separator, so it must end with one; the bytes are decoded as
// UTF-16LE, and a missing file gives an empty string.
QString ReadLogText(const QString& userDataFolder) {
    QFile file(userDataFolder + QStringLiteral("MCLog.tmp"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    return decoder(file.readAll());
}

// The probe socket is bound to port 0, its port read back and the socket closed, so nothing
// listens there when the function returns; the port is free only at that moment.
int UnusedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}
