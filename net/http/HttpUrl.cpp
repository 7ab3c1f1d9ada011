/*
 * Splits absolute URLs into the parts a request needs, drops a default port from http and https
 * URLs, and percent-encodes request paths. The three functions share no state. ParseUrl checks the
 * scheme, then reads the authority up to the first '/', '?' or '#', drops any user part, and
 * splits the host from the port.
 */
#include "net/http/HttpUrl.h"

#include <QByteArray>

namespace {

struct SchemeInfo {
    const char* scheme;
    unsigned long serviceType;
    quint16 defaultPort;
};

// A scheme missing from this table still parses; it keeps the unknown service type, and port 0
// unless the URL names one.
constexpr SchemeInfo kSchemes[] = {
    {"http", AFX_INET_SERVICE_HTTP, 80},  {"https", AFX_INET_SERVICE_HTTPS, 443},
    {"ftp", AFX_INET_SERVICE_FTP, 21},    {"gopher", AFX_INET_SERVICE_GOPHER, 70},
    {"nntp", AFX_INET_SERVICE_NNTP, 119}, {"telnet", AFX_INET_SERVICE_TELNET, 23},
    {"file", AFX_INET_SERVICE_FILE, 0},   {"mailto", AFX_INET_SERVICE_MAILTO, 0},
    {"news", AFX_INET_SERVICE_NEWS, 119},
};

}  // namespace

bool ParseUrl(const QString& url, CParsedUrl& parsed) {
    // The reset means a false return never leaves fields behind from an earlier parse.
    parsed = CParsedUrl{};
    const QString text = url.trimmed();
    const qsizetype colon = text.indexOf(QLatin1String("://"));
    if (colon <= 0) return false;
    const QString scheme = text.left(colon).toLower();
    // isLetterOrNumber also accepts non-Latin letters, so the > 127 test holds the scheme to
    // ASCII.
    for (QChar c : scheme) {
        if (!(c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.') || c.unicode() > 127)
            return false;
    }
    quint16 defaultPort = 0;
    for (const auto& known : kSchemes) {
        if (scheme == QLatin1String(known.scheme)) {
            parsed.serviceType = known.serviceType;
            defaultPort = known.defaultPort;
        }
    }

    const qsizetype authorityStart = colon + 3;
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < text.size() && text[authorityEnd] != u'/' && text[authorityEnd] != u'?' &&
           text[authorityEnd] != u'#')
        ++authorityEnd;
    QString authority = text.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) authority = authority.mid(at + 1);

    QString host = authority;
    QString portText;
    // A bracketed IPv6 host keeps its colons. Only a ':' right after ']' starts a port:
    // "[::1]:8080" gives "[::1]" and 8080, while "[::1]x" fails.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0) return false;
        host = authority.left(close + 1);
        const QString rest = authority.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':')) return false;
            portText = rest.mid(1);
        }
    } else {
        // "host:" leaves portText empty, so the default port applies.
        const qsizetype portColon = authority.lastIndexOf(u':');
        if (portColon >= 0) {
            host = authority.left(portColon);
            portText = authority.mid(portColon + 1);
        }
    }
    if (host.isEmpty()) return false;
    for (QChar c : host) {
        if (c.isSpace() || c == u'\\') return false;
    }
    quint16 port = defaultPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        if (!ok || value == 0 || value > 65535) return false;
        port = static_cast<quint16>(value);
    }

    parsed.serverName = host.toLower();
    parsed.port = port;
    parsed.objectPath = text.mid(authorityEnd);
    if (parsed.objectPath.isEmpty() || !parsed.objectPath.startsWith(u'/'))
        parsed.objectPath.prepend(u'/');
    return true;
}

QString WithoutDefaultPort(const QString& url) {
    const qsizetype colon = url.indexOf(QLatin1String("://"));
    if (colon <= 0) return url;
    const QString scheme = url.left(colon).toLower();
    QLatin1String defaultPort;
    if (scheme == QLatin1String("http"))
        defaultPort = QLatin1String(":80");
    else if (scheme == QLatin1String("https"))
        defaultPort = QLatin1String(":443");
    else
        return url;
    qsizetype authorityEnd = colon + 3;
    while (authorityEnd < url.size() && url[authorityEnd] != u'/' && url[authorityEnd] != u'?' &&
           url[authorityEnd] != u'#')
        ++authorityEnd;
    const QStringView authority = QStringView(url).mid(colon + 3, authorityEnd - colon - 3);
    if (!authority.endsWith(defaultPort) || authority.size() == defaultPort.size()) return url;
    QString shorter = url;
    shorter.remove(authorityEnd - defaultPort.size(), defaultPort.size());
    return shorter;
}

QByteArray EncodeObjectPath(const QString& objectPath) {
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9". '%' is not in the set, which is why existing
    // escapes pass through.
    const QByteArray bytes = objectPath.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
            c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}
