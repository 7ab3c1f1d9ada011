/*
 * Answers a fixed set of registry queries when the hives hold no value, using locale environment
 * variables, a mime.types file and desktop entry lookups. QueryVirtualValue matches root, sub-key
 * and value name, ignoring case, and turns any non-empty text into a REG_SZ value; empty text
 * means not found. EnumVirtualKeys lists mail client ids for one key only. Content types come from
 * scanning mime.types text, cached per file together with its stamp, and per extension, under one
 * mutex.
 */
#include "platform/RegistryVirtualValues.h"

#include <QFile>
#include <QHash>
#include <cstring>
#include <mutex>

#include "platform/DesktopEntries.h"
#include "platform/FileStamp.h"

namespace {

// Compares ignoring case, as registry key and value names do.
bool Same(const QString& a, const char* b) {
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Keeps the part before any '.' codeset and '@' modifier, then maps '_' to '-' and lowercases:
// "de_AT.UTF-8@euro" gives "de-at". C and POSIX mean no language and yield empty.
QString LocaleToLanguageTag(QString locale) {
    locale = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0).trimmed();
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return QString();
    return locale.replace(QLatin1Char('_'), QLatin1Char('-')).toLower();
}

const char* const kMailClientsKey = "SOFTWARE\\Clients\\Mail";

}  // namespace

// The first non-empty of LC_ALL, LC_MESSAGES and LANG gives the primary tag; if it yields nothing,
// the result is empty even with LANGUAGE set. Otherwise LANGUAGE entries replace the primary,
// deduplicated in order: LANG=fr_CH.UTF-8 with LANGUAGE=de:fr_CH:de gives "de,fr-ch".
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

namespace {

// Blanks that separate fields; '\n' is not among them because lines are split before fields.
bool IsFieldSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Compares the first b.size() bytes of a, lowering only A–Z in a; b must already be lower case,
// which the caller ensures by lowering the extension.
bool SameAsciiLetters(const char* a, const QByteArray& b) {
    for (qsizetype i = 0; i < b.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// The type of the first line of mime.types text that lists `extension` (lower case):
// each line is a type followed by its extensions, separated by blanks; '#' starts a
// comment line. Scanned in place, as one process asks for only a few extensions.
QString FindContentType(const QByteArray& text, const QByteArray& extension) {
    const char* at = text.constData();
    const char* const end = at + text.size();
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd) lineEnd = end;
        while (at < lineEnd && IsFieldSpace(*at)) ++at;
        // Blank lines and '#' lines are skipped; the first field of any other line is the type.
        if (at < lineEnd && *at != '#') {
            const char* const type = at;
            while (at < lineEnd && !IsFieldSpace(*at)) ++at;
            const qsizetype typeLength = at - type;
            // Every later field is an extension; a match needs equal length first, so "htm" does
            // not match "html". Example: the line "text/html html htm" with extension "htm"
            // returns "text/html".
            while (at < lineEnd) {
                while (at < lineEnd && IsFieldSpace(*at)) ++at;
                const char* const field = at;
                while (at < lineEnd && !IsFieldSpace(*at)) ++at;
                if (at - field == extension.size() && SameAsciiLetters(field, extension))
                    return QString::fromUtf8(type, typeLength);
            }
        }
        // Moves past the newline to the next line; the first matching line wins.
        at = lineEnd + 1;
    }
    return QString();
}

}  // namespace

QString ContentTypeForExtension(const QString& extension, const QString& mimeTypesFile) {
    // An empty extension returns empty without reading any file.
    if (extension.isEmpty()) return QString();
    // The file is read once per process (and again only when it is replaced or changed),
    // and each extension looked up in it once.
    struct Table {
        CFileStamp stamp;
        QByteArray text;
        QHash<QString, QString> answers;  // lower-case extension -> its type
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
        // A missing or unreadable file leaves the text empty and is cached like any other, so
        // lookups answer empty until its stamp changes.
        if (file.open(QIODevice::ReadOnly)) table.text = file.readAll();
        found = tables.insert(mimeTypesFile, table);
    }
    // Misses are cached as well as hits, so an unknown extension is scanned only once per version
    // of the file.
    const QString key = extension.toLower();
    auto answer = found->answers.find(key);
    if (answer == found->answers.end())
        answer = found->answers.insert(key, FindContentType(found->text, key.toUtf8()));
    return *answer;
}

// Expects a normalised subKey, as the registry calls pass. The extension case takes only
// one-segment keys like ".pdf" and drops the dot. The command case takes the first segment as the
// scheme and answers only http, https and mailto. When no branch yields text, value is left
// untouched and false is returned.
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
        // The default of the mail clients key is what DefaultSchemeHandler gives for mailto, the
        // same string the command case passes to FindDesktopEntry as an id.
        text = DefaultSchemeHandler(QStringLiteral("mailto"));
    } else if (root == RegRoot::LocalMachine && name.isEmpty() &&
               subKey.startsWith(QLatin1String(kMailClientsKey) + QLatin1Char('\\'),
                                 Qt::CaseInsensitive)) {
        // The rest after the mail clients key and its backslash is taken as a desktop id; a deeper
        // path still contains a backslash and gets nothing.
        const QString id = subKey.mid(QString::fromLatin1(kMailClientsKey).size() + 1);
        DesktopEntry entry;
        if (!id.contains(QLatin1Char('\\')) && FindDesktopEntry(id, entry)) text = entry.name;
    }
    if (text.isEmpty()) return false;
    value = RegValue::String(text);
    return true;
}

// Lists sub-keys only for the machine mail clients key; returns false for any other key or when no
// mail client is found.
bool EnumVirtualKeys(RegRoot root, const QString& subKey, QStringList& names) {
    names.clear();
    if (root != RegRoot::LocalMachine || !Same(subKey, kMailClientsKey)) return false;
    for (const DesktopEntry& entry : ListMailClients()) names << entry.id;
    return !names.isEmpty();
}
