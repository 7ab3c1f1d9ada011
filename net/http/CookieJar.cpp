/*
 * Implements WinINet-style cookie calls on top of the process-wide libcurl cookie jar, reached
 * through CHttpShare::WithJarHandle. Setting parses a Set-Cookie text into a CHttpCookie and
 * checks it against the URL's host, then renders it as a Netscape cookie-file line and hands it to
 * libcurl through CURLOPT_COOKIELIST. Reading pulls the whole jar as Netscape lines through
 * CURLINFO_COOKIELIST and parses them back. It then filters them by expiry, secure flag, domain
 * and path as a request to the URL would. No cookie is kept in this file; the jar is the only
 * store.
 */
#include "net/http/CookieJar.h"

#include <curl/curl.h>

#include <QDateTime>
#include <algorithm>

#include "net/http/HttpShare.h"
#include "net/http/HttpUrl.h"

namespace {

// libcurl marks HttpOnly cookies by prefixing the domain field of the Netscape line with this
// text.
constexpr const char* kHttpOnlyPrefix = "#HttpOnly_";

qint64 Now() { return QDateTime::currentSecsSinceEpoch(); }

// An expiry of 0 marks a session cookie, which never counts as expired; one expiring exactly now
// does.
bool Expired(const CHttpCookie& cookie, qint64 now) {
    return cookie.expires != 0 && cookie.expires <= now;
}

// One line of libcurl's cookie list (the Netscape cookie file format).
bool ParseNetscapeLine(QString line, CHttpCookie& cookie) {
    // Resets first, so the output holds no values from an earlier cookie.
    cookie = CHttpCookie{};
    if (line.startsWith(QLatin1String(kHttpOnlyPrefix))) {
        cookie.httpOnly = true;
        line = line.mid(int(qstrlen(kHttpOnlyPrefix)));
    }
    // Seven tab-separated fields: domain, subdomain flag, path, secure, expiry, name, value. For
    // example "#HttpOnly_.a.b\tTRUE\t/\tFALSE\t0\tsid\tx" gives an HttpOnly session cookie sid=x
    // for a.b and its sub-domains.
    const QStringList fields = line.split(u'\t');
    if (fields.size() < 7) return false;
    cookie.domain = fields[0];
    cookie.hostOnly = fields[1] != QLatin1String("TRUE");
    if (cookie.domain.startsWith(u'.')) cookie.domain = cookie.domain.mid(1);
    cookie.domain = cookie.domain.toLower();
    cookie.path = fields[2];
    cookie.secure = fields[3] == QLatin1String("TRUE");
    cookie.expires = fields[4].toLongLong();
    cookie.name = fields[5];
    // Any further fields are joined back into the value, so a tab inside it survives.
    cookie.value = fields.mid(6).join(u'\t');
    return true;
}

// The inverse of ParseNetscapeLine: a domain cookie gets the leading dot and TRUE.
QByteArray NetscapeLine(const CHttpCookie& cookie) {
    QByteArray line;
    if (cookie.httpOnly) line += kHttpOnlyPrefix;
    line += (cookie.hostOnly ? QString() : QStringLiteral(".")).toUtf8() + cookie.domain.toUtf8();
    line += cookie.hostOnly ? "\tFALSE\t" : "\tTRUE\t";
    line += cookie.path.toUtf8();
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += QByteArray::number(cookie.expires);
    line += '\t' + cookie.name.toUtf8() + '\t' + cookie.value.toUtf8();
    return line;
}

// Lines that do not parse are dropped; the list libcurl returns is freed here.
QList<CHttpCookie> AllCookies() {
    QList<CHttpCookie> cookies;
    CHttpShare::Instance().WithJarHandle([&](CURL* handle) {
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
        for (curl_slist* item = list; item; item = item->next) {
            CHttpCookie cookie;
            if (ParseNetscapeLine(QString::fromUtf8(item->data), cookie)) cookies.append(cookie);
        }
        curl_slist_free_all(list);
    });
    return cookies;
}

// Domain cookies match sub-hosts only at a dot: "x.a.b" matches domain "a.b", but "xa.b" does not.
bool DomainMatches(const QString& host, const CHttpCookie& cookie) {
    if (host == cookie.domain) return true;
    return !cookie.hostOnly && host.endsWith(u'.' + cookie.domain);
}

bool PathMatches(const QString& requestPath, const QString& cookiePath) {
    if (cookiePath.isEmpty() || requestPath == cookiePath) return true;
    if (!requestPath.startsWith(cookiePath)) return false;
    // The index is in range because the request path starts with, and differs from, the cookie
    // path, so it is longer. "/d" matches "/d/x" but not "/dx".
    return cookiePath.endsWith(u'/') || requestPath[cookiePath.size()] == u'/';
}

// The path part of an object path, without query or fragment.
QString RequestPath(const QString& objectPath) {
    // Cuts at the earlier of '?' and '#': "/a?b#c" gives "/a".
    qsizetype end = objectPath.size();
    for (QChar stop : {u'?', u'#'}) {
        const qsizetype at = objectPath.indexOf(stop);
        if (at >= 0) end = std::min(end, at);
    }
    return objectPath.left(end);
}

QString DefaultCookiePath(const QString& requestPath) {
    const qsizetype slash = requestPath.lastIndexOf(u'/');
    // "/a/b" gives "/a"; "/a", "a" and "" give "/".
    return slash <= 0 ? QStringLiteral("/") : requestPath.left(slash);
}

QString HostWithoutBrackets(const QString& serverName) {
    if (serverName.startsWith(u'[') && serverName.endsWith(u']'))
        return serverName.mid(1, serverName.size() - 2);
    return serverName;
}

// These characters would split the tab-separated line or start another one.
bool ValidCookieText(const QString& text) {
    return !text.contains(u'\t') && !text.contains(u'\r') && !text.contains(u'\n') &&
           !text.contains(QChar(0));
}

}  // namespace

