/*
 * Serves one accepted socket of the HTTP simulator. A keep-alive loop reads a request head into a
 * buffer kept across requests, parses and checks it, reads a body framed only by Content-Length,
 * and writes the handler's answer. A connection acts as an authenticating proxy door, a plain-HTTP
 * port that only redirects to HTTPS, or the origin itself, optionally over TLS. The handler names
 * each request's step, and the server's fault table may put a delay, status page, garbage, cut or
 * trickled answer, or TCP reset in place of the normal answer. Requests are logged with cookie
 * values, credentials and form passwords masked.
 */
#include "Connection.h"

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <optional>
#include <thread>

#include "HttpServer.h"

namespace owasim {

namespace {

// A buffer past this size without a blank line is refused with 431.
constexpr int kMaxHeadBytes = 64 * 1024;
// How long an idle connection waits for the first byte of a new request; every later read uses the
// server's body time-out.
constexpr int kKeepAliveMs = 60000;

// Request headers kept in the request log. Cookie and authorization values are secrets:
// only cookie names and the authorization scheme are recorded.
const QList<QByteArray> kLoggedHeaders = {
    "Host",  "Content-Type",      "Content-Length", "Referer", "User-Agent",
    "Depth", "Transfer-Encoding", "Expect",         "Accept",  "SOAPAction"};

// Header values are copied as sent. Cookies keep only their names, so "a=1; b=2" is logged as "a,
// b". Authorization keeps only its first word, so "Basic abc" becomes "Basic".
HeaderList selectedHeaders(const Request& r) {
    HeaderList out;
    for (const QByteArray& name : kLoggedHeaders)
        if (r.hasHeader(name)) out.append({name, r.header(name)});
    QList<QByteArray> cookieNames;
    for (const auto& h : r.headers)
        if (h.first.compare("Cookie", Qt::CaseInsensitive) == 0)
            for (const QByteArray& part : h.second.split(';')) {
                const QByteArray item = part.trimmed();
                cookieNames.append(item.left(item.indexOf('=')));
            }
    if (!cookieNames.isEmpty()) out.append({"Cookie", cookieNames.join(", ")});
    for (const QByteArray& name : {QByteArray("Authorization"), QByteArray("Proxy-Authorization")})
        if (r.hasHeader(name)) out.append({name, r.header(name).split(' ').value(0)});
    return out;
}

// The body as the request log keeps it: a sign-in form's password is a secret too.
QByteArray recordedBody(const Request& r) {
    if (r.contentTypeBase() != "application/x-www-form-urlencoded") return r.body;
    QList<QByteArray> pairs = r.body.split('&');
    for (QByteArray& pair : pairs) {
        const QByteArray name = pair.left(pair.indexOf('='));
        if (name == "password" || name == "passwd") pair = name + "=********";
    }
    return pairs.join('&');
}

// An HTTP token: non-empty, with no separator listed here and no byte outside visible ASCII.
bool isToken(const QByteArray& s) {
    if (s.isEmpty()) return false;
    for (char c : s)
        if (c <= ' ' || c >= 127 || QByteArray("()<>@,;:\\\"/[]?={}").contains(c)) return false;
    return true;
}

// Exact, case-sensitive match, so the caller must strip any port first.
bool isLoopbackName(const QByteArray& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

}  // namespace

// One accepted socket: reads requests, asks the handler, writes answers, plays faults.
class Connection {
public:
    // The mode sets at most one of the proxy and redirect flags; with neither set the connection
    // is the origin.
    Connection(HttpServer& server, int fd, ConnectionMode mode)
        : mServer(server),
          mFd(fd),
          mProxy(mode == ConnectionMode::Proxy),
          mSchemeRedirect(mode == ConnectionMode::SchemeRedirect) {}
    // Owns both the SSL object and the socket. reset() clears them so that they are not freed or
    // closed twice.
    ~Connection() {
        if (mSsl) SSL_free(mSsl);
        if (mFd >= 0) ::close(mFd);
    }

