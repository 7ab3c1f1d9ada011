/*
 * Reads the Exchange front-end and mailbox store versions out of raw response headers. An
 * X-OWA-Version header settles both at once. Otherwise the first two MS-WebStorage headers,
 * matched case-insensitively, give the front end and the mailbox, and StoreVersionOf parses each
 * one.
 */
#include "net/signin/StoreVersions.h"

namespace {

inline constexpr char kOwa2007Version[] = "X-OWA-Version: 8.";
inline constexpr char kOwa2010Version[] = "X-OWA-Version: 14.";
inline constexpr char kWebStorage[] = "ms-webstorage:";  // searched in lower-cased headers

int StoreVersionOf(const QString& value) {
    const QString text = value.trimmed();
    // Values of four characters or fewer are unknown; the length test also keeps text[3] in range.
    // Examples: "6.0.6249.0" gives Exchange2000, "6.5.7638.1" gives Exchange2003, and
    // "08.01.0240.003" gives Exchange2007.
    if (text.size() <= 4) return StoreVersion::None;
    if (text[0] == QChar('6') && text[1] == QChar('.') && text[3] == QChar('.')) {
        if (text[2] == QChar('0')) return StoreVersion::Exchange2000;
        if (text[2] == QChar('5')) return StoreVersion::Exchange2003;
        return StoreVersion::None;
    }
    if (text.startsWith(QLatin1String("08."))) return StoreVersion::Exchange2007;
    return StoreVersion::None;
}

// The version of the next MS-WebStorage header from `from`; `from` moves past it.
int NextWebStorageVersion(const QString& headers, qsizetype& from) {
    const qsizetype at = headers.indexOf(QLatin1String(kWebStorage), from);
    if (at < 0) {
        from = headers.size();
        return StoreVersion::None;
    }
    const qsizetype valueStart = at + qstrlen(kWebStorage);
    // The value runs to the end of the line. A trailing "\r" is removed by the trim in
    // StoreVersionOf.
    qsizetype valueEnd = headers.indexOf(QChar('\n'), valueStart);
    if (valueEnd < 0) valueEnd = headers.size();
    from = valueEnd;
    return StoreVersionOf(headers.mid(valueStart, valueEnd - valueStart));
}

}  // namespace

CStoreVersions GetStoreVersions(const QString& rawHeaders) {
    // Raw headers start with the status line, so a match at their very start is ignored.
    if (rawHeaders.indexOf(QLatin1String(kOwa2007Version)) > 0)
        return {StoreVersion::Exchange2007, StoreVersion::Exchange2007};
    if (rawHeaders.indexOf(QLatin1String(kOwa2010Version)) > 0)
        return {StoreVersion::Exchange2010, StoreVersion::Exchange2010};

    const QString headers = rawHeaders.toLower();
    qsizetype from = 0;
    CStoreVersions versions;
    if (headers.indexOf(QLatin1String(kWebStorage)) < 0) return versions;
    versions.nFirst = NextWebStorageVersion(headers, from);
    versions.nSecond = NextWebStorageVersion(headers, from);
    // A single 2000/2003 header stands for both front end and mailbox, so (2, None) becomes (2, 2)
    // and is not taken for a split setup.
    if ((versions.nFirst == StoreVersion::Exchange2000 ||
         versions.nFirst == StoreVersion::Exchange2003) &&
        versions.nSecond == StoreVersion::None)
        versions.nSecond = versions.nFirst;
    return versions;
}
