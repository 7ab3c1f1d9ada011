/*
 * Reads and writes registry hives as .reg text held in memory. Parse decodes the bytes and joins
 * hex continuation lines. It then walks the lines with a current key, turning each value line into
 * a RegValue through ReadQuoted, Unescape and ParseData, and stores it with SetValue. Format walks
 * m_keys in insertion order and writes each value quoted, as dword or as hex, in a form Parse
 * accepts. Keys live in one flat list of normalised paths without the root name; every lookup
 * scans it and compares paths and names without case, so nesting exists only as path prefixes.
 */
#include "platform/RegHive.h"

#include <QStringDecoder>

namespace {

const char* const kHeader = "Windows Registry Editor Version 5.00";

bool SamePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Takes the text between the quotes. A backslash keeps the next character literally, except n and
// r, which become line feed and carriage return; a\"b becomes a"b. A trailing lone backslash or a
// bare quote sets ok to false and returns empty text.
QString Unescape(QStringView quoted, bool& ok) {
    QString text;
    ok = true;
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        QChar c = quoted[i];
        if (c == QLatin1Char('\\')) {
            if (++i >= quoted.size()) {
                ok = false;
                return {};
            }
            c = quoted[i];
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (c == QLatin1Char('r'))
                c = QLatin1Char('\r');
        } else if (c == QLatin1Char('"')) {
            ok = false;  // an unescaped quote inside the text
            return {};
        }
        text += c;
    }
    return text;
}

// Only backslash and quote are escaped; Format never quotes text holding CR or LF, so no other
// escape is needed.
QString Escape(const QString& text) {
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// A quoted string starting at `text[0] == '"'`; returns the length consumed (0 on error).
qsizetype ReadQuoted(QStringView text, QString& value) {
    // Steps over each escaped character so an escaped quote does not end the text. For "a\"b"=1 it
    // stops at the quote after b and returns 6, both quotes included.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (text[i] == QLatin1Char('"')) {
            bool ok = false;
            value = Unescape(text.mid(1, i - 1), ok);
            return ok ? i + 1 : 0;
        }
    }
    return 0;
}

bool ParseHexBytes(QStringView text, QByteArray& bytes) {
    bytes.clear();
    // Blanks and tabs are dropped first, so "0a, 1b" reads as two bytes. An empty list is valid
    // and gives empty data, but an empty item from a doubled or trailing comma fails toUInt.
    const QString cleaned = text.toString().remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (cleaned.isEmpty()) return true;
    for (const QString& part : cleaned.split(QLatin1Char(','))) {
        bool ok = false;
        const uint byte = part.toUInt(&ok, 16);
        // Each item may have at most two hex digits, so "100" is refused.
        if (!ok || part.size() > 2 || byte > 0xFF) return false;
        bytes.append(static_cast<char>(byte));
    }
    return true;
}

bool ParseData(QStringView text, RegValue& value) {
    if (text.startsWith(QLatin1Char('"'))) {
        QString s;
        const qsizetype used = ReadQuoted(text, s);
        if (used == 0 || !text.mid(used).trimmed().isEmpty()) return false;
        value = RegValue::String(s);
        return true;
    }
    if (text.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QStringView digits = text.mid(6).trimmed();
        bool ok = false;
        const uint number = digits.toUInt(&ok, 16);
        // At most eight hex digits, so the number fits 32 bits; "dword:1" is accepted as 1.
        if (!ok || digits.size() > 8) return false;
        value = RegValue::Dword(number);
        return true;
    }
    if (text.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        // A bare "hex:" means REG_BINARY. "hex(n):" reads n in hex, so hex(b): gives type 11.
        unsigned long type = REG_BINARY;
        QStringView rest = text.mid(3);
        if (rest.startsWith(QLatin1Char('('))) {
            const qsizetype close = rest.indexOf(QLatin1Char(')'));
            if (close < 0) return false;
            bool ok = false;
            type = rest.mid(1, close - 1).toULong(&ok, 16);
            if (!ok) return false;
            rest = rest.mid(close + 1);
        }
        if (!rest.startsWith(QLatin1Char(':'))) return false;
        // The type is stored before the bytes are checked; on a parse failure Parse rejects the
        // whole file anyway.
        value.type = type;
        return ParseHexBytes(rest.mid(1), value.data);
    }
    return false;
}

// A string value is written in quotes only when that round-trips exactly.
bool QuotableString(const RegValue& value) {
    // The data must be even-length REG_SZ holding exactly the text plus one two-byte terminator; a
    // two-character text needs six bytes ending in two zero bytes. Embedded zeros, CR, LF and
    // surrogates force hex output, since CR and LF would break the line-based Parse.
    if (value.type != REG_SZ || value.data.size() < 2 || value.data.size() % 2 != 0) return false;
    const QString text = value.Text();
    if (text.size() * 2 + 2 != value.data.size() || value.data.right(2) != QByteArray(2, '\0'))
        return false;
    for (QChar c : text) {
        if (c.unicode() == 0 || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isSurrogate())
            return false;
    }
    return true;
}

