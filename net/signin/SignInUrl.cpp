/*
 * Splits a service address into its service, server, port and object, and joins a scheme, server
 * and path back into an address. Splitting accepts only the three listed schemes, and joining
 * writes no port.
 */
#include "net/signin/SignInUrl.h"

namespace {

struct SchemeInfo {
    const char* name;
    unsigned service;
    quint16 defaultPort;
};

// These are the only schemes accepted. Each gives its service constant and the port used when the
// address names none.
constexpr SchemeInfo kSchemes[] = {
    {"http", InternetService::Http, 80},
    {"https", InternetService::Https, 443},
    {"ftp", InternetService::Ftp, 21},
};

}  // namespace

bool SplitServiceUrl(const QString& url, CServiceUrl& parts) {
    const QString text = url.trimmed();
    // Surrounding spaces are dropped, and "://" must follow a non-empty scheme.
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0) return false;
    const QString scheme = text.left(schemeEnd);
    const SchemeInfo* known = nullptr;
    for (const SchemeInfo& info : kSchemes) {
        if (scheme.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0) known = &info;
    }
    if (!known) return false;

    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = text.size();
    for (const QChar stop : {QChar('/'), QChar('?'), QChar('#')}) {
        const qsizetype at = text.indexOf(stop, authorityStart);
        if (at >= 0 && at < authorityEnd) authorityEnd = at;
    }
    QString authority = text.mid(authorityStart, authorityEnd - authorityStart);
    // User info up to the last "@" is dropped.
    const qsizetype userEnd = authority.lastIndexOf(QChar('@'));
    if (userEnd >= 0) authority = authority.mid(userEnd + 1);

    quint16 port = known->defaultPort;
    const qsizetype colon = authority.lastIndexOf(QChar(':'));
    if (colon >= 0 && !authority.endsWith(QChar(']'))) {
        bool ok = false;
        const uint number = authority.mid(colon + 1).toUInt(&ok);
        if (!ok || number == 0 || number > 65535) return false;
        port = static_cast<quint16>(number);
        authority.truncate(colon);
    }
    if (authority.isEmpty()) return false;

    QString object = text.mid(authorityEnd);
    if (!object.startsWith(QChar('/'))) object.prepend(QChar('/'));
    parts = CServiceUrl{known->service, authority, port, object};
    return true;
}

QString BuildUrl(unsigned service, const QString& server, const QString& path) {
    const QLatin1String scheme(service == InternetService::Https ? "https://" : "http://");
    return scheme + server + path;
}
