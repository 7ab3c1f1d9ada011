#pragma once

#include <QRegularExpression>

#include "OwaSimProcess.h"
#include "TestBrowser.h"

namespace kptest {

// The account every test simulator runs with; the password needs URL-encoding.
inline const QByteArray kUser = "alice";
inline const QByteArray kPassword = "s3cret pass+word&more";

inline QStringList account() {
    return {"--user", QString::fromUtf8(kUser), "--password", QString::fromUtf8(kPassword)};
}

inline QByteArray between(const QByteArray& text, const QByteArray& start, const QByteArray& end) {
    const int from = text.indexOf(start);
    if (from < 0) return {};
    const int to = text.indexOf(end, from + start.size());
    return to < 0 ? QByteArray() : text.mid(from + start.size(), to - from - start.size());
}

// Sign-in walks as the client makes them; each returns the last answer.
Answer signInOwa2003(TestBrowser& b, const OwaSimProcess& sim,
                     const QByteArray& password = kPassword);
Answer signInOwa(TestBrowser& b, const OwaSimProcess& sim, const QByteArray& password = kPassword,
                 const QString& entry = {});
// The OWA 2007/2010 sign-in post as the client writes it (private: flags=4, trusted=4).
QByteArray owaSignInBody(const QString& destination, bool privateComputer = true,
                         const QByteArray& password = kPassword);
Answer signInIsa(TestBrowser& b, const OwaSimProcess& sim, int version,
                 const QByteArray& password = kPassword);
Answer signInOffice365(TestBrowser& b, const OwaSimProcess& sim,
                       const QByteArray& password = kPassword);
Answer signInWaymark(TestBrowser& b, const OwaSimProcess& sim,
                     const QByteArray& password = kPassword);

// OWA 2007/2010 Save params as the client writes them (canary after ReadRcpt).
QByteArray saveParams(
    const QByteArray& subject, const QByteArray& to, const QByteArray& canary,
    const QByteArray& body = "&lt;HTML&gt;&lt;BODY&gt;Hi&lt;/BODY&gt;&lt;/HTML&gt;");

}  // namespace kptest