    // Only the origin starts TLS at once. A proxy connection starts it after CONNECT in
    // openTunnel, and the redirect port stays plain.
    void serve() {
        if (!mProxy && !mSchemeRedirect && mServer.mTls && !startTls()) return;
        while (serveOne()) {
        }
    }

private:
    // The handshake runs on the already accepted socket. A failure is logged without a request and
    // ends the connection.
    bool startTls() {
        mSsl = SSL_new(mServer.mTls);
        SSL_set_fd(mSsl, mFd);
        if (SSL_accept(mSsl) != 1) {
            // A client that refuses the certificate ends the handshake; nothing to answer.
            mServer.mState.log(
                {.time = QDateTime::currentDateTimeUtc(),
                 .method = "TLS",
                 .step = "tls",
                 .rejection = "TLS handshake failed (certificate refused or not TLS)"});
            return false;
        }
        return true;
    }

    // Reads up to max bytes into out; 0 on end of stream, -1 on time-out or error.
    int readSome(char* out, int max, int timeoutMs) {
        // Bytes already decrypted inside the SSL buffer would not wake poll, so the wait is
        // skipped when some are pending.
        if (!(mSsl && SSL_pending(mSsl) > 0)) {
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return -1;
        }
        if (mSsl) {
            const int n = SSL_read(mSsl, out, max);
            if (n > 0) return n;
            return SSL_get_error(mSsl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
        const ssize_t n = ::recv(mFd, out, max, 0);
        return n < 0 ? -1 : int(n);
    }

    // Appends one read to mPending. mEof is set only by a clean end of stream; a time-out or error
    // leaves it false.
    bool fill(int timeoutMs) {
        char buf[32768];
        const int n = readSome(buf, sizeof buf, timeoutMs);
        if (n <= 0) {
            mEof = n == 0;
            return false;
        }
        mPending.append(buf, n);
        // A long upload is activity too: the idle time-out must not stop it halfway.
        mServer.touch();
        return true;
    }

    // Writes in chunks of at most 1 MiB until done. MSG_NOSIGNAL turns a write to a closed peer
    // into an error return rather than a SIGPIPE.
    bool writeAll(const QByteArray& data) {
        qint64 done = 0;
        while (done < data.size()) {
            const int chunk = int(qMin<qint64>(data.size() - done, 1 << 20));
            const int n = mSsl ? SSL_write(mSsl, data.constData() + done, chunk)
                               : int(::send(mFd, data.constData() + done, chunk, MSG_NOSIGNAL));
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }

    // SO_LINGER with a zero time makes close send a TCP reset instead of a normal close. The SSL
    // object is freed without a TLS shutdown, so the client sees an abrupt end.
    void reset() {
        linger l{1, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        if (mSsl) {
            SSL_free(mSsl);
            mSsl = nullptr;
        }
        ::close(mFd);
        mFd = -1;
    }

    // The body is recorded only when the state asks for bodies, and then with form passwords
    // masked.
    void log(const Request& r, int status, const QByteArray& rejection, const QByteArray& step,
             const QByteArray& fault = {}, const HeaderList& fields = {}) {
        mServer.mState.log(
            {.time = QDateTime::currentDateTimeUtc(),
             .method = r.method,
             .target = r.target,
             .step = step,
             .status = status,
             .headers = selectedHeaders(r),
             .bodySize = r.body.size(),
             .rejection = rejection,
             .fault = fault,
             .fields = fields,
             .body = mServer.mState.recordsBodies() ? recordedBody(r) : QByteArray()});
    }

    // Builds only the head. Content-Length always gives the full body size, including for HEAD
    // answers, which send no body, and for truncated ones.
    QByteArray serialize(const Response& resp, bool close) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " " +
                         reasonPhrase(resp.status) + "\r\n";
        out +=
            "Date: " +
            QDateTime::currentDateTimeUtc().toString("ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1() +
            "\r\n";
        out += "Server: Microsoft-IIS/7.5\r\n";
        for (const auto& h : resp.headers) out += h.first + ": " + h.second + "\r\n";
        out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
        out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        return out;
    }

    // Answers a request that could not be read properly and closes.
    bool refuse(Request& r, int status, const QByteArray& reason, const QByteArray& step) {
        Response resp = Response::reject(status, reason);
        log(r, status, reason, step);
        writeAll(serialize(resp, true) + resp.body);
        return false;
    }

    // The head ends with the last header's CRLF, so splitting on LF leaves a trailing empty
    // element, which is dropped. Each remaining line must end in CR. Example: "GET /owa/
    // HTTP/1.1\r" splits into method, target and version.
    bool parseHead(const QByteArray& head, Request& r, int* status, QByteArray* reason) {
        QList<QByteArray> lines = head.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].endsWith('\r')) {
                *status = 400;
                *reason = "request head line not ended by CRLF";
                return false;
            }
        const QList<QByteArray> parts = lines[0].chopped(1).split(' ');
        if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()) {
            *status = 400;
            *reason = mRequests > 0 ? "bytes after the previous request's announced "
                                      "Content-Length do not start a request: " +
                                          lines[0].left(60)
                                    : "malformed request line: " + lines[0].left(60);
            return false;
        }
        r.method = parts[0];
        r.target = parts[1];
        r.version = parts[2];
        if (r.version != "HTTP/1.1" && r.version != "HTTP/1.0") {
            *status = 505;
            *reason = "unsupported HTTP version " + r.version;
            return false;
        }
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].chopped(1);
            if (line.isEmpty()) continue;
            const int colon = line.indexOf(':');
            // A line starting with a space or tab is an obsolete folded continuation and is
            // refused like any other malformed line.
            if (line.startsWith(' ') || line.startsWith('\t') || colon <= 0 ||
                !isToken(line.left(colon))) {
                *status = 400;
                *reason = "malformed header line: " + line.left(60);
                return false;
            }
            r.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        return true;
    }

