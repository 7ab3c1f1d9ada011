/*
 * Turns text into the escaped forms OWA request bodies need, and turns some escaped forms back
 * into text. The escaped forms are HTML entities, XML text as UTF-8 bytes, percent-encoding,
 * attribute entities, backslash escapes of script literals and one "%s" template fill. The HTML
 * escape and the template fill are each written once as a template over the text type, so the
 * QString and QByteArray overloads share one body. XmlTextEncode sends each character through
 * AppendUtf8 and joins surrogate pairs first. No function keeps state, and each returns a new
 * value without changing its input.
 */
#include "builder/text/OwaTextCodec.h"

namespace OwaTextCodec {

namespace {

template <typename Text>
Text HtmlEscapeImpl(const Text& text) {
    Text out;
    // One pass over the input, so an entity just written is never escaped a second time. The extra
    // eighth is a guess at the growth: 80 characters reserve 90.
    out.reserve(text.size() + text.size() / 8);
    for (const auto c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '\'') {
            out += "&#39;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out;
}

// Writes one code point as one to four UTF-8 bytes, chosen by its range. For example, U+00E9 gives
// C3 A9 and U+1F600 gives F0 9F 98 80.
void AppendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

template <typename Text>
Text FillTemplateImpl(const Text& templ, const Text& value) {
    // Only the first "%s" is replaced, and a template without one comes back unchanged. For
    // example, "<b>%s</b>" with "50%" gives "<b>50%</b>", and the "+ 2" skips the two characters
    // of the marker.
    const auto at = templ.indexOf("%s");
    if (at < 0) return templ;
    Text out = templ.left(at);
    out += value;
    out += templ.mid(at + 2);
    return out;
}

}  // namespace

QString HtmlEscape(const QString& text) { return HtmlEscapeImpl(text); }

QByteArray HtmlEscape(const QByteArray& text) { return HtmlEscapeImpl(text); }

QByteArray XmlTextEncode(const QString& text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (unit == '"') {
            out += "&quot;";
        } else if (unit == '<') {
            out += "&lt;";
        } else if (unit == '>') {
            out += "&gt;";
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A character outside the Basic Multilingual Plane is one four-byte
            // sequence; its two halves written on their own would be unreadable.
            AppendUtf8(out, QChar::surrogateToUcs4(unit, text.at(i + 1).unicode()));
            // The low surrogate was used together with the high one, so the loop steps over it.
            ++i;
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

QByteArray UrlEncode(const QByteArray& utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    // Each byte can grow to three characters, so this is the largest possible output.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // The unsigned cast keeps bytes above 0x7F positive, so c >> 4 indexes kHex within 0 to
        // 15. For example, "é" as C3 A9 becomes "%C3%A9", and a space becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

QByteArray DecodeAttributeEntities(const QByteArray& text) {
    QByteArray out = text;
    out.replace("&lt;", "<");
    out.replace("&gt;", ">");
    out.replace("&#39;", "'");
    out.replace("&apos;", "'");
    out.replace("&quot;", "\"");
    // "&amp;" is decoded last, so "&amp;lt;" becomes the text "&lt;" and not "<".
    out.replace("&amp;", "&");
    return out;
}

QByteArray UnescapeScriptText(const QByteArray& text) {
    // One pass from left to right, so an escaped backslash followed by "n" stays a
    // backslash and an "n" instead of turning into a line break.
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // A backslash as the last byte has nothing after it to escape and is dropped. Every byte
        // that is not a backslash is copied.
        if (c != '\\' || i + 1 >= text.size()) {
            if (c != '\\') out += c;
            continue;
        }
        const char next = text.at(++i);
        switch (next) {
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            default:
                out += next;
                break;
        }
    }
    return out;
}

QString FillTemplate(const QString& templ, const QString& value) {
    return FillTemplateImpl(templ, value);
}

QByteArray FillTemplate(const QByteArray& templ, const QByteArray& value) {
    return FillTemplateImpl(templ, value);
}

}  // namespace OwaTextCodec
