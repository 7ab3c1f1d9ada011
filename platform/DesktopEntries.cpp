/*
 * Finds and edits the desktop's application entries and default scheme handlers by reading XDG
 * files directly. Entry files are looked up by id in the user's data folder first and then in the
 * system ones, and the first folder that has the file decides. The mimeapps.list files are read in
 * config-then-data order, and the first one naming an installed entry sets the default handler.
 * ReadGroup is the INI reader that every lookup shares. Writing touches only the user's config
 * mimeapps.list.
 */
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/Paths.h"

namespace {

QString DataHome() {
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME counts; a relative or empty one falls back to ~/.local/share.
    if (value.startsWith(QLatin1Char('/'))) return value;
    return QDir::homePath() + QLatin1String("/.local/share");
}

QStringList DataDirs() {
    QStringList dirs;
    for (const QString& dir :
         qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (dir.startsWith(QLatin1Char('/'))) dirs << dir;
    }
    // With no usable entry, the XDG default list applies.
    if (dirs.isEmpty()) dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

// The key=value pairs of one [group] of an INI-style XDG file.
QMap<QString, QString> ReadGroup(const QString& path, const QString& group) {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return values;
    bool inGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any header line switches groups, so keys are taken only between "[group]" and the
            // next header.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no key before "=" and comment lines are skipped. The first value of a
        // repeated key wins.
        if (!inGroup || equals <= 0 || line.startsWith(QLatin1Char('#'))) continue;
        const QString key = line.left(equals).trimmed();
        if (!values.contains(key)) values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

QStringList MimeAppsFiles() {
    QStringList files;
    // The order sets priority: the user's config file, then system config, then the data folders.
    // DefaultSchemeHandler stops at the first match.
    files << XdgConfigHome() + QLatin1String("mimeapps.list");
    for (const QString& dir :
         qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        files << dir + QLatin1String("/mimeapps.list");
    files << DataHome() + QLatin1String("/applications/mimeapps.list");
    for (const QString& dir : DataDirs())
        files << dir + QLatin1String("/applications/mimeapps.list");
    return files;
}

QString StripDesktopSuffix(QString id) {
    if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
    return id;
}

}  // namespace

QStringList ApplicationFolders() {
    QStringList folders{DataHome() + QLatin1String("/applications/")};
    for (const QString& dir : DataDirs()) folders << dir + QLatin1String("/applications/");
    return folders;
}

bool FindDesktopEntry(const QString& id, DesktopEntry& entry) {
    // Ids containing "/" are refused, so the looked-up path stays inside the application folders.
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return false;
    for (const QString& folder : ApplicationFolders()) {
        const QString path = folder + id + QLatin1String(".desktop");
        if (!QFile::exists(path)) continue;
        const auto values = ReadGroup(path, QStringLiteral("Desktop Entry"));
        // A hidden entry in the highest-priority folder hides the id outright; lower folders are
        // not consulted.
        if (values.value(QStringLiteral("Hidden")) == QLatin1String("true")) return false;
        entry.id = id;
        // Name falls back to the id. MimeType is split on ";" with empty parts dropped.
        entry.name = values.value(QStringLiteral("Name"), id);
        entry.exec = values.value(QStringLiteral("Exec"));
        entry.mimeTypes =
            values.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        return true;
    }
    return false;
}

QList<DesktopEntry> ListMailClients() {
    QList<DesktopEntry> clients;
    QStringList seen;
    for (const QString& folder : ApplicationFolders()) {
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const QString id = StripDesktopSuffix(file);
            // The first folder's copy of an id shadows the rest, and FindDesktopEntry reads that
            // same copy.
            if (seen.contains(id)) continue;
            seen << id;
            DesktopEntry entry;
            if (FindDesktopEntry(id, entry) &&
                entry.mimeTypes.contains(QLatin1String("x-scheme-handler/mailto")))
                clients << entry;
        }
    }
    return clients;
}

QString DefaultSchemeHandler(const QString& scheme) {
    const QString mime = QLatin1String("x-scheme-handler/") + scheme;
    for (const QString& file : MimeAppsFiles()) {
        const QString value = ReadGroup(file, QStringLiteral("Default Applications")).value(mime);
        // A value may list several ids. The first one still installed wins; if none is, the next
        // file is tried.
        for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            DesktopEntry entry;
            if (FindDesktopEntry(StripDesktopSuffix(id), entry)) return entry.id;
        }
    }
    return QString();
}

bool SetDefaultSchemeHandler(const QString& scheme, const QString& desktopId) {
    const QString path = XdgConfigHome() + QLatin1String("mimeapps.list");
    const QString key = QLatin1String("x-scheme-handler/") + scheme;
    const QString line = key + QLatin1Char('=') + desktopId + QLatin1String(".desktop");
    QStringList lines;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    in.close();
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    qsizetype group = lines.indexOf(QStringLiteral("[Default Applications]"));
    if (group < 0) {
        lines << QStringLiteral("[Default Applications]") << line;
    } else {
        qsizetype i = group + 1;
        bool replaced = false;
        // Every line for the key inside the group is replaced. If there is none, the new line goes
        // at the group's end, before the next header. A missing file or group gets the group
        // appended.
        for (; i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i) {
            if (lines[i].startsWith(key + QLatin1Char('='))) {
                lines[i] = line;
                replaced = true;
            }
        }
        if (!replaced) lines.insert(i, line);
    }
    if (!CreateFolderPath(XdgConfigHome())) return false;
    QSaveFile out(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves the old list in place.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    out.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return out.commit();
}

QString ExecAsOpenCommand(const QString& exec) {
    QString command = exec;
    static const QRegularExpression fileCodes(QStringLiteral("%[uUfF]"));
    static const QRegularExpression otherCodes(QStringLiteral("\\s*%[dDnNickvm]"));
    // Example: "mailer --compose %u %i" becomes "mailer --compose "%1"". File codes turn into a
    // quoted %1, other field codes are removed with their leading space, and "%%" becomes "%". An
    // Exec with no file code gets " "%1"" appended.
    command.replace(fileCodes, QStringLiteral("\"%1\""));
    command.replace(otherCodes, QString());
    command.replace(QLatin1String("%%"), QLatin1String("%"));
    if (!command.contains(QLatin1String("%1"))) command += QLatin1String(" \"%1\"");
    return command.trimmed();
}
