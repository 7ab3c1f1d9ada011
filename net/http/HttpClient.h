#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <string>

#include "net/http/RequestBody.h"
#include "platform/Event.h"

class CProgressHandle;
class CBodyStream;

// Flags the request would be opened with under WinINet; the log keeps them so that logs
// read the same on every platform.
inline constexpr unsigned long kOpenFlagsHttp =
    0x24400000;  // existing connect, no cache write, keep connection
inline constexpr unsigned long INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr unsigned long INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr unsigned long kSecurityFlagsRelaxed = 0x00803380;

// Response bounds: a broken or hostile server cannot make a build hold more than this.
inline constexpr qint64 kMaxResponseBody = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxResponseHeaders = 1024LL * 1024;
// Authentication round trips one send lets libcurl make before it keeps the last answer.
inline constexpr int kMaxAuthResends = 4;

// SendRequest results.
inline constexpr int kSendOk = 0;
inline constexpr int kSendCancelled = 1;
inline constexpr int kSendRequestFailed = 6;

// The one HTTP request object of a mail build or an address check. One connection to
// one server (every request goes there, whatever host a later URL names; the URL gives
// path and Host line), at most one open request, a header list, the body segments, the
// last failure's text, and the hooks by which a progress dialog follows and cancels a
// long send. Used by one thread at a time; only cancelEvent is touched from another.
//
// Calling order: InitializeInternetSession, SetURL, InitHttpConnection; then for each
// request CleanReqInfo, SetVerb, SetURL, SetReferer, headers, segments, SendRequestHead
// or SendRequest, GetResponse.
class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    int InitializeInternetSession();
    int SetURL(const QString& url);
    int InitHttpConnection(const QString& userName, const QString& password);
    void CleanReqInfo();

    void SetVerb(const QString& verb) { m_sVerb = verb; }
    void SetReferer(const QString& referer) { m_sReferer = referer; }
    void addHeader(const QString& line);
    void AddContentTypeHeader(const QString& value);
    void AddDepthHeader(const QString& value);
    void AddUserAgentHeader(const QString& value);
    void resetHeaders() { m_headers.clear(); }

    void addMimeBoundaryHeader(const QString& contentType);
    int addSegment(const char* data, qint64 length, const char* headerText);
    int addSegment(const QByteArray& data, const char* headerText = nullptr);
    int addSegment(KpFileHandle file, const char* headerText);
    int addBase64FileSegment(KpFileHandle file, const QByteArray& before);

    // A request without body; status and headers are read at once. Success flag.
    int SendRequestHead();
    // A request whose body is the segment list: kSendOk, kSendCancelled or kSendRequestFailed.
    int SendRequest();

    int GetResponse(quint32& statusCode, QString& headers, QString& body, bool readBody);
    int GetResponseUtf8(quint32& statusCode, QString& headers, QString& body, bool readBody);
    // The URL of the open request after redirects.
    int GetRequestURL(QString& url);
    // Asks for the server's (401) or proxy's (407) user name and password: 12032 to send
    // again with what was typed, 1223 when the user cancelled.
    unsigned long IncorrectPassword();

    const QString& lastErrorText() const { return m_sLastErrorText; }
    void setLastErrorText(const QString& text) { m_sLastErrorText = text; }
    CEvent& cancelEvent() { return m_cancelEvent; }
    CProgressHandle* progressWindow() const { return m_pProgressWindow; }
    void setProgressWindow(CProgressHandle* window) { m_pProgressWindow = window; }
    bool noAutoRedirect() const { return m_bNoAutoRedirect; }
    void setNoAutoRedirect(bool value) { m_bNoAutoRedirect = value; }
    quint32 connectTimeout() const { return m_nConnectTimeout; }
    void setConnectTimeout(quint32 milliseconds) { m_nConnectTimeout = milliseconds; }

    // The parts of the last URL given to SetURL.
    const QString& serverName() const { return m_sServerName; }
    const QString& objectPath() const { return m_sObjectPath; }
    unsigned long serviceType() const { return m_nServiceType; }
    quint16 port() const { return m_nPort; }

private:
    struct Response {
        bool bOpen = false;
        QByteArray headers;  // the final answer's header block, status line first
        QByteArray body;
        qint64 nBlockBytes = 0;
        long nLastBlockStatus = 0;
        int nAuthResends = 0;
        // Resends for authentication are logged as SendRequest's; a bodiless send answers
        // its challenges without a word, as the system's Internet layer did.
        bool bLogAuthResends = false;
        bool bHeadersTooLarge = false;
        bool bBodyTooLarge = false;
        bool bAuthCapReached = false;
        // Stall detection: the byte counts last seen and when they last moved.
        curl_off_t nReceived = 0;
        curl_off_t nSent = 0;
        std::chrono::steady_clock::time_point lastActivity{};
        bool bStalled = false;
        // The server answered with bytes that are no HTTP answer at all.
        bool bNoHttpAnswer = false;
    };

    bool OpenRequest(bool allowNoAutoRedirect);
    curl_slist* BuildHeaderList();
    // One exchange on the open request with the header lines BuildHeaderList made;
    // `stream` null for a request without body.
    CURLcode Transfer(qint64 bodyLength, CBodyStream* stream, curl_slist* headers);
    bool AnswerReceived(CURLcode result) const;
    unsigned long FailureCode(CURLcode result) const;
    bool AskAboutCertificate();
    void CloseRequest();

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnTransferProgress(void* self, curl_off_t, curl_off_t received, curl_off_t,
                                  curl_off_t sent);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* stream);
    static int OnSeek(void* stream, curl_off_t offset, int origin);

    const QString m_sAcceptType = QStringLiteral("*/*");
    const QString m_sVersion = QStringLiteral("HTTP/1.1");
    CURL* m_pSession = nullptr;
    CRequestBody m_body;
    QString m_sVerb = QStringLiteral("POST");
    QString m_sReferer;
    QString m_sURL;
    QString m_sServerName;
    QString m_sObjectPath;
    unsigned long m_nServiceType = 0;
    quint16 m_nPort = 0;
    QStringList m_headers;

    // The connection: where every request goes, with whose credentials.
    bool m_bConnected = false;
    bool m_bSecure = false;
    QString m_sConnServer;
    quint16 m_nConnPort = 0;
    std::string m_sConnHostLower;
    QByteArray m_userName;
    QByteArray m_password;
    QByteArray m_proxyUserName;
    QByteArray m_proxyPassword;
    long m_nServerAuthSchemes = 0;  // CURLAUTH_* bits the server's last challenge offered

    Response m_response;
    bool m_bNoAutoRedirect = false;
    CProgressHandle* m_pProgressWindow = nullptr;
    QString m_sLastErrorText;
    CEvent m_cancelEvent{CEvent::Reset::Manual, false};
    quint32 m_nConnectTimeout = 60000;
};