    // Splits the target into path and query; absolute-form targets must name the origin.
    bool splitTarget(Request& r, QByteArray* reason) {
        QByteArray target = r.target;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const bool https = target.startsWith("https://");
            const int hostStart = https ? 8 : 7;
            int slash = target.indexOf('/', hostStart);
            if (slash < 0) slash = target.size();
            const QByteArray authority = target.mid(hostStart, slash - hostStart).toLower();
            const int colon = authority.lastIndexOf(':');
            const QByteArray host =
                colon > 0 && !authority.endsWith(']') ? authority.left(colon) : authority;
            const int port = colon > 0 ? authority.mid(colon + 1).toInt() : (https ? 443 : 80);
            if (!isLoopbackName(host) || port != mServer.mOriginPort ||
                https != (mServer.mTls != nullptr)) {
                *reason = "request for another server: " + target.left(80);
                return false;
            }
            target = target.mid(slash);
            if (target.isEmpty()) target = "/";
        }
        if (!target.startsWith('/')) {
            *reason = "request target is not a path: " + target.left(80);
            return false;
        }
        const int q = target.indexOf('?');
        // The path is percent-decoded, while the query is kept raw.
        r.path = percentDecode(q >= 0 ? target.left(q) : target, false);
        r.query = q >= 0 ? target.mid(q + 1) : QByteArray();
        return true;
    }

    bool checkProxyAuth(const Request& r) {
        const QByteArray auth = r.header("Proxy-Authorization");
        if (!auth.startsWith("Basic ")) return false;
        const QByteArray pair = QByteArray::fromBase64(auth.mid(6).trimmed());
        // Compares the decoded "user:password" exactly with the configured proxy credentials.
        return pair == mServer.mProxy.user + ":" + mServer.mProxy.password;
    }

    bool answerProxyChallenge(Request& r) {
        Response resp = Response::reject(407, "proxy credentials missing or wrong");
        resp.setHeader("Proxy-Authenticate", "Basic realm=\"owasim proxy\"");
        log(r, 407, resp.rejection, "proxy");
        // The connection stays open, so the client can retry with credentials on the same socket.
        return writeAll(serialize(resp, false) + resp.body);
    }

