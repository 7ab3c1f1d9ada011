/*
 * Supplies helpers shared by the HTTP code: a user-agent string chosen from the installed browser
 * version, error texts built from a context, a system message and a number, and lookups of one
 * cookie or header value. The browser version is read from the registry once per process, and both
 * GetUserAgent and IsIE7OrLater answer from that same cached result. The cookie and header lookups
 * are plain case-sensitive substring searches.
 */
#include "net/http/HttpHelpers.h"

#include <mutex>

#include "common/Language.h"
#include "common/Settings.h"
#include "net/http/CookieJar.h"
#include "net/http/HttpErrors.h"
#include "net/http/HttpTexts.h"
#include "platform/SystemError.h"

namespace {

constexpr const char* kIeKey = "SOFTWARE\\Microsoft\\Internet Explorer";
constexpr const char* kIeVersionValue = "Version";
constexpr const char* kAgentIe7 = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0; KTPT)";
constexpr const char* kAgentIe6 = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; KTPT)";
// The cookie text of one URL is read into a buffer of this many characters.
constexpr int kCookieBufferChars = 8192;
// Capacity FormatErrorText passes on. A system text fits when its length plus 2 is at most 1024,
// so up to 1022 characters.
constexpr int kSystemTextChars = 1024;

struct AgentInfo {
    QString userAgent;
    bool ie7OrLater = false;
};

// std::call_once makes concurrent first callers wait for a single registry read, after which every
// call returns the same cached values.
const AgentInfo& Agent() {
    static std::once_flag once;
    static AgentInfo info;
    std::call_once(once, [] {
        QString version;
        // A failed read leaves an empty version. That gives major 0 and the IE6 agent string.
        if (!RegReadString(HKEY_LOCAL_MACHINE, QString::fromLatin1(kIeKey),
                           QString::fromLatin1(kIeVersionValue), version))
            version.clear();
        info.ie7OrLater = IeMajorVersion(version) > 6;
        info.userAgent = UserAgentForIeVersion(version);
    });
    return info;
}

}  // namespace

// Reads the digits before the first dot: "11.0.9600" gives 11 and "7.0" gives 7. The scan stops at
// a non-digit, so "8a.1" gives 8. A missing dot or a leading dot gives 0.
int IeMajorVersion(const QString& version) {
    const qsizetype dot = version.indexOf(u'.');
    if (dot <= 0) return 0;
    int major = 0;
    for (qsizetype i = 0; i < dot && version[i].isDigit(); ++i)
        major = major * 10 + version[i].digitValue();
    return major;
}

QString UserAgentForIeVersion(const QString& version) {
    // Majors above 6 select the IE7 string; "6.0", an empty text and any text without a dot select
    // the IE6 one.
    return QString::fromLatin1(IeMajorVersion(version) > 6 ? kAgentIe7 : kAgentIe6);
}

QString GetUserAgent() { return Agent().userAgent; }

bool IsIE7OrLater() { return Agent().ie7OrLater; }

void GetSystemErrorText(unsigned long code, QString& buffer, int capacity) {
    QString text = WinInetErrorText(code);
    if (text.isEmpty()) text = SystemErrorText(code);
    if (text.isEmpty()) {
        buffer = HttpText(kTextUnknownSystemError);
        return;
    }
    // Line breaks become blanks and trailing blanks are chopped, so "Text.\r\n" ends as "Text.".
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    while (text.endsWith(u' ')) text.chop(1);
    buffer = capacity >= text.size() + 2 ? text : HttpText(kTextSystemTextTooLarge);
}

// The hex part is padded and upper-cased: code 12029 becomes "2edd", then "00002EDD".
QString FormatErrorText(const QString& context, unsigned long code, QString* destination) {
    QString systemText;
    GetSystemErrorText(code, systemText, kSystemTextChars);
    const QString exact =
        QStringLiteral("%1: %2\n\n%3: %4\n\n%5: %6 (0x%7)")
            .arg(HttpText(kTextContextLabel), context, HttpText(kTextSystemTextLabel), systemText,
                 HttpText(kTextErrorLabel), QString::number(code),
                 QString::number(code, 16).rightJustified(8, u'0').toUpper());
    if (destination) *destination = exact;
    return exact;
}

bool GetCookieValue(const QString& url, const QString& name, QString& value) {
    value.clear();
    if (url.isEmpty() || name.isEmpty()) return false;
    QString key = name;
    // The name gets "=" so "b" matches "b=". For cookie text "a=1; b=2" the value runs from after
    // "b=" to the next ";" or the end, giving "2".
    if (!key.endsWith(u'=')) key += u'=';
    QString cookies;
    if (!InternetGetCookie(url, QString(), cookies)) return false;
    // Cookie text of 8192 characters or more is refused, as the fixed-size read would have been.
    if (cookies.size() >= kCookieBufferChars)
        return false;  // WinINet fails with ERROR_INSUFFICIENT_BUFFER
    const qsizetype at = cookies.indexOf(key);
    if (at < 0) return false;
    const qsizetype start = at + key.size();
    const qsizetype end = cookies.indexOf(u';', start);
    value = cookies.mid(start, end < 0 ? -1 : end - start);
    return true;
}

// For "Content-Type: text/html\r\n" the value is " text/html\r", keeping the leading blank and the
// carriage return. A header present with an empty value still returns false.
bool GetHeaderValue(const QString& headers, const QString& name, QString& value) {
    value.clear();
    QString key = name;
    if (!key.endsWith(u':')) key += u':';
    const qsizetype at = headers.indexOf(key);
    if (at >= 0) {
        const qsizetype start = at + key.size();
        const qsizetype end = headers.indexOf(u'\n', start);
        value = headers.mid(start, end < 0 ? -1 : end - start);
    }
    return !value.isEmpty();
}
