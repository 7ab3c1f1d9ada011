#include "net/http/HttpClient.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/Log.h"
#include "common/ProgressHandle.h"
#include "common/UserInterfacePort.h"
#include "net/http/CertificateTrust.h"
#include "net/http/HttpErrors.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpShare.h"
#include "net/http/HttpTexts.h"
#include "net/http/HttpUrl.h"
#include "net/http/TypedCredentials.h"
#include "platform/SystemError.h"

namespace {

constexpr int kMaxRedirects = 20;
// Below this rate for as long as a connect may take, a transfer counts as stalled.
constexpr long kLowSpeedBytesPerSecond = 16;
constexpr char kCrlf[] = "\r\n";
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

QString HeaderName(const QString& line) {
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? QString() : line.left(colon).trimmed().toLower();
}

// Whether libcurl's default CA folder holds the hashed names OpenSSL looks certificates
// up by ("5ad8a5d6.0"); checked once per process.
bool SystemCaFolderIsHashed(CURL* handle) {
    static const bool hashed = [handle] {
        char* folder = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &folder) != CURLE_OK || !folder || !*folder)
            return false;
        DIR* directory = ::opendir(folder);
        if (!directory) return false;
        bool found = false;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            found =
                name.size() == 10 && name.substr(8) == ".0" &&
                name.substr(0, 8).find_first_not_of("0123456789abcdef") == std::string_view::npos;
            if (found) break;
        }
        ::closedir(directory);
        return found;
    }();
    return hashed;
}

}  // namespace

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient() {
    CloseRequest();
    if (m_pSession) curl_easy_cleanup(m_pSession);
    m_password.fill('\0');
    m_proxyPassword.fill('\0');
}

int CHttpClient::InitializeInternetSession() {
    CHttpShare::Instance();
    CloseRequest();
    m_bConnected = false;
    // A new session keeps the handle, and with it the connections it keeps alive and the
    // certificate store it has loaded: the requests after a sign-in go on over the
    // connection the sign-in used, as they did over WinINet's process-wide connection
    // pool. Every request starts from curl_easy_reset, so no option of the earlier
    // session carries over.
    if (m_pSession) return 1;
    m_pSession = curl_easy_init();
    if (!m_pSession) {
        FormatErrorText(HttpText(kTextInternetSessionError), ERROR_NOT_ENOUGH_MEMORY,
                        &m_sLastErrorText);
        return 0;
    }
    return 1;
}

int CHttpClient::SetURL(const QString& url) {
    m_sURL = url;
    CParsedUrl parsed;
    if (!ParseUrl(url, parsed)) {
        m_sLastErrorText = HttpText(kTextCannotParseUrl).replace(QLatin1String("%s"), url);
        return 0;
    }
    m_nServiceType = parsed.serviceType;
    m_sServerName = parsed.serverName;
    m_sObjectPath = parsed.objectPath;
    m_nPort = parsed.port;
    if (m_nServiceType != AFX_INET_SERVICE_HTTP && m_nServiceType != AFX_INET_SERVICE_HTTPS) {
        m_sLastErrorText =
            QString::asprintf(HttpText(kTextOnlyHttpAndHttps).toUtf8().constData(), m_nServiceType);
        return 0;
    }
    // The port is part of the host a server sees (it builds its redirects from it) unless
    // it is the scheme's default.
    const quint16 defaultPort = m_nServiceType == AFX_INET_SERVICE_HTTPS ? 443 : 80;
    QString host = m_sServerName;
    if (m_nPort != defaultPort) host += u':' + QString::number(m_nPort);
    addHeader(QStringLiteral("Host: ") + host + QLatin1String(kCrlf));
    return 1;
}

int CHttpClient::InitHttpConnection(const QString& userName, const QString& password) {
    CloseRequest();
    m_bConnected = false;
    if (!m_pSession || m_sServerName.isEmpty() ||
        (m_nServiceType != AFX_INET_SERVICE_HTTP && m_nServiceType != AFX_INET_SERVICE_HTTPS)) {
        FormatErrorText(
            HttpText(kTextGetHttpConnectionError),
            m_pSession ? ERROR_INTERNET_INVALID_URL : ERROR_INTERNET_INCORRECT_HANDLE_STATE,
            &m_sLastErrorText);
        return 0;
    }
    m_bSecure = m_nServiceType == AFX_INET_SERVICE_HTTPS;
    m_sConnServer = m_sServerName;
    m_nConnPort = m_nPort;
    m_nServerAuthSchemes = 0;
    QString host = m_sServerName;
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    m_sConnHostLower = host.toLower().toStdString();
    m_password.fill('\0');
    m_userName = userName.toUtf8();
    m_password = password.toUtf8();
    // A connection opened without a password (with the configured user name, or none)
    // sends what the user typed for this server or proxy earlier in the run, so a new
    // session does not ask again.
    CTypedCredentials::Entry typed;
    if (m_password.isEmpty() &&
        CTypedCredentials::Instance().Lookup(ServerTarget(m_sConnServer, m_nConnPort), typed)) {
        m_userName = typed.userName;
        m_password = typed.password;
    }
    if (m_proxyUserName.isEmpty() &&
        CTypedCredentials::Instance().Lookup(ProxyTarget(m_bSecure), typed)) {
        m_proxyUserName = typed.userName;
        m_proxyPassword = typed.password;
    }
    typed.password.fill('\0');
    m_bConnected = true;
    return 1;
}