    // One request and its answer; false when the connection is to end. The steps that may
    // end it early return an optional: empty to go on, else what serveOne returns.
    bool serveOne() {
        QByteArray head;
        // A set optional means the connection ended or the head was refused.
        if (const auto done = readHead(head)) return *done;
        mServer.touch();

        Request r;
        r.tls = mSsl != nullptr;
        r.localPort = mServer.mOriginPort;
        int status = 400;
        QByteArray reason;
        if (!parseHead(head, r, &status, &reason)) {
            // If parsing failed before the target was set, the log still shows the first line, cut
            // to 80 bytes.
            if (r.target.isEmpty()) r.target = head.left(head.indexOf('\r')).left(80);
            return refuse(r, status, reason, "http");
        }
        // Counts parsed heads; parseHead uses the count to word its error for later requests.
        ++mRequests;

        if (mProxy)
            if (const auto done = atProxyDoor(r)) return *done;
        if (!splitTarget(r, &reason)) return refuse(r, 400, reason, "http");
        if (r.version == "HTTP/1.1" && !r.hasHeader("Host"))
            return refuse(r, 400, "HTTP/1.1 request without Host header", "http");
        if (!isLoopbackName(r.hostName()))
            return refuse(r, 400, "Bad Request - Invalid Hostname: " + r.hostName(), "http");
        if (mSchemeRedirect) return atRedirectDoor(r);

        QByteArray step = mServer.mHandler.stepOf(r);
        const bool admin = step == "admin";
        // Admin requests never get faults. A reset with no byte count strikes before any of the
        // body is read.
        std::optional<Fault> fault = admin ? std::nullopt : mServer.mFaults.take(step);
        if (fault && fault->action == Fault::Action::Reset && fault->afterBytes < 0)
            return resetAfterLogging(r, step, *fault);

        if (const auto done = readFramedBody(r, step, fault)) return *done;
        // Some steps are told apart only by their body (OWA 2003 posts "Cmd=send" and
        // "Cmd=checknames" to the same address); their faults strike once it was read.
        if (!admin && !fault) {
            const QByteArray refined = mServer.mHandler.stepOf(r);
            if (refined != step) {
                step = refined;
                fault = mServer.mFaults.take(step);
                if (fault && fault->action == Fault::Action::Reset)
                    return resetAfterLogging(r, step, *fault);
            }
        }
        return answer(r, step, admin, fault);
    }

    // Reads up to the blank line that ends a request head. Empty when `head` holds one;
    // else what serveOne returns (the connection ended, or the head was refused).
    std::optional<bool> readHead(QByteArray& head) {
        // Waits the keep-alive time only for the first byte of a new request; once bytes have
        // arrived, the body time-out applies. A head ended by a bare LF blank line is refused.
        int headEnd;
        bool first = true;
        while ((headEnd = mPending.indexOf("\r\n\r\n")) < 0) {
            if (mPending.contains("\n\n")) {
                Request r;
                r.target = mPending.left(mPending.indexOf('\n')).left(80);
                return refuse(r, 400, "request head line not ended by CRLF", "http");
            }
            if (mPending.size() > kMaxHeadBytes) {
                Request r;
                return refuse(r, 431, "request head larger than 64 KiB", "http");
            }
            if (!fill(first && mPending.isEmpty() ? kKeepAliveMs : mServer.mBodyTimeoutMs)) {
                // A connection that ends partway through a head is logged unless only whitespace
                // was left over.
                if (!mPending.trimmed().isEmpty())
                    mServer.mState.log({.time = QDateTime::currentDateTimeUtc(),
                                        .target = mPending.left(60),
                                        .step = "http",
                                        .bodySize = mPending.size(),
                                        .rejection = "connection ended inside a request head"});
                return false;
            }
            first = false;
        }
        // The head keeps the last header line's CRLF, and the blank line that follows is removed
        // from the buffer.
        head = mPending.left(headEnd + 2);
        mPending.remove(0, headEnd + 4);
        return std::nullopt;
    }

    // The proxy's door: a request without the proxy's credentials gets the challenge, and
    // CONNECT opens a tunnel. Empty when the request goes on to the simulator.
    std::optional<bool> atProxyDoor(Request& r) {
        // The refused request's body is drained and the rest of the buffer cleared, so the next
        // request starts at a fresh byte. The connection ends if the stream has already closed.
        if (!checkProxyAuth(r)) {
            // The body of a refused request is read and dropped, as a proxy does.
            bool ok = true;
            const qint64 length = r.header("Content-Length").toLongLong(&ok);
            if (ok && length > 0) readBody(length);
            mPending.clear();
            return answerProxyChallenge(r) && !mEof;
        }
        if (r.method == "CONNECT") return openTunnel(r);
        return std::nullopt;
    }

