#include "platform/RegistryVirtualValues.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <mutex>

#include "platform/DesktopEntries.h"
#include "platform/FileStamp.h"

namespace {

bool Same(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString LocaleToLanguageTag(QString locale) {
    locale = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0).trimmed();
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return QString();
    return locale.replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

const char* const kMailClientsKey = "SOFTWARE\\Clients\\Mail";

}  // namespace

QString AcceptLanguageFromLocale() {
    // LANGUAGE is a priority list, used only with a real locale set (as gettext does).
    QString locale;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty()) break;
    }
    const QString primary = LocaleToLanguageTag(locale);
    if (primary.isEmpty()) return QString();
    QStringList tags;
    for (const QString& entry :
         qEnvironmentVariable("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString tag = LocaleToLanguageTag(entry);
        if (!tag.isEmpty() && !tags.contains(tag)) tags << tag;
    }
    if (tags.isEmpty()) tags << primary;
    return tags.join(QLatin1Char(','));
}

QString ContentTypeForExtension(const QString& extension, const QString& mimeTypesFile) {
    if (extension.isEmpty()) return QString();
    // The table is read once per process (and again only when the file is replaced or
    // changed): a build asks for every attachment, and the file has a thousand lines.
    struct Table {
        CFileStamp stamp;
        QHash<QString, QString> types;  // lower-case extension -> its first type
    };
    static std::mutex mutex;
    static QHash<QString, Table> tables;
    std::lock_guard lock(mutex);
    const CFileStamp stamp = CFileStamp::Of(mimeTypesFile);
    auto found = tables.find(mimeTypesFile);
    if (found == tables.end() || !found->stamp.StillValid(stamp)) {
        Table table;
        table.stamp = stamp;
        QFile file(mimeTypesFile);
        if (file.open(QIODevice::ReadOnly)) {
            static const QRegularExpression separator(QStringLiteral("\\s+"));
            const QList<QByteArray> lines = file.readAll().split('\n');
            for (const QByteArray& raw : lines) {
                const QString line = QString::fromUtf8(raw).trimmed();
                if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
                const QStringList fields = line.split(separator, Qt::SkipEmptyParts);
                for (qsizetype i = 1; i < fields.size(); ++i) {
                    const QString key = fields[i].toLower();
                    if (!table.types.contains(key)) table.types.insert(key, fields.front());
                }
            }
        }
        found = tables.insert(mimeTypesFile, table);
    }
    return found->types.value(extension.toLower());
}

bool QueryVirtualValue(RegRoot root, const QString& subKey, const QString& name, RegValue& value) {
    QString text;
    if (root == RegRoot::CurrentUser &&
        Same(subKey, "Software\\Microsoft\\Internet Explorer\\International") &&
        Same(name, "AcceptLanguage")) {
        text = AcceptLanguageFromLocale();
    } else if (root == RegRoot::LocalMachine &&
               Same(subKey, "SOFTWARE\\Microsoft\\Internet Explorer") && Same(name, "Version")) {
        text = QLatin1String(kBrowserEngineVersion);
    } else if (root == RegRoot::ClassesRoot && subKey.startsWith(QLatin1Char('.')) &&
               !subKey.contains(QLatin1Char('\\')) && Same(name, "Content Type")) {
        text = ContentTypeForExtension(subKey.mid(1));
    } else if (root == RegRoot::ClassesRoot && name.isEmpty() &&
               subKey.endsWith(QLatin1String("\\shell\\open\\command"), Qt::CaseInsensitive)) {
        const QString scheme = subKey.section(QLatin1Char('\\'), 0, 0).toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
            scheme == QLatin1String("mailto")) {
            DesktopEntry entry;
            if (FindDesktopEntry(DefaultSchemeHandler(scheme), entry))
                text = ExecAsOpenCommand(entry.exec);
        }
    } else if (root == RegRoot::LocalMachine && name.isEmpty() && Same(subKey, kMailClientsKey)) {
        text = DefaultSchemeHandler(QStringLiteral("mailto"));
    } else if (root == RegRoot::LocalMachine && name.isEmpty() &&
               subKey.startsWith(QLatin1String(kMailClientsKey) + QLatin1Char('\\'),
                                 Qt::CaseInsensitive)) {
        const QString id = subKey.mid(QString::fromLatin1(kMailClientsKey).size() + 1);
        DesktopEntry entry;
        if (!id.contains(QLatin1Char('\\')) && FindDesktopEntry(id, entry)) text = entry.name;
    }
    if (text.isEmpty()) return false;
    value = RegValue::String(text);
    return true;
}

bool EnumVirtualKeys(RegRoot root, const QString& subKey, QStringList& names) {
    names.clear();
    if (root != RegRoot::LocalMachine || !Same(subKey, kMailClientsKey)) return false;
    for (const DesktopEntry& entry : ListMailClients()) names << entry.id;
    return !names.isEmpty();
}