void CHttpClient::CleanReqInfo() {
    CloseRequest();
    m_headers.clear();
    m_sReferer.clear();
    m_body.Clear();
}

void CHttpClient::addHeader(const QString& line) {
    if (line.isEmpty()) return;
    m_headers.append(line.endsWith(QLatin1String(kCrlf)) ? line : line + QLatin1String(kCrlf));
}

void CHttpClient::AddContentTypeHeader(const QString& value) {
    addHeader(QStringLiteral("Content-type: ") + value);
}

void CHttpClient::AddDepthHeader(const QString& value) {
    addHeader(QStringLiteral("Depth: ") + value);
}

void CHttpClient::AddUserAgentHeader(const QString& value) {
    addHeader(QStringLiteral("User-Agent: ") + value);
}

void CHttpClient::addMimeBoundaryHeader(const QString& contentType) {
    addHeader(m_body.addMimeBoundaryHeader(contentType));
}

int CHttpClient::addSegment(const char* data, qint64 length, const char* headerText) {
    return m_body.addSegment(data, length, headerText);
}

int CHttpClient::addSegment(const QByteArray& data, const char* headerText) {
    return m_body.addSegment(data.constData(), data.size(), headerText);
}

int CHttpClient::addSegment(KpFileHandle file, const char* headerText) {
    return m_body.addSegment(file, headerText);
}

int CHttpClient::addBase64FileSegment(KpFileHandle file, const QByteArray& before) {
    return m_body.addBase64FileSegment(file, before);
}

void CHttpClient::CloseRequest() { m_response = Response{}; }

bool CHttpClient::OpenRequest(bool allowNoAutoRedirect) {
    CloseRequest();
    if (!m_pSession || !m_bConnected) return false;

    unsigned long flags = kOpenFlagsHttp;
    if (m_bSecure) flags |= INTERNET_FLAG_SECURE;
    const bool noRedirect = allowNoAutoRedirect && m_bNoAutoRedirect;
    if (noRedirect) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;

    CURL* handle = m_pSession;
    CHttpShare::Instance().Reset(handle);
    const QByteArray url =
        QStringLiteral("%1://%2:%3")
            .arg(m_bSecure ? QLatin1String("https") : QLatin1String("http"), m_sConnServer)
            .arg(m_nConnPort)
            .toUtf8() +
        EncodeObjectPath(m_sObjectPath);
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, GetUserAgent().toUtf8().constData());
    if (!m_sReferer.isEmpty())
        curl_easy_setopt(handle, CURLOPT_REFERER, m_sReferer.toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, noRedirect ? 0L : 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(m_nConnectTimeout));
    // A server that stops sending (or taking) bytes for as long as a connect may take
    // ends the transfer, so a stalled peer cannot hang the build.
    // Any byte resets that check, so a server trickling its answer also has to keep
    // above kLowSpeedBytesPerSecond over the same span (libcurl counts in seconds).
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, long(kLowSpeedBytesPerSecond));
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     long(std::max<quint32>(1, (m_nConnectTimeout + 999) / 1000)));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CHttpClient::OnTransferProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // A server known to take Basic gets it with the request itself; otherwise libcurl
    // learns the scheme from the challenge, which costs one unauthenticated round trip.
    curl_easy_setopt(
        handle, CURLOPT_HTTPAUTH,
        m_nServerAuthSchemes == long(CURLAUTH_BASIC) ? long(CURLAUTH_BASIC) : long(CURLAUTH_ANY));
    curl_easy_setopt(handle, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    if (!m_userName.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_userName.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_password.constData());
    }
    if (!m_proxyUserName.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, m_proxyUserName.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, m_proxyPassword.constData());
    }
    // Also for http: a redirect to https gets the same certificate check and question,
    // for the host it was sent to.
    static const std::string kRedirectedHost;
    CCertificateTrust::Install(handle, m_bSecure ? m_sConnHostLower : kRedirectedHost);
    // The system's CA folder, searched by subject hash, gives a handshake the one or two
    // certificates it needs; the bundle file beside it would be parsed whole (some 140
    // certificates, tens of milliseconds of CPU) for the same trust.
    if (SystemCaFolderIsHashed(handle)) curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CHttpClient::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CHttpClient::OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);

    WriteLog(QString::asprintf("[OpenRequest] verb=%s relurl=%s ver=%s flg=%lX",
                               m_sVerb.toUtf8().constData(), m_sObjectPath.toUtf8().constData(),
                               m_sVersion.toUtf8().constData(), flags));
    m_response.bOpen = true;
    return true;
}

