#pragma once

#include <QString>

// Service types as the HTTP client reports them for a parsed address.
namespace InternetService {
constexpr unsigned Ftp = 1;
constexpr unsigned Http = 3;
constexpr unsigned Https = 0x100B;
}  // namespace InternetService

// An absolute address taken apart the way the sign-in steps need it.
struct CServiceUrl {
    unsigned nService = 0;  // InternetService
    QString sServer;        // host name, without user name or port
    quint16 nPort = 0;      // as given, else the scheme's default
    QString sObject;        // path and query; "/" when the address has none
};

// Splits "scheme://[user[:password]@]host[:port][/path][?query]" for http, https and
// ftp, ignoring blanks, carriage returns and line feeds around it (a header value is
// passed as read). False for anything else, an empty host or a bad port.
bool SplitServiceUrl(const QString& url, CServiceUrl& parts);

// "https://" for the HTTPS service, otherwise "http://", then server and path. No port:
// the request goes over the connection already open, the address names only the path
// and the Host header.
QString BuildUrl(unsigned service, const QString& server, const QString& path);
