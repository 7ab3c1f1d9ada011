#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QProcess>
#include <cstdio>

namespace {

QString FingerprintOf(const QString& certificateFile) {
    FILE* file = std::fopen(certificateFile.toUtf8().constData(), "r");
    if (!file) return {};
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &length);
    X509_free(certificate);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

}  // namespace

bool MakeSelfSignedCertificate(const QString& folder, const QString& name, CTestCertificate& out) {
    out.certificateFile = folder + "/" + name + "-cert.pem";
    out.keyFile = folder + "/" + name + "-key.pem";
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                   "-keyout", out.keyFile, "-out", out.certificateFile});
    // Fails when the process does not end within 60 seconds or exits with a non-zero code.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
    out.sha256Fingerprint = FingerprintOf(out.certificateFile);
    return !out.sha256Fingerprint.isEmpty();
}
