/*
 * Fills a MailRequest from a kpcompose command line, in either the mailto form or the switch form,
 * and holds the two percent-decoders they use. Each one-line parser first drops the program path.
 * The mailto form splits the link into addresses and headers with MailtoHeaderLoop, then decodes
 * with MailtoDecode. The switch forms match names with LookUpSwitch and take values by
 * TakeSwitchValue or as the next argument. They apply each value with ApplySwitch and decode with
 * UrlDecode at the end.
 */
#include "composer/CmdLineParser.h"

#include <array>

namespace {

// Only leading blanks go, and QChar::isSpace also counts tabs and line breaks.
QString TrimLeft(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    return text.mid(i);
}

// Drops the program path. `rest` is what follows it; `noArguments` is set when an
// unquoted path stands alone.
bool SkipProgramPath(const QString& cmdLine, QString& rest, bool& noArguments) {
    const QString text = cmdLine.trimmed();
    noArguments = false;
    if (text.startsWith(u'"')) {
        // A lone quote, or one never closed, fails the parse; the rest starts right after the
        // closing quote, blank or not.
        const qsizetype close = text.size() < 2 ? -1 : text.indexOf(u'"', 1);
        if (close < 0) return false;
        rest = text.mid(close + 1);
        return true;
    }
    // A line that begins with a switch carries no program path, so all of it is kept.
    if (text.startsWith(u'-')) {
        rest = text;
        return true;
    }
    // An unquoted path ends at the first blank; with none, the line is the path alone.
    const qsizetype space = text.indexOf(u' ');
    if (space < 0) {
        rest.clear();
        noArguments = true;
        return true;
    }
    rest = text.mid(space + 1);
    return true;
}

void AppendRecipient(QString& field, const QString& value) {
    // Repeated recipients join with ';', so "-To a -To b" gives "a;b".
    if (!field.isEmpty()) field += u';';
    field += value;
}

void DecodeTexts(MailRequest& request) {
    // The switch forms use UrlDecode, so '+' becomes a blank; attachments and aliases are left
    // undecoded.
    for (QString* field : {&request.to, &request.cc, &request.bcc, &request.subject, &request.body})
        if (!field->isEmpty()) *field = UrlDecode(*field);
}

// The part of a mailto link before "?" (the addresses) or "&" and the headers after it.
void MailtoHeaderLoop(QString text, MailRequest& request) {
    text = text.trimmed();
    while (!text.isEmpty()) {
        // Address text up to the next '&' is added to `to` as written; decoding and comma
        // conversion come later in ParseCmdMailto.
        if (!text.startsWith(u'&')) {
            const qsizetype amp = text.indexOf(u'&');
            request.to += amp < 0 ? text : text.left(amp);
            text = amp < 0 ? QString() : text.mid(amp);
            continue;
        }
        text = text.mid(1);
        const qsizetype amp = text.indexOf(u'&');
        // Blanks before a header name are dropped, so "& subject=Hi" still matches.
        const QString header = TrimLeft(amp < 0 ? text : text.left(amp));
        text = amp < 0 ? QString() : text.mid(amp);

        enum class Use { Recipients, Text, File };
        struct Key {
            const char16_t* name;
            QString MailRequest::*field;
            Use use;
        };
        // "attach=" does not match "attachment=": the seventh character differs.
        static const std::array<Key, 7> keys{{{u"to=", &MailRequest::to, Use::Recipients},
                                              {u"cc=", &MailRequest::cc, Use::Recipients},
                                              {u"bcc=", &MailRequest::bcc, Use::Recipients},
                                              {u"subject=", &MailRequest::subject, Use::Text},
                                              {u"body=", &MailRequest::body, Use::Text},
                                              {u"attach=", nullptr, Use::File},
                                              {u"attachment=", nullptr, Use::File}}};
        // The first key that prefixes the header wins, case ignored, and a header matching none is
        // dropped. Text headers keep the last value. File values are decoded here because the
        // later decoding covers only the five text fields, and an empty file value is skipped.
        for (const Key& key : keys) {
            const QString name = QString::fromUtf16(key.name);
            if (!header.startsWith(name, Qt::CaseInsensitive)) continue;
            const QString value = header.mid(name.size());
            if (key.use == Use::Recipients)
                AppendRecipient(request.*key.field, value);
            else if (key.use == Use::Text)
                request.*key.field = value;
            else if (!value.isEmpty())
                request.linkFiles << MailtoDecode(value);
            break;
        }
    }
}

// Cuts the value of a switch from the front of `rest`; false for a broken quoted value.
bool TakeSwitchValue(QString& rest, QString& value) {
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.size() < 2 ? -1 : rest.indexOf(u'"', 1);
        if (close < 0) return false;
        // Blanks inside the quotes are trimmed, and the " --" rule below does not apply to a
        // quoted value.
        value = rest.mid(1, close - 1).trimmed();
        rest = rest.mid(close + 1);
        return true;
    }
    // The value ends before the next " -" that is not " --": callers write a literal
    // " -" inside an unquoted value as " --".
    qsizetype end = -1;
    // Example: for rest "Q -- A -Body x" the loop skips " --" at index 1 and stops at index 6,
    // giving value "Q - A" and rest "-Body x".
    for (qsizetype i = rest.indexOf(u" -"); i >= 0; i = rest.indexOf(u" -", i + 1)) {
        if (i + 2 >= rest.size() || rest.at(i + 2) != u'-') {
            end = i;
            break;
        }
    }
    if (end < 0) {
        value = rest;
        rest.clear();
    } else {
        value = rest.left(end);
        // Only the blank is cut, so the rest starts with the '-' of the next switch.
        rest = rest.mid(end + 1);
    }
    value.replace(QStringLiteral(" --"), QStringLiteral(" -"));
    value = value.trimmed();
    return true;
}