    // The plain-HTTP port of an HTTPS server only sends the browser over.
    bool atRedirectDoor(Request& r) {
        readBody(r.header("Content-Length").toLongLong());
        r.body = mBody;
        Response resp = Response::redirect("https://" + r.hostName() + ":" +
                                           QByteArray::number(mServer.mOriginPort) + r.target);
        log(r, resp.status, {}, "redirect");
        return writeAll(serialize(resp, false) + resp.body);
    }

    bool resetAfterLogging(const Request& r, const QByteArray& step, const Fault& fault) {
        // Status 0 in the log marks a request that got no answer.
        log(r, 0, {}, step, fault.describe());
        reset();
        return false;
    }

    // The body, framed by Content-Length only, into r.body. Empty when it was read whole;
    // else what serveOne returns (refused, or reset halfway by a fault).
    std::optional<bool> readFramedBody(Request& r, const QByteArray& step,
                                       const std::optional<Fault>& fault) {
        // Chunked or any other transfer coding is refused with 411. Repeated Content-Length
        // headers must all agree, so 10 and 10 pass but 10 and 11 give 400. POST, PUT and PROPFIND
        // need a length, and other methods default to an empty body.
        if (r.hasHeader("Transfer-Encoding"))
            return refuse(r, 411,
                          "Transfer-Encoding " + r.header("Transfer-Encoding") +
                              " refused: the body length must be announced",
                          step);
        qint64 length = 0;
        if (r.hasHeader("Content-Length")) {
            bool ok = true;
            const QByteArray text = r.header("Content-Length");
            length = text.toLongLong(&ok);
            for (const auto& h : r.headers)
                if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0 && h.second != text)
                    ok = false;
            if (!ok || length < 0) return refuse(r, 400, "bad Content-Length " + text, step);
        } else if (r.method == "POST" || r.method == "PUT" || r.method == "PROPFIND") {
            return refuse(r, 411, r.method + " without Content-Length", step);
        }
        if (length > mServer.mMaxBodyBytes)
            return refuse(
                r, 413, "body of " + QByteArray::number(length) + " bytes exceeds the limit", step);
        // 100 Continue is sent only for an announced non-empty body.
        if (r.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 && length > 0)
            writeAll("HTTP/1.1 100 Continue\r\n\r\n");

        // Example: length 5000 with afterBytes 1000 reads 1000 bytes, then resets. A short read is
        // ignored, since the reset follows anyway.
        if (fault && fault->action == Fault::Action::Reset) {
            readBody(qMin(length, fault->afterBytes));
            r.body = mBody;
            return resetAfterLogging(r, step, *fault);
        }
        if (!readBody(length)) {
            r.body = mBody;
            return refuse(r, 400,
                          "body shorter than its Content-Length (got " +
                              QByteArray::number(mBody.size()) + " of " +
                              QByteArray::number(length) + " bytes)",
                          step);
        }
        // mBody is cleared once copied, so it never carries over to the next request.
        r.body = mBody;
        mBody.clear();
        return std::nullopt;
    }