QString FormatHex(const QString& prefix, const QByteArray& data) {
    QString line = prefix;
    for (qsizetype i = 0; i < data.size(); ++i) {
        line += QStringLiteral("%1").arg(static_cast<quint8>(data[i]), 2, 16, QLatin1Char('0'));
        // After every 25th byte the comma is followed by a backslash, a newline and a two-space
        // indent, so 30 bytes give 25 on one line and 5 on the next. Parse trims the indent and
        // rejoins the lines because they contain =hex.
        if (i + 1 < data.size()) {
            line += QLatin1Char(',');
            // Long data continues on the next line, as the registry editor wraps it.
            if ((i + 1) % 25 == 0) line += QLatin1String("\\\n  ");
        }
    }
    return line;
}

}  // namespace

// For example, "/A//B\" gives "A\B", and a path made only of separators gives the empty root path.
QString NormaliseKeyPath(const QString& path) {
    QString normal = path;
    normal.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return normal.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

bool CRegHive::Parse(const QByteArray& bytes, const QString& rootName) {
    // The hive is cleared first, so after a false result it holds whatever was read before the
    // failing line.
    m_keys.clear();
    QString text;
    // A UTF-16LE byte-order mark selects UTF-16LE. Otherwise the bytes must be valid UTF-8, and a
    // UTF-8 byte-order mark is skipped. Any decoding error rejects the file.
    if (bytes.startsWith("\xFF\xFE")) {
        auto decode = QStringDecoder(QStringDecoder::Utf16LE);
        text = decode(bytes.mid(2));
        if (decode.hasError()) return false;
    } else {
        auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        if (decode.hasError()) return false;
    }
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));

    // Join continuation lines (a trailing backslash outside a quoted text).
    QStringList lines;
    QString pending;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        pending += line;
        // Only hex data continues on the next line (after a trailing backslash).
        if (pending.endsWith(QLatin1Char('\\')) &&
            pending.contains(QLatin1String("=hex"), Qt::CaseInsensitive)) {
            // The backslash is dropped and the next trimmed line is appended directly, so
            // "=hex:01,\" followed by "  02" becomes "=hex:01,02". A quoted text ending in a
            // backslash is never joined, because its line lacks =hex.
            pending.chop(1);
            continue;
        }
        lines << pending;
        pending.clear();
    }
    // A file whose last hex line still ends with a backslash is rejected.
    if (!pending.isEmpty()) return false;

    bool headerSeen = false;
    Key* current = nullptr;
    const QString rootPrefix = rootName + QLatin1Char('\\');
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (!headerSeen) {
            // The first line that is neither blank nor a ";" comment must be one of the two
            // headers, matched exactly after trimming.
            if (line != QLatin1String(kHeader) && line != QLatin1String("REGEDIT4")) return false;
            headerSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) return false;
            const QString full = line.mid(1, line.size() - 2);
            QString path;
            // The section names either the root itself (empty path) or a path below it, compared
            // without case; a section for any other root rejects the whole file.
            if (SamePath(full, rootName))
                path.clear();
            else if (full.startsWith(rootPrefix, Qt::CaseInsensitive))
                path = NormaliseKeyPath(full.mid(rootPrefix.size()));
            else
                return false;
            // A section that appears twice adds to the same key, which keeps its first position
            // and spelling.
            current = &CreateKey(path);
            continue;
        }
        // A value line before any section is rejected.
        if (!current) return false;
        QString name;
        qsizetype used = 0;
        // "@" names the default value, which is stored under an empty name.
        if (line.startsWith(QLatin1Char('@'))) {
            used = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            used = ReadQuoted(line, name);
            if (used == 0) return false;
        } else {
            return false;
        }
        const QStringView rest = QStringView(line).mid(used).trimmed();
        if (!rest.startsWith(QLatin1Char('='))) return false;
        RegValue value;
        if (!ParseData(rest.mid(1).trimmed(), value)) return false;
        // The path is copied before SetValue and current is looked up again afterwards, so neither
        // refers into m_keys while SetValue changes it.
        const QString keyPath = current->path;
        SetValue(keyPath, name, value);
        current = &CreateKey(keyPath);
    }
    // Text with no header, such as blank or comment-only text, returns false.
    return headerSeen;
}

