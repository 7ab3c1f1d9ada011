/*
 * Sends one synchronous HTTP request through libcurl, in the order Open, then any SetRequestHeader
 * calls, then Send. Open checks the address and keeps the verb, URL and credentials.
 * SetRequestHeader queues header lines. Send builds a new curl handle from all of these and stores
 * the capped response body and the status. Afterwards it clears the password, the headers and the
 * open flag, so every request needs a new Open.
 */
#include "builder/xmlhttp/XmlHttpRequest.h"

#include <curl/curl.h>

#include <QUrl>
#include <string>

#include "common/Log.h"
#include "net/http/CertificateTrust.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpShare.h"

namespace {

// libcurl write callback. It keeps bytes only up to kMaxResponseText but reports the whole chunk
// as taken, because libcurl ends the transfer with an error when the callback returns less. For
// example, with 4 KiB of room left, a 16 KiB chunk adds 4 KiB.
size_t Keep(char* data, size_t size, size_t count, void* target) {
    auto* response = static_cast<QByteArray*>(target);
    const qsizetype room = CXmlHttpRequest::kMaxResponseText - response->size();
    if (room > 0) response->append(data, qMin(room, qsizetype(size * count)));
    return size * count;
}

}  // namespace

bool CXmlHttpRequest::Open(const QString& verb, const QString& url, const QString& userName,
                           const QString& password) {
    // Cleared first, so a failed Open leaves no state that Send would accept and no status from an
    // earlier request.
    m_bOpen = false;
    m_nStatus = 0;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    m_sVerb = verb;
    m_url = parsed.toEncoded();
    m_sHost = parsed.host().toLower();
    m_bSecure = scheme == QLatin1String("https");
    // The old password bytes are zeroed before the new value replaces them.
    m_password.fill('\0');
    m_userName = userName.toUtf8();
    m_password = password.toUtf8();
    m_bOpen = true;
    return true;
}

bool CXmlHttpRequest::Send(const QByteArray& body) {
    if (!m_bOpen) return false;
    CURL* handle = curl_easy_init();
    if (!handle) return false;
    CHttpShare::Instance().Attach(handle);
    const QByteArray verb = m_sVerb.toUtf8();
    const std::string host = m_sHost.toStdString();
    curl_easy_setopt(handle, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // libcurl must not use signals for its timeout when several threads make requests.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, GetUserAgent().toUtf8().constData());
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTimeoutSeconds);
    // CURLAUTH_ANY lets libcurl pick whichever authentication method the server offers.
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
    if (!m_userName.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_userName.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_password.constData());
    }
    if (m_bSecure) CCertificateTrust::Install(handle, host);
    m_response.clear();
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Keep);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &m_response);
    // A non-null body is sent with its exact size, so it may contain zero bytes. A POST with a
    // null body still needs POSTFIELDS, or libcurl would send a GET.
    if (!body.isNull()) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    } else if (verb == "POST") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    }
    if (verb != "POST" && verb != "GET")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, verb.constData());
    // The request sets no header of its own; libcurl's defaults would add two.
    bool ownContentType = false;
    // SetRequestHeader stores lines as "name: value", so "Content-Type: text/xml" is found
    // whatever its case. When it is found, only Expect is suppressed and the caller's type is
    // sent.
    for (const QByteArray& line : m_headers)
        ownContentType = ownContentType || line.toLower().startsWith("content-type:");
    curl_slist* headers = curl_slist_append(nullptr, ownContentType ? "Expect:" : "Content-Type:");
    if (!ownContentType) headers = curl_slist_append(headers, "Expect:");
    for (const QByteArray& line : m_headers) headers = curl_slist_append(headers, line.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(handle);
    // When no answer came, m_nStatus keeps the 0 set by Open.
    if (result == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &m_nStatus);
    curl_easy_cleanup(handle);
    // The header list is freed only after the handle, because the handle uses the list until
    // cleanup.
    curl_slist_free_all(headers);
    // The credentials, the headers and the open state last for a single Send.
    m_password.fill('\0');
    m_bOpen = false;
    m_headers.clear();
    return result == CURLE_OK;
}

void CXmlHttpRequest::SetRequestHeader(const QByteArray& name, const QByteArray& value) {
    m_headers.append(name + ": " + value);
}
