#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The second request path of the builder, for deleting a draft that must not stay on
// the server. It has its own connection and knows nothing of the build's HTTP client:
// neither its cancel event nor its open request can stop it, so the user-interface
// thread may use it while the worker is still sending. It shares the process-wide cookie
// jar (the sign-in cookies) and authenticates with the stored user name and password.
// Synchronous: Send returns when the server has answered.
class CXmlHttpRequest {
public:
    CXmlHttpRequest() = default;
    CXmlHttpRequest(const CXmlHttpRequest&) = delete;
    CXmlHttpRequest& operator=(const CXmlHttpRequest&) = delete;

    // False for an address that is not http or https.
    bool Open(const QString& verb, const QString& url, const QString& userName,
              const QString& password);
    // A header line of the next Send, as XMLHTTP's setRequestHeader.
    void SetRequestHeader(const QByteArray& name, const QByteArray& value);
    // Sends with `body` (none when null); true when an answer came back, whatever its
    // status.
    bool Send(const QByteArray& body = {});

    long status() const { return m_nStatus; }
    // The answer's body (at most kMaxResponseText bytes are kept).
    const QByteArray& responseText() const { return m_response; }
    static constexpr qsizetype kMaxResponseText = 1024 * 1024;

    // How long one request may take in all; the caller's thread waits that long at most.
    static constexpr long kTimeoutSeconds = 60;

private:
    QString m_sVerb;
    QByteArray m_url;
    QString m_sHost;
    bool m_bSecure = false;
    QByteArray m_userName;
    QByteArray m_password;
    bool m_bOpen = false;
    long m_nStatus = 0;
    QList<QByteArray> m_headers;
    QByteArray m_response;
};
