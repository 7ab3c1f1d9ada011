#include "common/Language.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <mutex>

#include "common/Settings.h"
#include "common/StringTable.h"
#include "platform/FileStamp.h"
#include "platform/Paths.h"

namespace {

const char* const kDefaultLanguageFile = "mcen.ini";
const char* const kSection = "String";
constexpr qsizetype kMaxValueLength = 1023;

std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

QString& LanguagePath() {
    static QString path;
    return path;
}

// UTF-16 as the language files are written, or UTF-8 (with or without BOM).
QString DecodeIni(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF")) return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    // UTF-16 without a byte-order mark: ASCII text leaves every second byte zero.
    if (bytes.size() >= 4 && bytes.size() % 2 == 0 && bytes[1] == '\0' && bytes[3] == '\0')
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes);
    return QString::fromUtf8(bytes);
}

// A code becomes part of a file name: it must not leave the Language folder.
bool PlainCode(const QString& code) {
    return !code.isEmpty() && !code.contains(QLatin1Char('/')) &&
           !code.contains(QLatin1Char('\\')) && !code.contains(QLatin1String(".."));
}

}  // namespace

bool GetAcceptLanguage(QString& value) {
    return RegReadString(HKEY_CURRENT_USER,
                         QStringLiteral("Software\\Microsoft\\Internet Explorer\\International"),
                         QStringLiteral("AcceptLanguage"), value);
}

bool FindLanguageFile(const QString& code, QString& fileName) {
    if (!PlainCode(code)) return false;
    if (!GetSupportedLanguages().contains(code, Qt::CaseInsensitive)) return false;
    fileName = QLatin1String("mc") + code + QLatin1String(".ini");
    return true;
}

void SelectLanguageFile() {
    // Within the language folder: beside the program in the build tree, in the shared
    // data folder of an installation.
    QString path = QLatin1String(kDefaultLanguageFile);
    QString code;
    if (GetAcceptLanguage(code)) {
        // Only the first entry counts: first as a whole ("pt-br"), then its main
        // language ("pt"). A separator in the first position does not cut.
        const qsizetype comma = code.indexOf(QLatin1Char(','));
        if (comma > 0) code.truncate(comma);
        const qsizetype semicolon = code.indexOf(QLatin1Char(';'));
        if (semicolon > 0) code.truncate(semicolon);
        QString fileName;
        if (FindLanguageFile(code, fileName)) {
            path = fileName;
        } else {
            const qsizetype dash = code.indexOf(QLatin1Char('-'));
            if (dash > 0 && FindLanguageFile(code.left(dash), fileName)) path = fileName;
        }
    }
    SetLanguageFilePath(LanguageFolder() + path);
}

QString LanguageFilePath() {
    std::lock_guard lock(PathMutex());
    return LanguagePath();
}

void SetLanguageFilePath(const QString& path) {
    std::lock_guard lock(PathMutex());
    LanguagePath() = path;
}

namespace {

// The [String] section of one language file: case-folded key -> value. Where a key is
// given twice the first one counts, as a search from the top finds it.
QHash<QString, QString> ParseStringSection(const QString& text) {
    QHash<QString, QString> values;
    bool inSection = false;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            inSection =
                close > 0 && line.mid(1, close - 1)
                                     .trimmed()
                                     .compare(QLatin1String(kSection), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.startsWith(QLatin1Char(';'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed().toString().toCaseFolded();
        if (values.contains(key)) continue;
        QStringView value = line.mid(equals + 1).trimmed();
        // The profile API drops one pair of enclosing quotes.
        if (value.size() >= 2 &&
            ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
             (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))))
            value = value.mid(1, value.size() - 2);
        values.insert(key, value.left(kMaxValueLength).toString());
    }
    return values;
}

// Every text a run shows or logs is looked up here, dozens of times a build and once per
// piece of an upload's progress: each file is read once, and again only when its stamp
// says it was replaced or changed.
QString CachedLanguageValue(const QString& iniPath, const QString& key) {
    struct Entry {
        CFileStamp stamp;
        QHash<QString, QString> values;
    };
    static std::mutex mutex;
    static QHash<QString, Entry> files;
    std::lock_guard lock(mutex);
    const CFileStamp stamp = CFileStamp::Of(iniPath);
    auto found = files.find(iniPath);
    if (found == files.end() || !found->stamp.StillValid(stamp)) {
        Entry entry;
        entry.stamp = stamp;
        QFile file(iniPath);
        if (file.open(QIODevice::ReadOnly))
            entry.values = ParseStringSection(DecodeIni(file.readAll()));
        found = files.insert(iniPath, entry);
    }
    return found->values.value(key.toCaseFolded());
}

}  // namespace

QString ReadLanguageValue(const QString& iniPath, const QString& key) {
    const QString wanted = key.trimmed();
    if (iniPath.isEmpty() || wanted.isEmpty()) return QString();
    return CachedLanguageValue(iniPath, wanted);
}

QString LoadText(int id) {
    const QString english = LoadEnglishString(id);
    if (english.isEmpty()) return english;
    const QString translated = ReadLanguageValue(LanguageFilePath(), english);
    return translated.isEmpty() ? english : translated;
}
