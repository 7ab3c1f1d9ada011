#pragma once

#include <curl/curl.h>

#include <QString>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// A server certificate that failed verification during the calling thread's last
// transfer. Certificates are always verified; one that fails is used only after the
// person at the keyboard accepted it for that host and that exact certificate.
struct CCertificateFailure {
    unsigned long error = 0;  // WinINet number: 12045, 12038, 12037 or 12055
    QString host;
    QString problem;            // English
    QString sha256Fingerprint;  // "AB:CD:…"
};

// Certificates accepted for a host: for the rest of the process, and across runs for
// those the user asked to remember (kept in the user hive). The draft window asks the
// same list, so a certificate accepted once is accepted everywhere.
class CCertificateTrust {
public:
    static CCertificateTrust& Instance();

    bool IsTrusted(const QString& host, const QString& sha256Fingerprint);
    void Trust(const QString& host, const QString& sha256Fingerprint, bool remember);
    // Forgets the certificates accepted in this process (the hive is left alone).
    void ForgetForTesting();

    // Verification of `handle`'s TLS connections to `host`: the chain against the system
    // store and the host name against the certificate, a certificate accepted for the
    // host standing in for both. Returns false when libcurl's TLS back end does not let
    // us check (its own checks stay on and nothing can be accepted). `host` (lower case)
    // must stay alive until the transfer ends; empty, each connection is checked for the
    // host the transfer has reached (a plain request redirected to https).
    static bool Install(CURL* handle, const std::string& host);

    // What verification found on this thread since the last ClearFailure.
    static void ClearFailure();
    static CCertificateFailure LastFailure();

private:
    CCertificateTrust() = default;

    std::mutex m_mutex;
    std::set<std::pair<QString, QString>> m_accepted;
};

// Registry key (under the product key in HKEY_CURRENT_USER) holding one sub-key per host
// whose values are the remembered fingerprints.
inline constexpr const char* kTrustedCertificatesKey = "TrustedCertificates";
