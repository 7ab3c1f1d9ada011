/*
 * Reads and writes the user's settings in two stores: named values under the product key, through
 * the Reg* functions, and an XML settings file in a product folder under the first XDG config
 * directory, which pugixml queries by XPath. The typed getters and setters wrap a single value
 * name each. GetMailboxURL prefers the stored value and falls back to the settings file.
 * ReadSettingText opens and parses the file on every call, and ReadSettingUInt turns its text into
 * a 32-bit number following wcstol's rules.
 */
#include "common/Settings.h"

#include <pugixml.hpp>

#include <QFile>

#include "platform/Paths.h"

namespace {

const QString ProductKey() { return QString::fromLatin1(kProductKey); }

bool ReadProductDword(const char* name, quint32& value) {
    return RegReadDword(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(name), value);
}

bool WriteProductDword(const char* name, quint32 value) {
    return RegWriteDword(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(name), value);
}

// Creates one folder level; an existing folder counts as success.
bool CreateLevel(const QString& folder) { return CreateFolderPath(folder); }

// The text of a node and all its descendants, as the DOM's text property gives it.
QString NodeText(const pugi::xml_node& node) {
    // Text of nested elements is joined in document order, and other node kinds, such as comments,
    // are skipped. For example, "<a>x<b>y</b>z</a>" gives "xyz".
    QString text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
        else if (child.type() == pugi::node_element)
            text += NodeText(child);
    }
    return text;
}

}  // namespace

bool RegReadString(RegRoot root, const QString& subKey, const QString& name, QString& text,
                   unsigned long* type, int* length) {
    RegValue value;
    // A value that exists but has empty data counts as absent.
    if (!RegQueryValue(root, subKey, name, value) || value.data.isEmpty()) return false;
    // The text ends at the data length, whether or not a terminator was stored.
    text = value.Text();
    if (type) *type = value.type;
    // The length counts characters of the text, not bytes of the data.
    if (length) *length = static_cast<int>(text.size());
    return true;
}

bool RegReadBytes(RegRoot root, const QString& subKey, const QString& name, QByteArray& bytes) {
    RegValue value;
    if (!RegQueryValue(root, subKey, name, value) || value.data.isEmpty()) return false;
    bytes = value.data;
    return true;
}

bool RegReadDword(RegRoot root, const QString& subKey, const QString& name, quint32& number) {
    RegValue value;
    // Only a REG_DWORD of exactly 4 bytes is read, assembled little-endian: bytes 01 02 00 00 give
    // 0x201, which is 513.
    if (!RegQueryValue(root, subKey, name, value) || value.type != REG_DWORD ||
        value.data.size() != 4)
        return false;
    number = static_cast<quint32>(static_cast<quint8>(value.data[0])) |
             static_cast<quint32>(static_cast<quint8>(value.data[1])) << 8 |
             static_cast<quint32>(static_cast<quint8>(value.data[2])) << 16 |
             static_cast<quint32>(static_cast<quint8>(value.data[3])) << 24;
    return true;
}

bool RegWriteString(RegRoot root, const QString& subKey, const QString& name, const QString& text) {
    return RegSetValue(root, subKey, name, RegValue::String(text));
}

bool RegWriteExpandString(RegRoot root, const QString& subKey, const QString& name,
                          const QString& text) {
    return RegSetValue(root, subKey, name, RegValue::String(text, REG_EXPAND_SZ));
}

bool RegWriteDword(RegRoot root, const QString& subKey, const QString& name, quint32 value) {
    return RegSetValue(root, subKey, name, RegValue::Dword(value));
}

bool RegWriteBinary(RegRoot root, const QString& subKey, const QString& name,
                    const QByteArray& bytes) {
    return RegSetValue(root, subKey, name, RegValue::Binary(bytes));
}

bool GetMailboxURL(QString& url) {
    // An empty registry string counts as absent, so the settings file is consulted next.
    if (RegReadString(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(kValueURL), url) &&
        !url.isEmpty())
        return true;
    url.clear();
    // This call fails when the file's text is empty after trimming.
    return ReadSettingText(QString::fromLatin1(kKeyMailboxURL), url);
}

bool SetMailboxURL(const QString& url) {
    return RegWriteString(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(kValueURL), url);
}

bool GetURLChecked(quint32& value) { return ReadProductDword(kValueURLChecked, value); }
bool SetURLChecked(quint32 value) { return WriteProductDword(kValueURLChecked, value); }
bool GetFileLoggingLevel(quint32& value) { return ReadProductDword(kValueFileLoggingLevel, value); }
bool SetFileLoggingLevel(quint32 value) { return WriteProductDword(kValueFileLoggingLevel, value); }
bool GetUseOWAFont(quint32& value) { return ReadProductDword(kValueUseOWAFont, value); }
bool SetUseOWAFont(quint32 value) { return WriteProductDword(kValueUseOWAFont, value); }
bool GetInsertSignature(quint32& value) { return ReadProductDword(kValueInsertSignature, value); }
bool SetInsertSignature(quint32 value) { return WriteProductDword(kValueInsertSignature, value); }
bool GetInsertFileName(quint32& value) { return ReadProductDword(kValueInsertFileName, value); }
bool SetInsertFileName(quint32 value) { return WriteProductDword(kValueInsertFileName, value); }