QByteArray CRegHive::Format(const QString& rootName) const {
    // Output is always UTF-8 without a byte-order mark and with LF line ends. Each key is preceded
    // by a blank line, and the root key is written as the bare root name.
    QString text = QLatin1String(kHeader) + QLatin1String("\n");
    for (const Key& key : m_keys) {
        text += QLatin1String("\n[") + rootName;
        if (!key.path.isEmpty()) text += QLatin1Char('\\') + key.path;
        text += QLatin1String("]\n");
        for (const Value& v : key.values) {
            QString line = v.name.isEmpty()
                               ? QStringLiteral("@=")
                               : QLatin1Char('"') + Escape(v.name) + QLatin1String("\"=");
            // Values that fail QuotableString fall back in turn. A four-byte REG_DWORD is written
            // as eight zero-padded hex digits read little-endian, so bytes 01 00 00 00 give
            // dword:00000001. Other REG_BINARY data is written as hex:, and every other type as
            // hex(type): with the type in hex.
            if (QuotableString(v.value))
                line += QLatin1Char('"') + Escape(v.value.Text()) + QLatin1Char('"');
            else if (v.value.type == REG_DWORD && v.value.data.size() == 4)
                line +=
                    QStringLiteral("dword:%1")
                        .arg(
                            static_cast<quint32>(
                                static_cast<quint8>(v.value.data[0]) |
                                (static_cast<quint8>(v.value.data[1]) << 8) |
                                (static_cast<quint8>(v.value.data[2]) << 16) |
                                (static_cast<quint32>(static_cast<quint8>(v.value.data[3])) << 24)),
                            8, 16, QLatin1Char('0'));
            else if (v.value.type == REG_BINARY)
                line = FormatHex(line + QLatin1String("hex:"), v.value.data);
            else
                line = FormatHex(line + QStringLiteral("hex(%1):").arg(v.value.type, 0, 16),
                                 v.value.data);
            text += line + QLatin1Char('\n');
        }
    }
    return text.toUtf8();
}

const CRegHive::Key* CRegHive::FindKey(const QString& path) const {
    // Normalising the argument lets "A/B" find the key stored as "A\B".
    const QString normal = NormaliseKeyPath(path);
    for (const Key& key : m_keys) {
        if (SamePath(key.path, normal)) return &key;
    }
    return nullptr;
}

bool CRegHive::KeyExists(const QString& path) const {
    // With only "A\B" listed, "A" also exists.
    return FindKey(path) != nullptr || !SubKeyNames(path).isEmpty();
}

CRegHive::Key& CRegHive::CreateKey(const QString& path) {
    // Returns the existing key whatever the case of path, or appends a new key at the end. The
    // reference is valid only until the next key is appended.
    const QString normal = NormaliseKeyPath(path);
    for (Key& key : m_keys) {
        if (SamePath(key.path, normal)) return key;
    }
    m_keys.append(Key{normal, {}});
    return m_keys.last();
}

bool CRegHive::DeleteKey(const QString& path) {
    const QString normal = NormaliseKeyPath(path);
    // The trailing backslash keeps "A" from removing "AB". An empty path removes every key.
    const QString prefix = normal + QLatin1Char('\\');
    const qsizetype before = m_keys.size();
    m_keys.removeIf([&](const Key& key) {
        return SamePath(key.path, normal) || normal.isEmpty() ||
               key.path.startsWith(prefix, Qt::CaseInsensitive);
    });
    return m_keys.size() != before;
}

const CRegHive::Value* CRegHive::FindValue(const QString& path, const QString& name) const {
    // Only listed keys are searched, and the empty name finds the default value.
    const Key* key = FindKey(path);
    if (!key) return nullptr;
    for (const Value& v : key->values) {
        if (SamePath(v.name, name)) return &v;
    }
    return nullptr;
}

void CRegHive::SetValue(const QString& path, const QString& name, const RegValue& value) {
    // Creates the key when needed. A value of the same name is replaced in place and keeps its
    // position and first spelling.
    Key& key = CreateKey(path);
    for (Value& v : key.values) {
        if (SamePath(v.name, name)) {
            v.value = value;
            return;
        }
    }
    key.values.append(Value{name, value});
}

bool CRegHive::DeleteValue(const QString& path, const QString& name) {
    // An unlisted key gives false without being created; every value whose name matches without
    // case is removed.
    const QString normal = NormaliseKeyPath(path);
    for (Key& key : m_keys) {
        if (!SamePath(key.path, normal)) continue;
        return key.values.removeIf([&](const Value& v) { return SamePath(v.name, name); }) > 0;
    }
    return false;
}

QStringList CRegHive::SubKeyNames(const QString& path) const {
    const QString normal = NormaliseKeyPath(path);
    // For the root, the empty prefix matches every key. With keys A\B\C and a\d, "A" gives B and
    // d: each child once without regard to case, spelled as first met.
    const QString prefix = normal.isEmpty() ? QString() : normal + QLatin1Char('\\');
    QStringList names;
    for (const Key& key : m_keys) {
        if (key.path.isEmpty() || !key.path.startsWith(prefix, Qt::CaseInsensitive) ||
            SamePath(key.path, normal))
            continue;
        const QString child = key.path.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
        bool known = false;
        for (const QString& name : names) known = known || SamePath(name, child);
        if (!known) names << child;
    }
    return names;
}