curl_slist* CHttpClient::BuildHeaderList() {
    // A later line with the same name replaces the earlier one in its place.
    QStringList names;
    QStringList lines;
    for (const QString& line : m_headers) {
        WriteLog(QStringLiteral("[AddRequestHeaders] Add headers hdr=") + line);
        QString bare = line;
        bare.chop(2);
        const QString name = HeaderName(bare);
        // A line break inside a line would smuggle further header lines into the request.
        if (name.isEmpty() || bare.contains(u'\r') || bare.contains(u'\n')) {
            FormatErrorText(HttpText(kTextAddHeadersError), ERROR_INVALID_PARAMETER,
                            &m_sLastErrorText);
            continue;
        }
        const qsizetype at = names.indexOf(name);
        if (at >= 0) {
            lines[at] = bare;
        } else {
            names.append(name);
            lines.append(bare);
        }
    }
    curl_slist* list = nullptr;
    for (const QString& line : lines) {
        if (HeaderName(line) == QLatin1String("content-length"))
            continue;  // the body's own length is announced
        // libcurl reads "Name:" as "drop this header" and "Name;" as "send it empty".
        QByteArray bytes = line.toUtf8();
        if (bytes.mid(bytes.indexOf(':') + 1).trimmed().isEmpty())
            bytes = bytes.left(bytes.indexOf(':')) + ';';
        list = curl_slist_append(list, bytes.constData());
    }
    // WinINet sends neither a default Content-Type nor Expect; libcurl would.
    if (!names.contains(QLatin1String("content-type")))
        list = curl_slist_append(list, "Content-Type:");
    list = curl_slist_append(list, "Expect:");
    return list;
}

CURLcode CHttpClient::Transfer(qint64 bodyLength, CBodyStream* stream, curl_slist* headers) {
    CURL* handle = m_pSession;
    const QByteArray verb = m_sVerb.toUtf8();
    if (stream || verb == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodyLength));
        if (stream && bodyLength > 0) {
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CHttpClient::OnRead);
            curl_easy_setopt(handle, CURLOPT_READDATA, stream);
            curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &CHttpClient::OnSeek);
            curl_easy_setopt(handle, CURLOPT_SEEKDATA, stream);
            curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferSize);
        } else {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
        }
        // libcurl turns a POST into a GET on 301, 302 and 303 itself, as WinINet does; any
        // other verb is named explicitly.
        if (verb != "POST") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, verb.constData());
    } else if (verb == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        if (verb != "GET") curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, verb.constData());
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);

    m_response = Response{};
    m_response.bOpen = true;
    m_response.bLogAuthResends = stream != nullptr;
    m_response.lastActivity = std::chrono::steady_clock::now();
    CCertificateTrust::ClearFailure();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    // The schemes the server offered in its challenge, kept for the connection's later
    // requests: an upload is then not streamed once without credentials first.
    long offered = 0;
    if (curl_easy_getinfo(handle, CURLINFO_HTTPAUTH_AVAIL, &offered) == CURLE_OK && offered)
        m_nServerAuthSchemes = offered;
    // libcurl refuses header blocks above its own bound (300 KiB in this version) before
    // ours is reached; either way the headers cannot be read.
    if (result != CURLE_OK && std::strstr(errorText, "Too large response headers"))
        m_response.bHeadersTooLarge = true;
    // Bytes without a status line read as HTTP/0.9, which libcurl reports as a protocol
    // it does not take; what the user needs to hear is that the answer was unreadable.
    if (result == CURLE_UNSUPPORTED_PROTOCOL && std::strstr(errorText, "HTTP/0.9"))
        m_response.bNoHttpAnswer = true;
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    return result;
}

bool CHttpClient::AnswerReceived(CURLcode result) const {
    if (result == CURLE_OK) return true;
    // Aborted by our own bounds: the answer's status and headers are there, and reading
    // the part that broke the bound fails.
    return m_response.bHeadersTooLarge ||
           (result == CURLE_WRITE_ERROR &&
            (m_response.bBodyTooLarge || m_response.bAuthCapReached));
}

