/*
 * Holds the HTTP request and response helpers the simulator's handlers share: case-insensitive
 * header lookup, cookie and query reading, canned redirect, HTML and rejection responses, and the
 * escaping and form parsing used to check what browsers post. Requests are only read. Response
 * builders return a value the handler can change further with setHeader, addHeader and the cookie
 * helpers. parseUrlEncodedForm and checkFormFields work as a pair: the parser stops at the first
 * malformed field and records why, and the checker reports that error before any field rule.
 */
#include "HttpMessage.h"

#include <QDateTime>
#include <QStringDecoder>

namespace owasim {

namespace {

// Header names compare without case. Cookie and form names elsewhere compare exactly.
bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

QByteArray Request::header(const QByteArray& name) const {
    // Only the first header of this name counts; repeats are not joined.
    for (const auto& h : headers)
        if (sameName(h.first, name)) return h.second;
    return {};
}

bool Request::hasHeader(const QByteArray& name) const {
    for (const auto& h : headers)
        if (sameName(h.first, name)) return true;
    return false;
}

// Example: Host "[::1]:8443" gives "[::1]" and "Server:80" gives "server". An opening bracket with
// no ']' returns the whole lower-cased value.
QByteArray Request::hostName() const {
    QByteArray host = header("Host").trimmed().toLower();
    if (host.startsWith('[')) {
        const int end = host.indexOf(']');
        return end > 0 ? host.left(end + 1) : host;
    }
    const int colon = host.indexOf(':');
    return colon >= 0 ? host.left(colon) : host;
}

QByteArray Request::origin() const {
    QByteArray out = tls ? "https://" : "http://";
    out += hostName();
    if (!((tls && localPort == 443) || (!tls && localPort == 80)))
        out += ":" + QByteArray::number(localPort);
    return out;
}

QByteArray Request::cookie(const QByteArray& name) const {
    for (const auto& h : headers) {
        if (!sameName(h.first, "Cookie")) continue;
        // Every Cookie header is searched. Pieces without '=' or with an empty name are skipped,
        // names compare with case, and the first match wins, its value returned undecoded.
        for (const QByteArray& part : h.second.split(';')) {
            const QByteArray item = part.trimmed();
            const int eq = item.indexOf('=');
            if (eq > 0 && item.left(eq) == name) return item.mid(eq + 1);
        }
    }
    return {};
}

QByteArray Request::queryValue(const QByteArray& name) const {
    for (const QByteArray& part : query.split('&')) {
        const int eq = part.indexOf('=');
        const QByteArray key = eq >= 0 ? part.left(eq) : part;
        // The key is compared undecoded, and the value is decoded with '+' as space. A bare key
        // with no '=' gives an empty value, the same as an absent key.
        if (key == name) return eq >= 0 ? percentDecode(part.mid(eq + 1), true) : QByteArray();
    }
    return {};
}

QByteArray Request::contentTypeBase() const {
    QByteArray type = header("Content-Type");
    const int semi = type.indexOf(';');
    if (semi >= 0) type.truncate(semi);
    // Example: "Application/X-WWW-Form-Urlencoded; charset=UTF-8" gives
    // "application/x-www-form-urlencoded", so callers can compare it with a lower-case constant.
    return type.trimmed().toLower();
}

// Replaces the value of the first header of this name, in any case, keeping its spelling and
// position. addHeader is the one for lines that may repeat, such as Set-Cookie.
void Response::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& h : headers)
        if (sameName(h.first, name)) {
            h.second = value;
            return;
        }
    headers.append({name, value});
}

void Response::addHeader(const QByteArray& name, const QByteArray& value) {
    headers.append({name, value});
}

QByteArray Response::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (sameName(h.first, name)) return h.second;
    return {};
}

void Response::setCookie(const QByteArray& name, const QByteArray& value, bool secure,
                         bool httpOnly) {
    QByteArray line = name + "=" + value + "; path=/";
    if (secure) line += "; secure";
    if (httpOnly) line += "; HttpOnly";
    addHeader("Set-Cookie", line);
}

// The cookie is cleared by sending it empty with an expiry in the past, on the same path setCookie
// uses.
void Response::expireCookie(const QByteArray& name) {
    addHeader("Set-Cookie", name + "=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT");
}

Response Response::redirect(const QByteArray& location, int status) {
    Response r;
    r.status = status;
    r.setHeader("Location", location);
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    // The body repeats the location HTML-escaped inside a link, so a location holding quotes or
    // '&' stays inside the href.
    r.body = "<html><head><title>Object moved</title></head><body><h2>Object moved to <a href=\"" +
             htmlEscape(location) + "\">here</a>.</h2></body></html>\r\n";
    return r;
}

