/*
 * Creates a self-signed TLS identity and a server context that presents it. The key is a P-256
 * key. The certificate is X.509 v3, valid from an hour ago until seven days ahead, marked as a CA
 * and carrying subject alternative names for either the loopback names or a deliberately wrong
 * host. It is written as cert.pem and key.pem into the given directory, then loaded into an
 * OpenSSL server context. Each failure stops the later steps and leaves a reason in error; the
 * certificate and key are freed on every path.
 */
#include "Tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace owasim {

namespace {

// Passing the certificate as both issuer and subject suits a self-signed certificate. A value
// string OpenSSL cannot parse yields false. The built extension is freed whether or not adding it
// succeeded.
bool addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// Serialises into a memory buffer first, then writes the file in one call. The private key is
// stored unencrypted, so its file is limited to owner read and write.
bool writePem(const QString& path, bool isKey, EVP_PKEY* key, X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    const int ok = isKey ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                         : PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QFile file(path);
    bool written = ok == 1 && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(data, size) == size;
    if (isKey) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    BIO_free(bio);
    return written;
}

}  // namespace

SSL_CTX* makeServerContext(const QString& dir, bool wrongHost, QString* error) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    SSL_CTX* ctx = nullptr;
    const char* name = wrongHost ? "wrong-host.example.invalid" : "localhost";
    const char* altNames =
        wrongHost ? "DNS:wrong-host.example.invalid" : "DNS:localhost,IP:127.0.0.1,IP:::1";
    bool ok = key && cert;
    if (ok) {
        // The version field counts from zero, so 2 means X.509 v3.
        X509_set_version(cert, 2);
        // Masking to 31 bits keeps the serial a positive value that fits a long.
        ASN1_INTEGER_set(X509_get_serialNumber(cert),
                         long(QDateTime::currentSecsSinceEpoch() & 0x7fffffff));
        // Backdating one hour lets clients whose clocks run up to an hour behind still accept the
        // certificate.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* subject = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("owasim"), -1, -1, 0);
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
        // Issuer equal to subject makes the certificate its own root.
        X509_set_issuer_name(cert, subject);
        // CA:TRUE lets a client that trusts cert.pem use it directly as its anchor.
        ok = addExtension(cert, NID_subject_alt_name, altNames) &&
             addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
             X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        // Creates any missing directories on the path first.
        QDir().mkpath(dir);
        ok = writePem(QDir(dir).filePath("cert.pem"), false, key, cert) &&
             writePem(QDir(dir).filePath("key.pem"), true, key, cert);
        if (!ok) *error = "cannot write the certificate into " + dir;
    } else {
        *error = "cannot make a certificate";
    }
    if (ok) {
        ctx = SSL_CTX_new(TLS_server_method());
        ok =
            ctx && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
        if (!ok) *error = "cannot set up TLS";
    }
    // A context that exists but failed setup is freed, so null always means failure.
    if (!ok && ctx) {
        SSL_CTX_free(ctx);
        ctx = nullptr;
    }
    // The context keeps its own references, so freeing these here is done on success as well as
    // failure.
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
}

}  // namespace owasim
