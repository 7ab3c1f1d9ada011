/*
 * Reads the product version from the tail of a version file, or else from the settings. Also takes
 * the browser program out of an open command and opens an address in the default browser, or by
 * starting that program detached when a new window is wanted.
 */
#include "config/SupportInfo.h"

#include <QFile>
#include <QProcess>

#include "common/Settings.h"
#include "platform/Browser.h"
#include "platform/Paths.h"

namespace {
constexpr qint64 kVersionTailBytes = 256;
const QByteArray kVersionMarker = QByteArrayLiteral("Version");
}  // namespace

QString BuildVersion() { return QStringLiteral(KP_BUILD_VERSION); }

bool GetVersionTextFrom(const QString& versionFile, QString& version) {
    version.clear();
    QFile file(versionFile);
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 length = file.size();
        // Only the last 256 bytes are read. A 1000-byte file is read from offset 744, and a
        // shorter file is read whole. A NUL ends the text early.
        if (length > kVersionTailBytes) file.seek(length - kVersionTailBytes);
        QByteArray tail = file.read(kVersionTailBytes);
        const qsizetype nul = tail.indexOf('\0');
        if (nul >= 0) tail.truncate(nul);
        const qsizetype marker = tail.indexOf(kVersionMarker);
        // At least one byte must follow the marker, and the rest is trimmed: "Version 4.2\n" gives
        // "4.2". A marker at the very end falls through to the settings.
        if (marker >= 0 && marker + kVersionMarker.size() < tail.size())
            version = QString::fromUtf8(tail.mid(marker + kVersionMarker.size())).trimmed();
        if (!version.isEmpty()) return true;
    }
    // The settings value counts only when it is non-empty after trimming, and the caller gets the
    // trimmed text.
    return GetProductVersionSetting(version) && !(version = version.trimmed()).isEmpty();
}

bool GetVersionText(QString& version) {
    // Beside the program, as the policy file and the language files: the current folder
    // of a desktop program is whatever the user's session left it in.
    return GetVersionTextFrom(ExecutableFolder() + QLatin1String(kVersionFileName), version);
}

QString BrowserProgramFromCommand(const QString& command) {
    const QString text = command.trimmed();
    if (text.startsWith(QLatin1Char('"'))) {
        const qsizetype closing = text.indexOf(QLatin1Char('"'), 1);
        if (closing >= 2) return text.mid(1, closing - 1);
    }
    const qsizetype separator =
        qMax(text.lastIndexOf(QLatin1Char('\\')), text.lastIndexOf(QLatin1Char('/')));
    if (separator > 0) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '), separator);
        return blank < 0 ? text : text.left(blank);
    }
    if (separator == 0) return text;
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

bool CBrowser::Open(const QString& address) {
    if (!m_bNewWindow) return OpenInDefaultBrowser(address);
    QString command;
    if (RegReadString(RegRoot::ClassesRoot, QStringLiteral("http\\shell\\open\\command"), QString(),
                      command))
        m_sProgram = BrowserProgramFromCommand(command);
    if (m_sProgram.isEmpty()) return false;
    return QProcess::startDetached(m_sProgram, {address});
}