    // The handler's answer, or the one a fault puts in its place, written as the fault
    // says (whole, cut short, one byte at a time).
    bool answer(Request& r, const QByteArray& step, bool admin, const std::optional<Fault>& fault) {
        // A delay sleeps on this connection's thread before the normal answer.
        if (fault && fault->action == Fault::Action::Delay)
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        // Garbage sends bytes with no status line and ends the connection.
        if (fault && fault->action == Fault::Action::Garbage) {
            log(r, 0, {}, step, fault->describe());
            writeAll("owasim: this answer has no status line\r\n\x01\x02\x03 garbage\r\n\r\n");
            return false;
        }
        Response resp;
        // A Status fault builds its own page, and the handler is not called.
        if (fault && fault->action == Fault::Action::Status) {
            resp = Response::html("<html><body><h1>" + QByteArray::number(fault->status) + " " +
                                      reasonPhrase(fault->status) + "</h1></body></html>\r\n",
                                  fault->status);
        } else {
            resp = mServer.mHandler.handle(r);
        }
        // Closes for an answer that asks for it, HTTP/1.0, a client "Connection: close", or
        // Truncate, because a cut body leaves the stream unusable.
        const bool close = resp.closeConnection || r.version == "HTTP/1.0" ||
                           r.header("Connection").compare("close", Qt::CaseInsensitive) == 0 ||
                           (fault && fault->action == Fault::Action::Truncate);
        // Admin requests are answered but not logged.
        if (!admin)
            log(r, resp.status, resp.rejection, step, fault ? fault->describe() : QByteArray(),
                resp.logFields);
        QByteArray wire = serialize(resp, close);
        if (r.method == "HEAD") {
            // no body
        } else if (fault && fault->action == Fault::Action::Truncate) {
            // Example: a 1000-byte body sends 500 bytes while Content-Length still says 1000.
            wire += resp.body.left(resp.body.size() / 2);
        } else {
            wire += resp.body;
        }
        if (fault && fault->action == Fault::Action::Trickle) {
            // The whole answer, one byte at a time: every byte arrives before the
            // client's stall check would strike.
            for (const char byte : wire) {
                // The pause applies before every byte, so a 200-byte answer with delayMs 50 takes
                // about 10 seconds.
                std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
                if (!writeAll(QByteArray(1, byte))) return false;
            }
            if (close && mFd >= 0) ::shutdown(mFd, SHUT_WR);
            return !close;
        }
        if (!writeAll(wire) || close) {
            // SHUT_WR sends the end of stream while the socket stays open until the destructor
            // closes it.
            if (mFd >= 0) ::shutdown(mFd, SHUT_WR);
            return false;
        }
        return true;
    }

    // Reads want bytes of body into mBody; false when the stream ended or stalled first.
    bool readBody(qint64 want) {
        // Bytes already buffered, such as a pipelined body, are used first; any bytes past want
        // stay in mPending for the next request. A want of 0 returns true with an empty body.
        mBody.clear();
        const qint64 take = qMin<qint64>(want, mPending.size());
        mBody = mPending.left(take);
        mPending.remove(0, take);
        while (mBody.size() < want) {
            if (!fill(mServer.mBodyTimeoutMs)) return false;
            const qint64 more = qMin<qint64>(want - mBody.size(), mPending.size());
            mBody += mPending.left(more);
            mPending.remove(0, more);
        }
        return true;
    }

    // The target is authority form, e.g. "localhost:8443"; a target without a port gets port 0 and
    // is refused.
    bool openTunnel(Request& r) {
        const QByteArray authority = r.target.toLower();
        const int colon = authority.lastIndexOf(':');
        const QByteArray host = colon > 0 ? authority.left(colon) : authority;
        const int port = colon > 0 ? authority.mid(colon + 1).toInt() : 0;
        if (!isLoopbackName(host) || port != mServer.mOriginPort) {
            Response resp = Response::reject(403, "the proxy only reaches the simulator itself");
            log(r, 403, resp.rejection, "proxy");
            writeAll(serialize(resp, true) + resp.body);
            return false;
        }
        log(r, 200, {}, "proxy");
        if (!writeAll("HTTP/1.1 200 Connection established\r\n\r\n")) return false;
        // After the tunnel opens, later requests on this socket go straight to the simulator, and
        // over TLS when the server uses it.
        mProxy = false;
        if (mServer.mTls && !startTls()) return false;
        return true;
    }

    HttpServer& mServer;
    int mFd;
    bool mProxy;
    bool mSchemeRedirect;
    SSL* mSsl = nullptr;
    // Bytes read but not yet used; they carry over between requests on a keep-alive connection.
    QByteArray mPending;
    QByteArray mBody;
    bool mEof = false;
    // Number of request heads parsed so far on this connection.
    int mRequests = 0;
};

// Serves the socket to the end on the calling thread. The Connection's destructor then closes the
// socket and frees any SSL object.
void serveConnection(HttpServer& server, int fd, ConnectionMode mode) {
    Connection c(server, fd, mode);
    c.serve();
}

}  // namespace owasim