enum class Switch { To, Cc, Bcc, Subject, Body, Alias, Attach, Silent, Unknown };

Switch LookUpSwitch(const QString& name) {
    static const std::array<std::pair<const char16_t*, Switch>, 8> table{{
        {u"-To", Switch::To},
        {u"-Cc", Switch::Cc},
        {u"-Bcc", Switch::Bcc},
        {u"-Subject", Switch::Subject},
        {u"-Body", Switch::Body},
        {u"-Alias", Switch::Alias},
        {u"-Attach", Switch::Attach},
        {u"-Silent", Switch::Silent},
    }};
    for (const auto& [text, kind] : table)
        if (name.compare(QString::fromUtf16(text), Qt::CaseInsensitive) == 0) return kind;
    return Switch::Unknown;
}

void ApplySwitch(Switch kind, const QString& value, MailRequest& request) {
    switch (kind) {
        case Switch::To:
            AppendRecipient(request.to, value);
            break;
        case Switch::Cc:
            AppendRecipient(request.cc, value);
            break;
        case Switch::Bcc:
            AppendRecipient(request.bcc, value);
            break;
        case Switch::Subject:
            request.subject = value;
            break;
        case Switch::Body:
            request.body = value;
            break;
        case Switch::Alias:
            request.attachments.SetLastAlias(value);
            break;
        case Switch::Attach:
            request.attachments.AddAttachment(value);
            break;
        // Silent takes no value, so its callers set the flag themselves before any value is read.
        case Switch::Silent:
        case Switch::Unknown:
            break;
    }
}

}  // namespace

bool ParseCmdMailto(const QString& cmdLine, MailRequest& request) {
    QString rest;
    bool noArguments = false;
    if (!SkipProgramPath(cmdLine, rest, noArguments)) return false;
    // The program path alone succeeds and leaves the request untouched.
    if (noArguments) return true;
    rest = TrimLeft(rest);
    // The prefix is matched case-insensitively, and blanks may stand on either side of the ':'.
    if (rest.left(7).compare(QStringLiteral("-mailto"), Qt::CaseInsensitive) != 0) return false;
    rest = TrimLeft(rest.mid(7));
    if (!rest.startsWith(u':')) return false;
    rest = TrimLeft(rest.mid(1));
    if (rest.isEmpty()) return true;

    // Only the first '?' splits the link, and the query gets a leading '&' so every header in it
    // takes the header branch. Example: "a@x,b@y?subject=Hi%20there" gives to "a@x,b@y" and
    // subject "Hi%20there". The next steps turn these into "a@x;b@y" and "Hi there".
    const qsizetype question = rest.indexOf(u'?');
    MailtoHeaderLoop(question < 0 ? rest : rest.left(question), request);
    if (question >= 0) MailtoHeaderLoop(QStringLiteral("&") + rest.mid(question + 1), request);

    // Decoding comes after splitting, so an encoded '&' or '?' stays inside its value.
    for (QString* field : {&request.to, &request.cc, &request.bcc, &request.subject, &request.body})
        if (!field->isEmpty()) *field = MailtoDecode(*field);
    // Commas become separators after decoding, so an encoded %2C separates too.
    for (QString* field : {&request.to, &request.cc, &request.bcc}) field->replace(u',', u';');
    return true;
}