unsigned long CHttpClient::FailureCode(CURLcode result) const {
    if (m_response.bStalled) return ERROR_INTERNET_TIMEOUT;
    if (m_response.bNoHttpAnswer) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    long osErrno = 0;
    curl_easy_getinfo(m_pSession, CURLINFO_OS_ERRNO, &osErrno);
    return WinInetErrorFromCurl(result, osErrno, CCertificateTrust::LastFailure().error);
}

bool CHttpClient::AskAboutCertificate() {
    const CCertificateFailure failure = CCertificateTrust::LastFailure();
    if (failure.error == 0 || failure.sha256Fingerprint.isEmpty()) return false;
    CertificatePrompt prompt;
    prompt.host = failure.host;
    prompt.problem = failure.problem;
    prompt.sha256Fingerprint = failure.sha256Fingerprint;
    const CertificateDecision decision = UserInterface().AskCertificate(prompt);
    if (decision == CertificateDecision::Refuse) return false;
    CCertificateTrust::Instance().Trust(failure.host, failure.sha256Fingerprint,
                                        decision == CertificateDecision::AcceptAndRemember);
    return true;
}

int CHttpClient::SendRequestHead() {
    if (!OpenRequest(false)) {
        FormatErrorText(HttpText(kTextErrorSendingRequest), ERROR_INTERNET_INCORRECT_HANDLE_STATE,
                        &m_sLastErrorText);
        return 0;
    }
    // The header lines go onto the request once; a resend after a certificate question
    // sends the same lines again.
    const HeaderList headerLines(BuildHeaderList(), &curl_slist_free_all);
    bool certificateAsked = false;
    for (;;) {
        const CURLcode result = Transfer(0, nullptr, headerLines.get());
        if (AnswerReceived(result)) break;
        if (!certificateAsked && CCertificateTrust::LastFailure().error != 0) {
            certificateAsked = true;
            if (AskAboutCertificate()) continue;
        }
        FormatErrorText(HttpText(kTextErrorSendingRequest), FailureCode(result), &m_sLastErrorText);
        WriteLog(QStringLiteral("Throwing exception"));
        return 0;
    }
    WriteLog(QStringLiteral("[GetResponse]"));
    quint32 status = 0;
    QString headers;
    QString body;
    return GetResponse(status, headers, body, false);
}

int CHttpClient::SendRequest() {
    if (m_pProgressWindow) {
        if (m_cancelEvent.IsSet()) return kSendCancelled;
        m_pProgressWindow->Post(kProgressSendStart, 0);
    }
    if (!OpenRequest(true)) {
        FormatErrorText(HttpText(kTextErrorSendingRequest), ERROR_INTERNET_INCORRECT_HANDLE_STATE,
                        &m_sLastErrorText);
        return kSendRequestFailed;
    }

    // The header lines are added before the resend point: a resend sends them again
    // without adding them anew.
    const HeaderList headers(BuildHeaderList(), &curl_slist_free_all);
    bool certificateAsked = false;
    for (;;) {
        const qint64 total = m_body.Length();
        WriteLog(QString::asprintf("\r\n Post Data Size = %lld", total));
        const QString lengthHeader = QString::asprintf("Content-Length: %lld\r\n", total);
        WriteLog(QStringLiteral("\r\n Adding content length header succeeded. Header: <%1>")
                     .arg(lengthHeader));
        WriteLog(QStringLiteral("[SendRequest] with promise of data"));
        WriteLog(QStringLiteral("[DumpBuffer] Length=0 Total=0"));
        WriteLog(QString::asprintf("[DumpBuffer] Length=0 Total=%lld", total));

        CBodyStream stream(m_body, m_pProgressWindow, m_cancelEvent);
        const CURLcode result = Transfer(total, &stream, headers.get());
        if (stream.cancelled()) return kSendCancelled;
        if (stream.failed()) {
            FormatErrorText(HttpText(stream.failure().contextText), stream.failure().code,
                            &m_sLastErrorText);
            return kSendRequestFailed;
        }
        if (AnswerReceived(result)) {
            WriteLog(QStringLiteral("[EndRequest]"));
            return kSendOk;
        }
        if (!certificateAsked && CCertificateTrust::LastFailure().error != 0) {
            certificateAsked = true;
            if (AskAboutCertificate()) continue;
        }
        FormatErrorText(HttpText(kTextErrorSendingRequest), FailureCode(result), &m_sLastErrorText);
        return kSendRequestFailed;
    }
}

size_t CHttpClient::OnRead(char* buffer, size_t size, size_t count, void* stream) {
    const size_t filled = static_cast<CBodyStream*>(stream)->Fill(buffer, size * count);
    return filled == CBodyStream::kAbort ? CURL_READFUNC_ABORT : filled;
}

int CHttpClient::OnSeek(void* stream, curl_off_t offset, int origin) {
    if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
    static_cast<CBodyStream*>(stream)->Rewind();
    return CURL_SEEKFUNC_OK;
}
