#pragma once

#include <QString>

// A self-signed certificate for 127.0.0.1 made with the openssl command in `folder`.
struct CTestCertificate {
    QString certificateFile;
    QString keyFile;
    QString sha256Fingerprint;  // "AB:CD:…", as the certificate prompt shows it
};

bool MakeSelfSignedCertificate(const QString& folder, const QString& name, CTestCertificate& out);
