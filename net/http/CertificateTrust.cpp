/*
 * Verifies the server certificates of libcurl transfers through OpenSSL, while letting the user
 * accept a failing certificate for one host. Install turns peer verification on and hooks
 * SslContextFunction, which attaches a CertificateContext holding the host to each SSL_CTX and
 * installs VerifyCallback. The callback checks the leaf's name itself and lets a certificate
 * through when its SHA-256 fingerprint was accepted for the host; otherwise it records the first
 * failure in a per-thread slot. Callers empty that slot with ClearFailure before a transfer and
 * read it with LastFailure afterwards. Accepted fingerprints live in a mutex-guarded set for the
 * process and, when remembered, as values under a per-host key in HKEY_CURRENT_USER.
 */
#include "net/http/CertificateTrust.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QByteArray>
#include <string>

#include "common/Settings.h"
#include "net/http/HttpErrors.h"

namespace {

// Per thread, so that concurrent transfers on different threads each report their own failure; it
// holds the first failure seen since the last ClearFailure.
thread_local CCertificateFailure t_failure;

// What a connection's SSL_CTX knows about the host it was made for.
struct CertificateContext {
    std::string host;
};

// OpenSSL calls this when an SSL_CTX carrying the index is freed, so each CertificateContext
// allocated in SslContextFunction is owned by its SSL_CTX.
void FreeContext(void*, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<CertificateContext*>(pointer);
}

int ContextIndex() {
    // Allocated once per process on first use and shared by every SSL_CTX this file prepares.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeContext);
    return index;
}

// Callers pass the host already lower-cased, so one key serves every spelling of the host's case.
QString HostKey(const QString& host) {
    return QString::fromLatin1(kProductKey) + u'\\' + QLatin1String(kTrustedCertificatesKey) +
           u'\\' + host;
}

// An empty result means there is nothing to accept: VerifyCallback then skips the trust lookup and
// AskAboutCertificate refuses to prompt. A SHA-256 digest of 32 bytes renders as 64 hex digits
// joined by 31 colons, 95 characters in all.
QString Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || !X509_digest(certificate, EVP_sha256(), digest, &length)) return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

// Unlisted OpenSSL errors fall back to the general certificate error, so every failure maps to
// some WinINet number.
unsigned long WinInetCertificateError(int x509Error) {
    switch (x509Error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return ERROR_INTERNET_SEC_CERT_CN_INVALID;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_CERT_UNTRUSTED:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return ERROR_INTERNET_INVALID_CA;
        default:
            return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

// "<the system's text for the error> (<OpenSSL's words>)".
QString Problem(int x509Error) {
    return WinInetErrorText(WinInetCertificateError(x509Error)) + QStringLiteral(" (") +
           QString::fromLatin1(X509_verify_cert_error_string(x509Error)) + u')';
}

// Brackets are stripped so that "[::1]" parses as an IP literal; a name that is not an IP is
// matched as a DNS name under OpenSSL's default wildcard rules. A bare "[]" is left as it is.
bool HostMatches(X509* certificate, const std::string& host) {
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (X509_check_ip_asc(certificate, name.c_str(), 0) == 1) return true;
    return X509_check_host(certificate, name.c_str(), name.size(), 0, nullptr) == 1;
}

// OpenSSL calls this for each certificate of the chain and again on each error; returning 1
// overrides its verdict. An SSL_CTX without our context keeps OpenSSL's own verdict.
int VerifyCallback(int preverifyOk, X509_STORE_CTX* store) {
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* context = ssl ? static_cast<CertificateContext*>(
                              SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ContextIndex()))
                        : nullptr;
    if (!context) return preverifyOk;

    X509* leaf = X509_STORE_CTX_get0_cert(store);
    int error = X509_STORE_CTX_get_error(store);
    // The name is checked only on the leaf and only when the chain passed, because Install turned
    // libcurl's host check off.
    if (preverifyOk && X509_STORE_CTX_get_error_depth(store) == 0 &&
        !HostMatches(leaf, context->host)) {
        preverifyOk = 0;
        error = X509_V_ERR_HOSTNAME_MISMATCH;
    }
    if (preverifyOk) return 1;

    const QString host = QString::fromStdString(context->host);
    const QString fingerprint = Fingerprint(leaf);
    // Acceptance is keyed by the leaf's fingerprint even when the failing certificate sits higher
    // in the chain, so accepting a leaf covers any failure in its chain; clearing the error lets
    // the handshake go on.
    if (!fingerprint.isEmpty() && CCertificateTrust::Instance().IsTrusted(host, fingerprint)) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    // Later calls for the same chain, at other depths, leave the first record alone.
    if (t_failure.error == 0) {
        t_failure.error = WinInetCertificateError(error);
        t_failure.host = host;
        t_failure.sha256Fingerprint = fingerprint;
        t_failure.problem = Problem(error);
        // The chain's failure stops the check before the name is looked at; a
        // certificate that also names another host must say so too.
        if (error != X509_V_ERR_HOSTNAME_MISMATCH && leaf && !HostMatches(leaf, context->host))
            t_failure.problem += QStringLiteral("; ") + Problem(X509_V_ERR_HOSTNAME_MISMATCH);
    }
    // Puts back the error found here, so that a name mismatch OpenSSL never saw becomes its
    // reported reason.
    X509_STORE_CTX_set_error(store, error);
    return 0;
}

// The host this TLS connection goes to: the transfer's current address, which after a
// redirect (http to https, or to another host) is no longer the one it started with.
std::string ConnectionHost(CURL* handle, const std::string& requestHost) {
    char* effective = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) != CURLE_OK || !effective)
        return requestHost;
    CURLU* url = curl_url();
    char* host = nullptr;
    std::string result = requestHost;
    if (url && curl_url_set(url, CURLUPART_URL, effective, 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
        result = QString::fromUtf8(host).toLower().toStdString();
        // The same host keeps the spelling it is trusted under ("::1" or "[::1]").
        const auto bare = [](std::string name) {
            if (name.size() > 2 && name.front() == '[' && name.back() == ']')
                name = name.substr(1, name.size() - 2);
            return name;
        };
        if (bare(result) == bare(requestHost)) result = requestHost;
    }
    // Both calls free whatever the earlier steps got, whichever of them failed.
    curl_free(host);
    curl_url_cleanup(url);
    return result;
}

