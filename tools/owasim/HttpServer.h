#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>

#include "Faults.h"
#include "HttpMessage.h"
#include "State.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace owasim {

class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Name of the mail-build step a request belongs to, judged from its head alone, so a
    // fault can strike before the body is read.
    virtual QByteArray stepOf(const Request& request) const = 0;
    virtual Response handle(Request& request) = 0;
};

struct ProxySettings {
    QByteArray user, password;
};

// The listeners; each accepted socket is served by serveConnection (Connection.h) on a
// thread of its own. Written on plain sockets (with OpenSSL for HTTPS) rather
// than a server library, because the faults need what such a library hides: resetting a
// connection halfway through an upload, answering without any status line, cutting an
// answer short, and seeing a body whose length does not match its Content-Length.
class HttpServer {
public:
    HttpServer(RequestHandler& handler, State& state, FaultTable& faults, SSL_CTX* tls);
    ~HttpServer();

    // Binds the origin listener; returns the port or -1.
    int listen(const QByteArray& address, int port, QString* error);
    // Binds the authenticating HTTP proxy, which only reaches the origin listener.
    int listenProxy(const QByteArray& address, int port, const ProxySettings& proxy,
                    QString* error);
    // Binds a plain-HTTP listener that redirects every request to the HTTPS origin.
    int listenSchemeRedirect(const QByteArray& address, int port, QString* error);
    void setBodyTimeoutMs(int ms) { mBodyTimeoutMs = ms; }
    void setMaxBodyBytes(qint64 bytes) { mMaxBodyBytes = bytes; }

    // Accepts until stop() or until idleSeconds pass without a request (0: never).
    void run(int idleSeconds);
    void stop() { mStop = true; }
    void closeListeners();

    int originPort() const { return mOriginPort; }

private:
    friend class Connection;
    void touch();

    RequestHandler& mHandler;
    State& mState;
    FaultTable& mFaults;
    SSL_CTX* mTls;
    int mOriginFd = -1, mProxyFd = -1, mRedirectFd = -1;
    int mOriginPort = 0;
    ProxySettings mProxy;
    int mBodyTimeoutMs = 10000;
    qint64 mMaxBodyBytes = 64LL * 1024 * 1024;
    std::atomic<bool> mStop{false};
    std::atomic<std::chrono::steady_clock::rep> mLastActivity{0};
};

}  // namespace owasim
