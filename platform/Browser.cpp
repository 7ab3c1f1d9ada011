#include "platform/Browser.h"

#include <QProcess>
#include <QUrl>

bool OpenInDefaultBrowser(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid()) return false;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // xdg-open is what the desktop's own "open this address" runs; asking it directly
    // keeps Qt Gui out of the programs' console paths.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
