// The answer side of CHttpClient: reading the answer back, the password prompt, and the
// callbacks through which libcurl hands over headers and body.
#include <QRegularExpression>
#include <QUrl>
#include <span>

#include "common/Log.h"
#include "common/UserInterfacePort.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpErrors.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpTexts.h"
#include "net/http/HttpUrl.h"
#include "net/http/TypedCredentials.h"
#include "platform/SystemError.h"

namespace {

// Response bodies are handed back in pieces of this size, as WinINet read them.
constexpr qsizetype kReadPieceSize = 4096;
constexpr char kCrlf[] = "\r\n";

// The realm of the first challenge in `headers` for the header `name`.
QString ChallengeRealm(const QString& headers, const QString& name) {
    const QRegularExpression pattern(
        QStringLiteral("^%1:[^\\r\\n]*realm=\"([^\"]*)\"").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const auto match = pattern.match(headers);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

int CHttpClient::GetResponse(quint32& statusCode, QString& headers, QString& body, bool readBody) {
    headers.clear();
    body.clear();
    statusCode = 0;

    long status = 0;
    if (m_response.bOpen) curl_easy_getinfo(m_pSession, CURLINFO_RESPONSE_CODE, &status);
    const bool statusRead = status > 0;
    statusCode = quint32(status);
    WriteLog(QString::asprintf("[QueryInfoStatusCode] fRet=%d rc=%ld", statusRead ? 1 : 0, status));
    if (!statusRead)
        FormatErrorText(
            QStringLiteral("QueryInfoStatusCode") + HttpText(kTextFailed),
            m_response.bOpen ? ERROR_HTTP_HEADER_NOT_FOUND : ERROR_INTERNET_INCORRECT_HANDLE_STATE,
            &m_sLastErrorText);

    WriteLog(QStringLiteral("[QueryInfo]"));
    if (!m_response.bOpen || m_response.bHeadersTooLarge || m_response.headers.isEmpty()) {
        const unsigned long code = !m_response.bOpen ? ERROR_INTERNET_INCORRECT_HANDLE_STATE
                                   : m_response.bHeadersTooLarge ? ERROR_INSUFFICIENT_BUFFER
                                                                 : ERROR_HTTP_HEADER_NOT_FOUND;
        FormatErrorText(HttpText(kTextQueryHeadersFailed), code, &m_sLastErrorText);
        return 0;
    }
    headers = QString::fromUtf8(m_response.headers);
    if (!readBody) return 1;
    if (m_response.bBodyTooLarge) {
        FormatErrorText(HttpText(kTextReadDataError), ERROR_NOT_ENOUGH_MEMORY, &m_sLastErrorText);
        return 0;
    }
    // Each piece is cut at its first NUL byte, as the reads into a text buffer did. The
    // pieces are joined before decoding so a character split across two reads survives.
    QByteArray bytes;
    bytes.reserve(m_response.body.size());
    for (qsizetype at = 0; at < m_response.body.size(); at += kReadPieceSize) {
        const QByteArray piece = m_response.body.mid(at, kReadPieceSize);
        const qsizetype nul = piece.indexOf('\0');
        bytes += nul < 0 ? piece : piece.left(nul);
    }
    body = QString::fromUtf8(bytes);
    return 1;
}

int CHttpClient::GetResponseUtf8(quint32& statusCode, QString& headers, QString& body,
                                 bool readBody) {
    // The thread's ANSI code page is UTF-8 here, so both decodings agree.
    return GetResponse(statusCode, headers, body, readBody);
}

int CHttpClient::GetRequestURL(QString& url) {
    url.clear();
    if (!m_response.bOpen) return 0;
    char* effective = nullptr;
    if (curl_easy_getinfo(m_pSession, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
        return 0;
    // The request went to "scheme://host:port/…" with the port always named; callers
    // compare and store this URL as the server reported it, without a default port.
    url = WithoutDefaultPort(QString::fromUtf8(effective));
    return 1;
}

unsigned long CHttpClient::IncorrectPassword() {
    WriteLog(QStringLiteral("[IncorrectPassword] Show browser password prompt"));
    if (!m_response.bOpen) return ERROR_INVALID_HANDLE;
    long status = 0;
    curl_easy_getinfo(m_pSession, CURLINFO_RESPONSE_CODE, &status);
    const QString headers = QString::fromUtf8(m_response.headers);

    HttpCredentialsPrompt prompt;
    prompt.proxy = status == 407;
    if (prompt.proxy) {
        prompt.host = ProxyHostPort(m_bSecure);
        prompt.realm = ChallengeRealm(headers, QStringLiteral("Proxy-Authenticate"));
        prompt.userName = QString::fromUtf8(m_proxyUserName);
        prompt.password = QString::fromUtf8(m_proxyPassword);
    } else {
        prompt.host = ServerTarget(m_sConnServer, m_nConnPort);
        prompt.realm = ChallengeRealm(headers, QStringLiteral("WWW-Authenticate"));
        prompt.userName = QString::fromUtf8(m_userName);
        prompt.password = QString::fromUtf8(m_password);
    }
    if (!UserInterface().AskHttpCredentials(prompt)) return ERROR_CANCELLED;
    if (prompt.proxy) {
        m_proxyPassword.fill('\0');
        m_proxyUserName = prompt.userName.toUtf8();
        m_proxyPassword = prompt.password.toUtf8();
        CTypedCredentials::Instance().Remember(ProxyTarget(m_bSecure), m_proxyUserName,
                                               m_proxyPassword);
    } else {
        m_password.fill('\0');
        m_userName = prompt.userName.toUtf8();
        m_password = prompt.password.toUtf8();
        CTypedCredentials::Instance().Remember(prompt.host, m_userName, m_password);
    }
    prompt.password.fill(u'\0');
    CloseRequest();
    return ERROR_INTERNET_FORCE_RETRY;
}

size_t CHttpClient::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* client = static_cast<CHttpClient*>(self);
    Response& response = client->m_response;
    const size_t length = size * count;
    const QByteArray line(data, qsizetype(length));
    if (line.startsWith("HTTP/")) {
        // A new answer: the one before it was a redirect, an interim answer or an
        // authentication challenge that libcurl is answering.
        if (response.bLogAuthResends &&
            (response.nLastBlockStatus == 401 || response.nLastBlockStatus == 407)) {
            WriteLog(
                QString::asprintf("[SendRequest] dwLastError is set to "
                                  "ERROR_INTERNET_FORCE_RETRY. QueryStatusCode returned rc=%ld.",
                                  response.nLastBlockStatus));
            WriteLog(QStringLiteral("[SendRequest] Retry."));
        }
        response.headers.clear();
        response.body.clear();
        response.nBlockBytes = 0;
        response.nLastBlockStatus = 0;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() > 1) response.nLastBlockStatus = parts[1].toLong();
    }
    response.nBlockBytes += qint64(length);
    if (response.nBlockBytes > kMaxResponseHeaders) {
        response.bHeadersTooLarge = true;
        return 0;
    }
    response.headers += line;
    if (line == kCrlf && (response.nLastBlockStatus == 401 || response.nLastBlockStatus == 407) &&
        ++response.nAuthResends > kMaxAuthResends) {
        // The server keeps refusing what libcurl offers: keep this answer for the caller,
        // whose password prompt decides what happens next.
        if (response.bLogAuthResends)
            WriteLog(QStringLiteral("[SendRequest] Too many send retries. Flush"));
        response.bAuthCapReached = true;
        return 0;
    }
    return length;
}

int CHttpClient::OnTransferProgress(void* self, curl_off_t, curl_off_t received, curl_off_t,
                                    curl_off_t sent) {
    auto* client = static_cast<CHttpClient*>(self);
    Response& response = client->m_response;
    const auto now = std::chrono::steady_clock::now();
    if (received != response.nReceived || sent != response.nSent) {
        response.nReceived = received;
        response.nSent = sent;
        response.lastActivity = now;
        return 0;
    }
    if (now - response.lastActivity >= std::chrono::milliseconds(client->m_nConnectTimeout)) {
        response.bStalled = true;
        return 1;
    }
    return 0;
}

size_t CHttpClient::OnBody(char* data, size_t size, size_t count, void* self) {
    Response& response = static_cast<CHttpClient*>(self)->m_response;
    const size_t length = size * count;
    if (response.body.size() + qint64(length) > kMaxResponseBody) {
        response.bBodyTooLarge = true;
        return 0;
    }
    response.body.append(data, qsizetype(length));
    return length;
}
