#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace kptest {

struct Answer {
    CURLcode result = CURLE_OK;
    long status = 0;
    QByteArray headers;  // raw header block(s)
    QByteArray body;
    QString url;                                      // effective URL after redirects
    QByteArray header(const QByteArray& name) const;  // of the last answer
};

// A scripted browser over libcurl with a cookie jar, speaking to the simulator the way
// the client does (no automatic Expect, Content-Length announced, bodies as given).
class TestBrowser {
public:
    TestBrowser();
    ~TestBrowser();
    TestBrowser(const TestBrowser&) = delete;
    TestBrowser& operator=(const TestBrowser&) = delete;

    Answer get(const QString& url, bool follow = true);
    Answer post(const QString& url, const QByteArray& body, const QByteArray& contentType,
                bool follow = false, const QList<QByteArray>& headers = {});
    Answer request(const QByteArray& method, const QString& url, const QByteArray& body,
                   const QList<QByteArray>& headers, bool follow);

    QByteArray cookie(const QByteArray& name) const;
    void setCaFile(const QString& path);
    void setProxy(const QString& url, const QByteArray& userPassword);
    void setBasicAuth(const QByteArray& user, const QByteArray& password);
    // libcurl silently repeats a request whose reused connection died before any answer;
    // a test that wants to see a reset asks for a fresh connection per request.
    void setFreshConnections(bool fresh) { mFresh = fresh; }

private:
    CURL* mCurl;
    QByteArray mCaFile, mProxy, mProxyAuth, mUser, mPassword;
    bool mFresh = false;
};

// The body framing the client writes: every part "--B CRLF headers CRLF data CRLF", then
// "--B--" CRLF. Each part is (header lines ending in CRLF, data).
QByteArray multipartBody(const QByteArray& boundary,
                         const QList<QPair<QByteArray, QByteArray>>& parts);
QByteArray formPart(const QByteArray& name);
QByteArray filePart(const QByteArray& field, const QByteArray& fileName, const QByteArray& type);

// Writes bytes to 127.0.0.1:port on a plain socket, optionally closes the sending side,
// and returns all that comes back before the server closes (or 5 seconds pass).
QByteArray rawExchange(int port, const QByteArray& bytes, bool closeSending);

// The request-log entries of a state dump whose target contains the text.
QList<QJsonObject> logEntries(const QJsonObject& state, const QString& targetPart);

QByteArray urlEncode(const QByteArray& text);

}  // namespace kptest
