#include "composer/MailboxUrl.h"

namespace {
constexpr const char* kHttp = "http://";
constexpr const char* kHttps = "https://";
}  // namespace

QString NormaliseMailboxUrl(const QString& address) {
    QString url = address.trimmed();
    url.replace(u'\\', u'/');
    if (!url.endsWith(u'/') && !url.contains(u'?')) url += u'/';
    if (!url.startsWith(QLatin1String(kHttp), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String(kHttps), Qt::CaseInsensitive))
        url.prepend(QLatin1String(kHttp));
    return url;
}