Response Response::html(const QByteArray& body, int status) {
    Response r;
    r.status = status;
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    r.body = body;
    return r;
}

// The reason appears escaped in the page and unescaped in rejection, which the response carries
// besides its status.
Response Response::reject(int status, const QByteArray& reason) {
    Response r =
        html("<html><head><title>" + QByteArray::number(status) + " " + reasonPhrase(status) +
                 "</title></head><body><h1>" + reasonPhrase(status) + "</h1><p>" +
                 htmlEscape(reason) + "</p></body></html>\r\n",
             status);
    r.rejection = reason;
    return r;
}

// Only the statuses listed here have their names; any other code gets the word "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 207:
            return "Multi-Status";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 407:
            return "Proxy Authentication Required";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Request Entity Too Large";
        case 415:
            return "Unsupported Media Type";
        case 431:
            return "Request Header Fields Too Large";
        case 440:
            return "Login Timeout";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

QByteArray percentDecode(const QByteArray& text, bool plusIsSpace) {
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must exist and be hex, or the '%' is copied as it is. "%2F" gives "/", while
        // "%2" at the end or "%zz" stay unchanged.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray percentEncode(const QByteArray& text) {
    QByteArray out;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        // Only letters, digits, '-', '_' and '.' pass unchanged. Every other byte, '/' and '~'
        // included, becomes %XX in upper-case hex, so "/owa/" gives "%2Fowa%2F".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray htmlEscape(const QByteArray& text) {
    QByteArray out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// OWA's script serialiser escapes quotes, slashes and angle brackets with a backslash.
QByteArray jsEscape(const QByteArray& text) {
    QByteArray out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '/':
                out += "\\/";
                break;
            case '>':
                out += "\\>";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

QByteArray stripTrailingCrlf(QByteArray body) {
    // Drops one trailing CRLF only, so a body ending in two keeps the first.
    if (body.endsWith("\r\n")) body.chop(2);
    return body;
}

bool isValidUtf8(const QByteArray& text) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoded text is discarded. Decoding runs only so that the decoder records whether any
    // byte sequence was invalid UTF-8.
    const QString decoded = decoder.decode(text);
    return !decoder.hasError();
}

QByteArray encodePath(const QByteArray& path) {
    // Each segment is encoded on its own so the slashes stay: "/my docs/a&b" gives
    // "/my%20docs/a%26b".
    QList<QByteArray> parts = path.split('/');
    for (QByteArray& part : parts) part = percentEncode(part);
    return parts.join('/');
}

QByteArray FormFields::value(const QByteArray& name) const {
    // Returns the first pair with this exact name. parseUrlEncodedForm refuses duplicates, so in a
    // parsed form it is the only one.
    for (const auto& p : pairs)
        if (p.first == name) return p.second;
    return {};
}

bool FormFields::has(const QByteArray& name) const {
    for (const auto& p : pairs)
        if (p.first == name) return true;
    return false;
}

FormFields parseUrlEncodedForm(QByteArray body) {
    FormFields form;
    body = stripTrailingCrlf(body);
    if (body.isEmpty()) return form;
    for (const QByteArray& part : body.split('&')) {
        if (part.isEmpty()) continue;  // "a=1&" as the auto-submitted forms write it
        const int eq = part.indexOf('=');
        // eq 0 is a field with an empty name and -1 is one with no '='; both end the parse. A name
        // with an empty value, "a=", is accepted.
        if (eq <= 0) {
            form.ok = false;
            form.error = "form field without a name or '=': " + part.left(40);
            return form;
        }
        // Raw spaces, control bytes and bytes 127 and above are refused, so a browser must have
        // encoded them as '+' or %XX. The check runs on the undecoded text.
        for (char c : part)
            if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127) {
                form.ok = false;
                form.error = "form field with an unencoded character: " + part.left(40);
                return form;
            }
        // Duplicates are found after decoding, so "a=1&%61=2" is refused too.
        const QByteArray name = percentDecode(part.left(eq), true);
        if (form.has(name)) {
            form.ok = false;
            form.error = "form field given twice: " + name;
            return form;
        }
        form.pairs.append({name, percentDecode(part.mid(eq + 1), true)});
    }
    return form;
}

QByteArray checkFormFields(const FormFields& form, const QList<QByteArray>& required,
                           const QList<QByteArray>& optional) {
    // Parse errors come first, then the first missing required field in list order, then the first
    // unknown field in the form's order. An empty result means the form passed.
    if (!form.ok) return form.error;
    for (const QByteArray& name : required)
        if (!form.has(name)) return "missing form field '" + name + "'";
    for (const auto& p : form.pairs)
        if (!required.contains(p.first) && !optional.contains(p.first))
            return "unknown form field '" + p.first + "'";
    return {};
}

}  // namespace owasim
