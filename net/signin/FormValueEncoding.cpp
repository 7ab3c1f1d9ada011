/*
 * Turns a QString into UTF-8 bytes by hand, then percent-encodes every byte that is not an ASCII
 * letter or digit.
 */
#include "net/signin/FormValueEncoding.h"

namespace {

// UTF-8 byte layout by range, e.g. U+00E9 becomes C3 A9 and U+1F600 becomes F0 9F 98 80.
void AppendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out.append(static_cast<char>(code));
    } else if (code < 0x800) {
        out.append(static_cast<char>(0xC0 | (code >> 6)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(static_cast<char>(0xE0 | (code >> 12)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (code >> 18)));
        out.append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

QByteArray ToUtf8(const QString& value) {
    constexpr char32_t kReplacement = 0xFFFD;
    QByteArray out;
    // Each UTF-16 unit yields at most three bytes, and a surrogate pair (two units) yields four,
    // so this covers the whole output.
    out.reserve(value.size() * 3);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar unit = value.at(i);
        // A high half followed by a low half is one code point: D83D DE00 becomes U+1F600, and
        // both units are consumed.
        if (unit.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            AppendUtf8(out, QChar::surrogateToUcs4(unit, value.at(i + 1)));
            ++i;
        } else if (unit.isSurrogate()) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit.unicode());
        }
    }
    return out;
}

bool IsAsciiAlphanumeric(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

}  // namespace

QByteArray UrlEncodeFormValue(const QString& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : ToUtf8(value)) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsAsciiAlphanumeric(byte)) {
            encoded.append(c);
        } else {
            encoded.append('%');
            // High nibble first, then the low one: a blank (0x20) becomes "%20", "." becomes "%2E"
            // and é becomes "%C3%A9".
            encoded.append(kHex[byte >> 4]);
            encoded.append(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}