bool GetLogonInfo(QString& userName, QByteArray& password) {
    // The user name is read first; if that read fails, password is not touched.
    return RegReadString(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(kValueUsername),
                         userName) &&
           RegReadBytes(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(kValuePassword),
                        password);
}

bool SetLogonInfo(const QString& userName, const QByteArray& password) {
    // The user name is written first, so a failed password write leaves the new name stored with
    // the old password.
    if (!RegWriteString(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(kValueUsername),
                        userName))
        return false;
    return RegWriteBinary(HKEY_CURRENT_USER, ProductKey(), QString::fromLatin1(kValuePassword),
                          password);
}

bool GetSettingsFolder(QString& folder) {
    // folder is cleared first and filled only on success. Each level is created in turn, and the
    // result ends in '/', ready for a file name to be appended.
    folder.clear();
    QString path = XdgFirstConfigDir();
    if (path.isEmpty()) return false;
    path += QLatin1String(kCompanyFolderName) + QLatin1Char('/');
    if (!CreateLevel(path)) return false;
    path += QLatin1String(kProductFolderName) + QLatin1Char('/');
    if (!CreateLevel(path)) return false;
    folder = path;
    return true;
}

bool GetSettingsFilePath(QString& path) {
    if (!GetSettingsFolder(path)) return false;
    path += QLatin1String(kSettingsFileName);
    return true;
}

// The file is read and parsed again on every call. key is an XPath expression evaluated from the
// root element, and only its first match is used. A node match gives its combined text, while an
// attribute match gives the attribute's value.
bool ReadSettingText(const QString& key, QString& text) {
    QString path;
    if (!GetSettingsFilePath(path)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    pugi::xml_document document;
    if (!document.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()))) return false;
    const pugi::xml_node root = document.document_element();
    if (!root) return false;
    try {
        const pugi::xpath_node found = root.select_node(key.toUtf8().constData());
        if (!found) return false;
        text = found.node() ? NodeText(found.node()) : QString::fromUtf8(found.attribute().value());
        // Trimming means a match that is only whitespace counts as absent.
        text = text.trimmed();
    } catch (const pugi::xpath_exception&) {
        // An invalid XPath expression reports a failure instead of propagating the exception.
        return false;
    }
    return !text.isEmpty();
}

bool ReadSettingUInt(const QString& key, quint32& value) {
    QString text;
    if (!ReadSettingText(key, text)) return false;
    // wcstol with base 10: optional sign, then digits up to the first non-digit.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    qint64 number = 0;
    const qsizetype digitsStart = i;
    // Parsing stops at the first non-digit, so "12px" gives 12. Magnitudes past the int range
    // clamp: "99999999999" gives 2147483647. "-5" gives -5, stored as the unsigned 4294967291.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        number = number * 10 + (text[i].unicode() - '0');
        if (number > 0x7FFFFFFF) number = negative ? 0x80000000LL : 0x7FFFFFFF;  // wcstol clamps
    }
    if (negative) number = -number;
    const qint32 result = static_cast<qint32>(number);
    // Only a zero result is checked against the whole text. "000" passes, while "-0", "0x1F" and
    // "abc" fail.
    if (result == 0) {
        // Zero only from a text of zeros; "0x1F" or "abc" fail.
        if (digitsStart != 0 || i != text.size()) return false;
        for (QChar c : text) {
            if (c != QLatin1Char('0')) return false;
        }
    }
    value = static_cast<quint32>(result);
    return true;
}

bool GetConnectionTimeout(quint32& value) {
    return ReadSettingUInt(QString::fromLatin1(kKeyConnectionTimeout), value);
}

bool GetPublicComputerMode() {
    quint32 value = 0;
    // A missing or unparsable setting counts as off, as does 0.
    return ReadSettingUInt(QString::fromLatin1(kKeySecurity), value) && value != 0;
}

QStringList GetSupportedLanguages() {
    QString text;
    if (!ReadSettingText(QString::fromLatin1(kKeySupportedLanguages), text)) return {};
    QStringList codes;
    // Empty parts and whitespace-only parts are dropped: "en; de;;fr" gives en, de and fr.
    for (const QString& code : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = code.trimmed();
        if (!trimmed.isEmpty()) codes << trimmed;
    }
    return codes;
}

bool GetProductVersionSetting(QString& version) {
    return ReadSettingText(QString::fromLatin1(kKeyProductVersion), version);
}
