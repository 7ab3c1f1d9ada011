#pragma once

#include <QString>

#include "net/http/CookieJar.h"

// Empties the process-wide cookie jar. Cookies ignore ports, so a session of an earlier
// simulator in the same test program would otherwise reach the next one.
inline void ForgetAllCookies() {
    for (const CHttpCookie& cookie : CopyAllCookies()) {
        const QString url = QStringLiteral("%1://%2%3")
                                .arg(cookie.secure ? "https" : "http", cookie.domain, cookie.path);
        QString data = cookie.name + QStringLiteral("=; path=") + cookie.path +
                       QStringLiteral("; expires=Thu, 01-Jan-1970 00:00:00 GMT");
        if (!cookie.hostOnly) data += QStringLiteral("; domain=") + cookie.domain;
        InternetSetCookie(url, QString(), data);
    }
}