// libcurl calls this when it builds the SSL_CTX for a connection; `host` is the string Install
// passed as CURLOPT_SSL_CTX_DATA.
CURLcode SslContextFunction(CURL* handle, void* sslContext, void* host) {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    // An https request is checked against its own host; a plain request only meets TLS
    // when it was redirected, and then the certificate is checked for where it went.
    const std::string& requestHost = *static_cast<const std::string*>(host);
    auto* context = new CertificateContext{requestHost.empty() ? ConnectionHost(handle, requestHost)
                                                               : requestHost};
    // The context is not owned by the SSL_CTX until it is stored, so it is deleted here, and the
    // connection is refused rather than left unchecked.
    if (!SSL_CTX_set_ex_data(ctx, ContextIndex(), context)) {
        delete context;
        return CURLE_SSL_CONNECT_ERROR;
    }
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyCallback);
    return CURLE_OK;
}

}  // namespace

CCertificateTrust& CCertificateTrust::Instance() {
    static CCertificateTrust trust;
    return trust;
}

// The in-process set is read under the lock; the registry is read without it. A stored value of 0
// does not count as trusted.
bool CCertificateTrust::IsTrusted(const QString& host, const QString& sha256Fingerprint) {
    {
        std::lock_guard lock(m_mutex);
        if (m_accepted.count({host.toLower(), sha256Fingerprint})) return true;
    }
    quint32 remembered = 0;
    return RegReadDword(HKEY_CURRENT_USER, HostKey(host.toLower()), sha256Fingerprint,
                        remembered) &&
           remembered != 0;
}

// Inserting a pair already in the set changes nothing; with `remember`, the fingerprint is written
// as a value named after itself, set to 1.
void CCertificateTrust::Trust(const QString& host, const QString& sha256Fingerprint,
                              bool remember) {
    {
        std::lock_guard lock(m_mutex);
        m_accepted.insert({host.toLower(), sha256Fingerprint});
    }
    if (remember) RegWriteDword(HKEY_CURRENT_USER, HostKey(host.toLower()), sha256Fingerprint, 1);
}

// Fingerprints written to the registry still pass IsTrusted afterwards.
void CCertificateTrust::ForgetForTesting() {
    std::lock_guard lock(m_mutex);
    m_accepted.clear();
}

// Peer verification is switched on first, so that if the hook is refused libcurl still checks the
// chain and, with VERIFYHOST 2, the name.
bool CCertificateTrust::Install(CURL* handle, const std::string& host) {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    if (curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &SslContextFunction) != CURLE_OK) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        return false;
    }
    // The const is cast away only because the option takes a plain pointer; SslContextFunction
    // reads it as const.
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&host));
    // The host name is checked by VerifyCallback, which also lets an accepted certificate
    // through; libcurl's own check would refuse it after the handshake.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    return true;
}

// Resets every field, so error reads 0 again until the next failure.
void CCertificateTrust::ClearFailure() { t_failure = CCertificateFailure{}; }

CCertificateFailure CCertificateTrust::LastFailure() { return t_failure; }