bool InternetSetCookie(const QString& url, const QString& name, const QString& data) {
    CParsedUrl parsed;
    if (!ParseUrl(url, parsed)) return false;
    // With a name, `data` holds the value and any attributes.
    const QString text = name.isEmpty() ? data : name + u'=' + data;
    const QStringList parts = text.split(u';');
    const QString pair = parts.first();
    const qsizetype equals = pair.indexOf(u'=');
    if (equals < 0) return false;

    CHttpCookie cookie;
    cookie.name = pair.left(equals).trimmed();
    cookie.value = pair.mid(equals + 1).trimmed();
    cookie.domain = HostWithoutBrackets(parsed.serverName);
    cookie.path = DefaultCookiePath(RequestPath(parsed.objectPath));
    if (cookie.name.isEmpty() || !ValidCookieText(cookie.name) || !ValidCookieText(cookie.value))
        return false;

    // Max-Age beats Expires in either order: a later Expires is ignored, and a later Max-Age
    // overwrites.
    bool haveMaxAge = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString attribute = parts[i].trimmed();
        const qsizetype eq = attribute.indexOf(u'=');
        const QString key = (eq < 0 ? attribute : attribute.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : attribute.mid(eq + 1).trimmed();
        // A path attribute that does not start with '/' leaves the default path in place.
        if (key == QLatin1String("path") && value.startsWith(u'/') && ValidCookieText(value)) {
            cookie.path = value;
        } else if (key == QLatin1String("domain") && !value.isEmpty()) {
            QString domain = value.toLower();
            if (domain.startsWith(u'.')) domain = domain.mid(1);
            const QString host = HostWithoutBrackets(parsed.serverName);
            if (host != domain && !host.endsWith(u'.' + domain))
                return false;  // a cookie for another site
            cookie.domain = domain;
            cookie.hostOnly = false;
        } else if (key == QLatin1String("expires") && !haveMaxAge) {
            const time_t when = curl_getdate(value.toLatin1().constData(), nullptr);
            // An unparsable date (-1) is ignored; a date at or before 1970 becomes 1, which reads
            // as expired rather than as a session cookie.
            if (when != -1) cookie.expires = qMax<qint64>(1, when);
        } else if (key == QLatin1String("max-age")) {
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            if (ok) {
                haveMaxAge = true;
                // Zero or a negative value sets the expiry to 1, in the past, which removes the
                // cookie.
                cookie.expires = seconds <= 0 ? 1 : Now() + seconds;
            }
        } else if (key == QLatin1String("secure")) {
            cookie.secure = true;
        } else if (key == QLatin1String("httponly")) {
            cookie.httpOnly = true;
        }
    }

    const QByteArray line = NetscapeLine(cookie);
    // The result is whether libcurl accepted the line.
    return CHttpShare::Instance().WithJarHandle([&](CURL* handle) {
        return curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.constData()) == CURLE_OK;
    });
}

bool InternetGetCookie(const QString& url, const QString& name, QString& cookieData) {
    cookieData.clear();
    CParsedUrl parsed;
    if (!ParseUrl(url, parsed)) return false;
    const QString host = HostWithoutBrackets(parsed.serverName);
    const QString path = RequestPath(parsed.objectPath);
    // Secure cookies are sent only for https URLs.
    const bool secureUrl = parsed.serviceType == AFX_INET_SERVICE_HTTPS;
    const qint64 now = Now();

    QList<CHttpCookie> matching;
    for (const CHttpCookie& cookie : AllCookies()) {
        if (Expired(cookie, now) || (cookie.secure && !secureUrl) || !DomainMatches(host, cookie) ||
            !PathMatches(path, cookie.path))
            continue;
        matching.append(cookie);
    }
    // Stable, so cookies with paths of equal length keep the jar's order; with a name, the first
    // match, the one with the longest path, wins.
    std::stable_sort(
        matching.begin(), matching.end(),
        [](const CHttpCookie& a, const CHttpCookie& b) { return a.path.size() > b.path.size(); });
    QStringList pairs;
    for (const CHttpCookie& cookie : matching) {
        if (name.isEmpty())
            pairs.append(cookie.name + u'=' + cookie.value);
        else if (cookie.name == name)
            pairs.append(cookie.value);
    }
    if (pairs.isEmpty()) return false;
    cookieData = name.isEmpty() ? pairs.join(QLatin1String("; ")) : pairs.first();
    return true;
}

QList<CHttpCookie> CopyAllCookies() {
    QList<CHttpCookie> cookies = AllCookies();
    const qint64 now = Now();
    cookies.removeIf([now](const CHttpCookie& cookie) { return Expired(cookie, now); });
    return cookies;
}
