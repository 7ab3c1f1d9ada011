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

// False when a sign-in that began on an https page would send credentials or tokens to
// a plain http address: a page must not be able to move them off the encrypted channel.
inline bool KeepsTransportSecurity(const QString& pageUrl, const QString& targetUrl) {
    CParsedUrl page, target;
    if (!ParseUrl(pageUrl, page) || page.serviceType != AFX_INET_SERVICE_HTTPS) return true;
    return ParseUrl(targetUrl, target) && target.serviceType == AFX_INET_SERVICE_HTTPS;
}