bool ParseCmdLine(const QString& cmdLine, MailRequest& request) {
    QString rest;
    bool noArguments = false;
    if (!SkipProgramPath(cmdLine, rest, noArguments)) return false;

    for (rest = TrimLeft(rest); !rest.isEmpty(); rest = TrimLeft(rest)) {
        if (!rest.startsWith(u'-')) return false;
        const qsizetype space = rest.indexOf(u' ');
        if (space < 0) {
            // A last switch without a value: only "-Silent" means something.
            if (rest.compare(QStringLiteral("-Silent"), Qt::CaseInsensitive) == 0)
                request.silent = 1;
            // Any other trailing switch, known or not, is dropped and the parse still succeeds.
            break;
        }
        const Switch kind = LookUpSwitch(rest.left(space));
        rest = rest.mid(space + 1);
        if (kind == Switch::Unknown) return false;
        if (kind == Switch::Silent) {
            request.silent = 1;
            continue;
        }
        QString value;
        if (!TakeSwitchValue(rest, value)) return false;
        ApplySwitch(kind, value, request);
    }
    // Decoding runs once after all switches, so values are split before escapes turn into blanks
    // or dashes.
    DecodeTexts(request);
    return true;
}

bool ParseCmdLine(const QStringList& arguments, MailRequest& request) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        if (!name.startsWith(u'-')) return false;
        const bool last = i + 1 == arguments.size();
        const Switch kind = LookUpSwitch(name);
        // Silent is honoured anywhere, even as the last argument, because it is checked before the
        // trailing-switch rule.
        if (kind == Switch::Silent) {
            request.silent = 1;
            continue;
        }
        // A last switch without a value is ignored, as in the one-line form.
        if (last) break;
        // This check follows the trailing check, so an unknown last switch is ignored rather than
        // failing.
        if (kind == Switch::Unknown) return false;
        ApplySwitch(kind, arguments.at(++i), request);
    }
    DecodeTexts(request);
    return true;
}

namespace {
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}
}  // namespace

// Example: "a%41+b%4" gives "aA b%4", because the last '%' lacks two characters after it and
// stays.
QString UrlDecode(const QString& text) {
    QString decoded;
    decoded.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'+') {
            decoded += u' ';
            continue;
        }
        if (c == u'%' && i + 2 < size) {
            const int high = HexValue(text.at(i + 1));
            const int low = HexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                const int code = high * 16 + low;
                // A decoded %00 stops here, and the rest of the text is dropped.
                if (code == 0) break;
                decoded += QChar(code);
                i += 2;
                continue;
            }
        }
        decoded += c;
    }
    return decoded;
}

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one
// (a stray continuation byte, a cut sequence, an overlong form, a surrogate, or a code
// beyond U+10FFFF). `code` receives the code point.
qsizetype Utf8SequenceAt(const QByteArray& bytes, qsizetype at, char32_t& code) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    qsizetype length = 0;
    char32_t minimum = 0;
    // Lead bytes C0, C1 and F5 to FF are refused outright, as they only begin overlong or
    // out-of-range forms.
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) return 0;
    for (qsizetype i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return 0;
        // Example: C3 A9 starts with 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is above the
        // two-byte minimum 0x80, so the length is 2 and the result is U+00E9.
        code = (code << 6) | (next & 0x3F);
    }
    // The minimum for each length catches overlong forms that the lead check lets through, such as
    // E0 80 80, which gives 0.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

void AppendDecodedBytes(const QByteArray& bytes, QString& into) {
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const qsizetype length = Utf8SequenceAt(bytes, at, code);
        if (length == 0) {
            // An unusable byte becomes the character with its value, and only one byte is skipped,
            // so a valid sequence right after it still decodes: E9 41 gives U+00E9 then 'A'.
            into += QChar(static_cast<unsigned char>(bytes.at(at)));
            ++at;
            continue;
        }
        const char32_t one[1] = {code};
        into += QString::fromUcs4(one, 1);
        at += length;
    }
}

}  // namespace

QString MailtoDecode(const QString& text) {
    QString decoded;
    decoded.reserve(text.size());
    // Consecutive escapes are gathered first, as one UTF-8 sequence may span several.
    QByteArray escaped;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'%' && i + 2 < size) {
            const int high = HexValue(text.at(i + 1));
            const int low = HexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                const int code = high * 16 + low;
                // The loop stops here, but bytes gathered before the %00 are still flushed after
                // the loop.
                if (code == 0) break;
                escaped += static_cast<char>(code);
                i += 2;
                continue;
            }
        }
        // A literal character ends the run of escapes, so a sequence split by one never joins:
        // %C3x%A9 gives U+00C3, 'x', U+00A9.
        AppendDecodedBytes(escaped, decoded);
        escaped.clear();
        decoded += c;
    }
    AppendDecodedBytes(escaped, decoded);
    return decoded;
}
