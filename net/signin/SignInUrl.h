#pragma once

#include <QString>

#include "net/http/HttpUrl.h"

// "https://" for the HTTPS service, otherwise "http://", then server and path. No port:
// the request goes over the connection already open, the address names only the path
// and the Host header.
inline QString BuildUrl(unsigned long service, const QString& server, const QString& path) {
    const QLatin1String scheme(service == AFX_INET_SERVICE_HTTPS ? "https://" : "http://");
    return scheme + server + path;
}
