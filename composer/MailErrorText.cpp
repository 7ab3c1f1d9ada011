/*
 * Turns the builder's error text into what the user sees. A text whose first word begins with
 * "HTTP/" is treated as a status line and replaced by the system message for the error chosen from
 * its status code.
 */
#include "composer/MailErrorText.h"

#include "platform/SystemError.h"

namespace {

constexpr const char* kStatusLinePrefix = "HTTP/";

// Only 401, 404 and 503 have their own errors; every other code, and an empty one, gives the
// unexpected-network-error message.
unsigned long ErrorForStatus(const QString& status) {
    if (status == u"401") return ERROR_ACCESS_DENIED;
    if (status == u"404") return NERR_ResourceNotFound;
    if (status == u"503") return ERROR_SERVICE_NOT_ACTIVE;
    return ERROR_UNEXP_NET_ERR;
}

}  // namespace

QString SystemMessageWithCode(unsigned long code) {
    return SystemErrorText(code) + QStringLiteral(" (0x%1)").arg(code, 0, 16);
}

QString FormMailErrorText(const QString& sErrorText) {
    const QString text = sErrorText.trimmed();
    if (text.isEmpty()) return SystemMessageWithCode(ERROR_UNEXP_NET_ERR);

    // "HTTP/1.1 401 Unauthorized" gives first "HTTP/1.1" and second "401", which maps to access
    // denied; a bare "HTTP/1.1" leaves second empty.
    const qsizetype firstSpace = text.indexOf(u' ');
    const QString first = firstSpace < 0 ? text : text.left(firstSpace);
    if (!first.startsWith(QLatin1String(kStatusLinePrefix), Qt::CaseInsensitive)) return text;

    QString second;
    if (firstSpace >= 0) {
        const qsizetype nextSpace = text.indexOf(u' ', firstSpace + 1);
        second = text.mid(firstSpace + 1, nextSpace < 0 ? -1 : nextSpace - firstSpace - 1);
    }
    return SystemMessageWithCode(ErrorForStatus(second));
}
