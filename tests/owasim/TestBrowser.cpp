/*
 * Drives the simulator over one libcurl easy handle, and adds helpers that build multipart bodies,
 * exchange raw bytes over a socket, filter the simulator's request log and percent-encode text.
 * request re-sets the method, headers, redirect, proxy and CA options on the shared handle before
 * each transfer, then detaches the header list and post data afterwards. The cookie engine stays
 * on for the handle's life, so cookies an answer sets go out with later requests and cookie() can
 * read them. Answer keeps raw headers and body gathered by one callback, and header() picks a
 * value from the last header block.
 */
#include "TestBrowser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>

namespace kptest {

namespace {

// Serves as both the body and the header callback. It appends each chunk to the QByteArray given
// as user data and reports the whole chunk consumed; returning less would make libcurl abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<QByteArray*>(out)->append(data, qsizetype(size * count));
    return size * count;
}

}  // namespace

QByteArray Answer::header(const QByteArray& name) const {
    // Only the last header block counts when redirects were followed.
    const int last = headers.lastIndexOf("HTTP/1.");
    const QByteArray block = headers.mid(last < 0 ? 0 : last);
    // Names match case-insensitively and the first match wins. For example, "location: /x\r"
    // yields "/x", since trimming also removes the CR left by splitting on LF. An absent header
    // yields an empty array.
    for (const QByteArray& line : block.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

TestBrowser::TestBrowser() : mCurl(curl_easy_init()) {
    // An empty file name turns on libcurl's in-memory cookie engine without reading any file.
    curl_easy_setopt(mCurl, CURLOPT_COOKIEFILE, "");
}

TestBrowser::~TestBrowser() { curl_easy_cleanup(mCurl); }

void TestBrowser::setCaFile(const QString& path) { mCaFile = path.toLocal8Bit(); }

void TestBrowser::setProxy(const QString& url, const QByteArray& userPassword) {
    mProxy = url.toUtf8();
    mProxyAuth = userPassword;
}

void TestBrowser::setBasicAuth(const QByteArray& user, const QByteArray& password) {
    mUser = user;
    mPassword = password;
}

Answer TestBrowser::get(const QString& url, bool follow) {
    return request("GET", url, QByteArray(), {}, follow);
}

Answer TestBrowser::post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                         bool follow, const QList<QByteArray>& headers) {
    QList<QByteArray> all = headers;
    // A null contentType adds no header. The header is put first, so any headers the caller passes
    // follow it.
    if (!contentType.isNull()) all.prepend("Content-Type: " + contentType);
    return request("POST", url, body, all, follow);
}

Answer TestBrowser::request(const QByteArray& method, const QString& url, const QByteArray& body,
                            const QList<QByteArray>& headers, bool follow) {
    Answer a;
    CURL* c = mCurl;
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // Resets the method to GET each time, so post data set by an earlier request does not keep the
    // handle posting.
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    if (method == "POST" || !body.isNull()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.isNull() ? "" : body.constData());
        // The explicit size sends the body byte for byte, including any NUL bytes, instead of
        // measuring it as a C string.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    // Methods other than GET and POST, such as PROPFIND, go out as a custom verb carrying any body
    // that was set.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST,
                     method == "GET" || method == "POST" ? nullptr : method.constData());
    // Setting a body switched the handle to POST, so a GET with a body forces the verb back to
    // GET.
    if (method == "GET" && !body.isNull()) curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
    // The empty Expect: header stops libcurl from adding Expect: 100-continue to larger posts.
    curl_slist* list = curl_slist_append(nullptr, "Expect:");
    for (const QByteArray& h : headers) list = curl_slist_append(list, h.constData());
    // A POST without a caller-given Content-Type gets an empty one, which removes the form type
    // libcurl would add by itself.
    if (method == "POST" && !headers.join().toLower().contains("content-type"))
        list = curl_slist_append(list, "Content-Type:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    // With 0, a followed 301, 302 or 303 turns a POST into a GET.
    curl_easy_setopt(c, CURLOPT_POSTREDIR, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &a.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &a.headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
    // "*" bypasses any proxy set in the environment. With a proxy configured, the empty list sends
    // every host through it.
    curl_easy_setopt(c, CURLOPT_NOPROXY, mProxy.isEmpty() ? "*" : "");
    curl_easy_setopt(c, CURLOPT_PROXY, mProxy.isEmpty() ? nullptr : mProxy.constData());
    curl_easy_setopt(c, CURLOPT_PROXYUSERPWD,
                     mProxyAuth.isEmpty() ? nullptr : mProxyAuth.constData());
    curl_easy_setopt(c, CURLOPT_CAINFO, mCaFile.isEmpty() ? nullptr : mCaFile.constData());
    if (!mUser.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(c, CURLOPT_USERNAME, mUser.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, mPassword.constData());
    }
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, mFresh ? 1L : 0L);
    a.result = curl_easy_perform(c);
    // status stays 0 when no answer arrived, for example on a refused connection.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &a.status);
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective) a.url = QString::fromUtf8(effective);
    // The handle still points at the list and the body; both are detached before the list is freed
    // so the next request cannot use them.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
    curl_slist_free_all(list);
    return a;
}

QByteArray TestBrowser::cookie(const QByteArray& name) const {
    curl_slist* cookies = nullptr;
    curl_easy_getinfo(mCurl, CURLINFO_COOKIELIST, &cookies);
    QByteArray value;
    for (curl_slist* c = cookies; c; c = c->next) {
        const QList<QByteArray> fields = QByteArray(c->data).split('\t');
        // Jar lines are in Netscape format, tab-separated, with the name in field 5 and the value
        // in field 6. When several cookies share a name (other domain or path), the last one
        // listed wins.
        if (fields.size() >= 7 && fields[5] == name) value = fields[6];
    }
    curl_slist_free_all(cookies);
    return value;
}

// Example: boundary B with one part ("H\r\n", "d") gives "--B\r\nH\r\n\r\nd\r\n--B--\r\n". The
// CRLF added after the headers forms the empty line that ends them.
QByteArray multipartBody(const QByteArray& boundary,
                         const QList<QPair<QByteArray, QByteArray>>& parts) {
    QByteArray body;
    for (const auto& [headers, data] : parts)
        body += "--" + boundary + "\r\n" + headers + "\r\n" + data + "\r\n";
    return body + "--" + boundary + "--\r\n";
}

QByteArray formPart(const QByteArray& name) {
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
}

QByteArray filePart(const QByteArray& field, const QByteArray& fileName, const QByteArray& type) {
    return "Content-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName +
           "\"\r\nContent-Type: " + type + "\r\n";
}

// The 5-second poll restarts before each read, so the loop ends after 5 seconds of silence, on the
// peer's close, or on an error. A failed connect returns an empty array.
QByteArray rawExchange(int port, const QByteArray& bytes, bool closeSending) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        ::send(fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
        if (closeSending) ::shutdown(fd, SHUT_WR);
        char buf[4096];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 5000) > 0) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, n);
        }
    }
    ::close(fd);
    return answer;
}

// Keeps the order of the state's requests array, so last() is the final matching entry. Entries
// without a target never match a non-empty fragment.
QList<QJsonObject> logEntries(const QJsonObject& state, const QString& targetPart) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : state["requests"].toArray())
        if (v.toObject()["target"].toString().contains(targetPart)) out.append(v.toObject());
    return out;
}

QByteArray urlEncode(const QByteArray& text) {
    // Percent-encodes every character outside the unreserved set, reading the text as UTF-8, so
    // '+' becomes %2B.
    return QUrl::toPercentEncoding(QString::fromUtf8(text));
}

}  // namespace kptest
