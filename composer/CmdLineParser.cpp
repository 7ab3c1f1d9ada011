#include "composer/CmdLineParser.h"

#include <array>

namespace {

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
        const qsizetype close = text.size() < 2 ? -1 : text.indexOf(u'"', 1);
        if (close < 0) return false;
        rest = text.mid(close + 1);
        return true;
    }
    if (text.startsWith(u'-')) {
        rest = text;
        return true;
    }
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
    if (!field.isEmpty()) field += u';';
    field += value;
}

void DecodeTexts(MailRequest& request) {
    for (QString* field : {&request.to, &request.cc, &request.bcc, &request.subject, &request.body})
        if (!field->isEmpty()) *field = UrlDecode(*field);
}

// The part of a mailto link before "?" (the addresses) or "&" and the headers after it.
void MailtoHeaderLoop(QString text, MailRequest& request) {
    text = text.trimmed();
    while (!text.isEmpty()) {
        if (!text.startsWith(u'&')) {
            const qsizetype amp = text.indexOf(u'&');
            request.to += amp < 0 ? text : text.left(amp);
            text = amp < 0 ? QString() : text.mid(amp);
            continue;
        }
        text = text.mid(1);
        const qsizetype amp = text.indexOf(u'&');
        const QString header = TrimLeft(amp < 0 ? text : text.left(amp));
        text = amp < 0 ? QString() : text.mid(amp);

        struct Key {
            const char16_t* name;
            QString MailRequest::*field;
            bool recipients;
        };
        static const std::array<Key, 5> keys{{{u"to=", &MailRequest::to, true},
                                              {u"cc=", &MailRequest::cc, true},
                                              {u"bcc=", &MailRequest::bcc, true},
                                              {u"subject=", &MailRequest::subject, false},
                                              {u"body=", &MailRequest::body, false}}};
        for (const Key& key : keys) {
            const QString name = QString::fromUtf16(key.name);
            if (!header.startsWith(name, Qt::CaseInsensitive)) continue;
            const QString value = header.mid(name.size());
            if (key.recipients)
                AppendRecipient(request.*key.field, value);
            else
                request.*key.field = value;
            break;
        }
    }
}

// Cuts the value of a switch from the front of `rest`; false for a broken quoted value.
bool TakeSwitchValue(QString& rest, QString& value) {
    if (rest.startsWith(u'"')) {
        const qsizetype close = rest.size() < 2 ? -1 : rest.indexOf(u'"', 1);
        if (close < 0) return false;
        value = rest.mid(1, close - 1).trimmed();
        rest = rest.mid(close + 1);
        return true;
    }
    // The value ends before the next " -" that is not " --": callers write a literal
    // " -" inside an unquoted value as " --".
    qsizetype end = -1;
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
    if (noArguments) return true;
    rest = TrimLeft(rest);
    if (rest.left(7).compare(QStringLiteral("-mailto"), Qt::CaseInsensitive) != 0) return false;
    rest = TrimLeft(rest.mid(7));
    if (!rest.startsWith(u':')) return false;
    rest = TrimLeft(rest.mid(1));
    if (rest.isEmpty()) return true;

    const qsizetype question = rest.indexOf(u'?');
    MailtoHeaderLoop(question < 0 ? rest : rest.left(question), request);
    if (question >= 0) MailtoHeaderLoop(QStringLiteral("&") + rest.mid(question + 1), request);

    DecodeTexts(request);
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
    DecodeTexts(request);
    return true;
}

bool ParseCmdLine(const QStringList& arguments, MailRequest& request) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& name = arguments.at(i);
        if (!name.startsWith(u'-')) return false;
        const bool last = i + 1 == arguments.size();
        const Switch kind = LookUpSwitch(name);
        if (kind == Switch::Silent) {
            request.silent = 1;
            continue;
        }
        // A last switch without a value is ignored, as in the one-line form.
        if (last) break;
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
