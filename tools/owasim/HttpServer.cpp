/*
 * Binds up to three listening sockets (origin, proxy and plain-HTTP redirect) and runs one accept
 * loop over them. Each listen call fills one descriptor. run polls all three, and the array index
 * of a ready socket decides its ConnectionMode, so the poll array order must match the
 * index-to-mode mapping. Each accepted socket goes to serveConnection on a detached thread that
 * holds this, so the server must outlive every connection it starts. touch records the last accept
 * as a steady-clock count, which run reads back for the idle timeout.
 */
#include "HttpServer.h"

#include "Connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace owasim {

namespace {

int bindSocket(const QByteArray& address, int port, QString* error, int* boundPort) {
    const bool v6 = address.contains(':');
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = "socket() failed";
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.constData(), &a->sin6_addr);
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        ::inet_pton(AF_INET, address.constData(), &a->sin_addr);
        len = sizeof *a;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(fd, 64) != 0) {
        *error = QString("cannot listen on %1 port %2").arg(QString::fromLatin1(address)).arg(port);
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    *boundPort = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                          : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // boundPort holds the port read back with getsockname, so asking for port 0 reports the free
    // port the kernel picked rather than 0.
    return fd;
}

}  // namespace

HttpServer::HttpServer(RequestHandler& handler, State& state, FaultTable& faults, SSL_CTX* tls)
    : mHandler(handler), mState(state), mFaults(faults), mTls(tls) {
    // Starting the idle clock here means an idle timeout counts from construction, even if no
    // connection ever arrives.
    touch();
}

HttpServer::~HttpServer() { closeListeners(); }

void HttpServer::closeListeners() {
    // Each descriptor is reset to -1 after closing, so a second call, e.g. the destructor after an
    // explicit closeListeners, closes nothing twice.
    for (int* fd : {&mOriginFd, &mProxyFd, &mRedirectFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

int HttpServer::listen(const QByteArray& address, int port, QString* error) {
    mOriginFd = bindSocket(address, port, error, &mOriginPort);
    return mOriginFd < 0 ? -1 : mOriginPort;
}

int HttpServer::listenSchemeRedirect(const QByteArray& address, int port, QString* error) {
    int bound = 0;
    mRedirectFd = bindSocket(address, port, error, &bound);
    return mRedirectFd < 0 ? -1 : bound;
}

int HttpServer::listenProxy(const QByteArray& address, int port, const ProxySettings& proxy,
                            QString* error) {
    mProxy = proxy;
    int bound = 0;
    mProxyFd = bindSocket(address, port, error, &bound);
    return mProxyFd < 0 ? -1 : bound;
}

void HttpServer::touch() {
    mLastActivity = std::chrono::steady_clock::now().time_since_epoch().count();
}

void HttpServer::run(int idleSeconds) {
    while (!mStop) {
        // Listeners that were never bound stay -1, and poll ignores negative descriptors, so those
        // slots never report ready.
        pollfd fds[3] = {{mOriginFd, POLLIN, 0}, {mProxyFd, POLLIN, 0}, {mRedirectFd, POLLIN, 0}};
        const int count = 3;
        // The 200 ms timeout bounds how long stop() and the idle limit take to be noticed when no
        // connection arrives.
        const int n = ::poll(fds, count, 200);
        // The idle check runs before ready sockets are accepted, so once the limit has passed the
        // loop ends even if a connection is waiting.
        if (idleSeconds > 0) {
            const auto last = std::chrono::steady_clock::time_point(
                std::chrono::steady_clock::duration(mLastActivity.load()));
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(idleSeconds)) break;
        }
        if (n <= 0) continue;
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            touch();
            // Slot 0 is the origin listener, 1 the proxy and 2 the scheme redirect, matching the
            // order of the fds array above.
            const ConnectionMode mode = i == 0   ? ConnectionMode::Origin
                                        : i == 1 ? ConnectionMode::Proxy
                                                 : ConnectionMode::SchemeRedirect;
            std::thread([this, fd, mode] { serveConnection(*this, fd, mode); }).detach();
        }
    }
}

}  // namespace owasim
