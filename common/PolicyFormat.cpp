/*
 * Converts between policy lists and the scrambled file. FormatPolicyText builds nested-tag
 * plaintext from CPolicy lists, and ScramblePolicyText turns it into bytes behind a random header.
 * UnscramblePolicyData and TokenisePolicyText undo those steps, producing the flat list of tags
 * and text with depths that the loader walks. Type names map to PolicyType by their position in
 * kTypeNames, and PolicyDefinitions holds the known policies with their defaults. Escaping on
 * write and unescaping in the tokeniser keep markup characters in values from being read as tags.
 */
#include "common/PolicyFormat.h"

#include <QRandomGenerator>

namespace {

// The order must follow the enum values 0 to 4, because both PolicyTypeName and PolicyTypeFromName
// convert between name and type by index.
const char* const kTypeNames[] = {"String", "Opt_Enable", "Opt_True", "Multi_valued",
                                  "Single_valued"};

// The same function serves both directions. For example, with key 0x20 the unit 'A' (0x41) is
// stored as 0x61, and 0x61 turns back into 0x41, while a unit equal to 0x20 is stored unchanged.
char16_t Scramble(char16_t unit, char16_t key) { return unit == key ? unit : unit ^ key; }

QString Escape(const QString& text) {
    QString out = text;
    // '&' is replaced first, so the '&' of entities added by the later replacements is not escaped
    // again: "<" becomes "&lt;", not "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

// "&amp;" last, so "&amp;lt;" reads as "&lt;" and not as "<".
QString Unescape(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

bool ValidTagName(QStringView name) {
    // Only letters and digits are accepted, so a '<' followed by a space, '!' or an empty name is
    // not a tag, and the tokeniser leaves it inside the surrounding text.
    if (name.isEmpty()) return false;
    for (QChar c : name) {
        if (!c.isLetterOrNumber()) return false;
    }
    return true;
}

QString Element(const char* tag, const QString& content) {
    // The content is inserted as given; callers escape text before passing it.
    return QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>') + content +
           QLatin1String("</") + QLatin1String(tag) + QLatin1Char('>');
}

// Switch values are written as "1" or "0", matching what ReadBit accepts. The value element is
// always present and is empty for a policy with no items, which the reader then rejects for the
// list types.
QString FormatPolicy(const CPolicy& policy) {
    QString value;
    switch (policy.nType) {
        case CPolicy::String:
            value = Escape(policy.sValue);
            break;
        case CPolicy::Opt_Enable:
        case CPolicy::Opt_True:
            value = policy.bValue ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case CPolicy::Multi_valued:
        case CPolicy::Single_valued:
            for (const CPolicy::Multi_Value& item : policy.list)
                value += Element("it", Element("v", Escape(item.sText)) +
                                           Element("c", QString::number(item.nChosen)));
            break;
    }
    // Children are written in a fixed order, though the reader does not depend on it. The type is
    // written by its name from kTypeNames.
    return Element("policy", Element("id", QString::number(policy.nId)) +
                                 Element("name", Escape(policy.sName)) +
                                 Element("type", PolicyTypeName(policy.nType)) +
                                 Element("allowreset", policy.bAllowReset ? "1" : "0") +
                                 Element("enableallowreset", policy.bEnableAllowReset ? "1" : "0") +
                                 Element("value", value));
}

}  // namespace

const QList<PolicyDefinition>& PolicyDefinitions() {
    // A function-local static built once on first use. The three item fields give the choices
    // offered for the list types.
    static const QList<PolicyDefinition> definitions = {
        {PolicyId::ShowSecurityTab, "Show Security tab and permit save of credentials",
         CPolicy::Opt_True, true},
        {PolicyId::ShowOptionsTab, "Show Options tab", CPolicy::Opt_True, true},
        {PolicyId::EnableDefaultMailClient, "Enable Default Mail Client", CPolicy::Opt_Enable,
         true},
        {PolicyId::MailboxAddress, "Mailbox address", CPolicy::String, true},
        {PolicyId::UseOWAFont, "Use OWA font preference", CPolicy::Opt_True, true},
        {PolicyId::UseOWASignature, "Use OWA signature settings", CPolicy::Opt_True, true},
        {PolicyId::InsertMessageBody, "Insert application-provided message body", CPolicy::Opt_True,
         true},
        {PolicyId::CorporateHelpdesk, "Corporate helpdesk support", CPolicy::Opt_True, false},
        {PolicyId::SupportWebsite, "Support website", CPolicy::String, true},
        {PolicyId::SupportEmail, "Support email", CPolicy::String, true},
        {PolicyId::ShowReportIssueButton, "Show 'Report an Issue' button", CPolicy::Opt_True,
         false},
        {PolicyId::ReportIssueURL, "Report issue URL", CPolicy::String, true},
        {PolicyId::SilentInstall, "Silent install", CPolicy::Opt_True, false},
        {PolicyId::InstallTargetLocation, "Install target location", CPolicy::String, true},
        {PolicyId::ShowInstallTargetLocation, "Show install target location", CPolicy::Opt_True,
         true},
        {PolicyId::PermitConfigTool, "Permit use of Kitepost Configuration tool", CPolicy::Opt_True,
         true},
        {PolicyId::PermittedMaintenanceActions, "Permitted maintenance actions",
         CPolicy::Multi_valued, true, "Removal", "Reinstall"},
        {PolicyId::SilentMaintenance, "Silent maintenance", CPolicy::Opt_True, false},
        {PolicyId::SilentMaintenanceAction, "Silent maintenance action", CPolicy::Single_valued,
         true, "Removal", "Reinstall", "No action"},
    };
    return definitions;
}

const PolicyDefinition* FindPolicyDefinition(int id) {
    for (const PolicyDefinition& definition : PolicyDefinitions()) {
        if (definition.id == id) return &definition;
    }
    return nullptr;
}

QString PolicyTypeName(CPolicy::PolicyType type) {
    // The enum value is used directly as the index into kTypeNames.
    return QLatin1String(kTypeNames[static_cast<int>(type)]);
}

bool PolicyTypeFromName(const QString& name, CPolicy::PolicyType& type) {
    // The loop covers the five entries of kTypeNames, and the match is exact and case-sensitive.
    for (int i = 0; i < 5; ++i) {
        if (name == QLatin1String(kTypeNames[i])) {
            type = static_cast<CPolicy::PolicyType>(i);
            return true;
        }
    }
    return false;
}

QByteArray ScramblePolicyText(const QString& plaintext, quint8 key) {
    // The whole header is filled with random bytes first; the key and the checksum then overwrite
    // their own offsets.
    QByteArray data(kPolicyHeaderLength, '\0');
    QRandomGenerator* random = QRandomGenerator::global();
    for (char& byte : data) byte = static_cast<char>(random->bounded(256));
    data[kPolicyKeyOffset] = static_cast<char>(key);
    quint32 sum = 0;
    // The checksum adds plaintext units, not scrambled ones, and keeps only the low 16 bits. For
    // example, "AB" sums to 0x41 + 0x42 = 0x83, stored as bytes 0x83, 0x00. Each scrambled unit is
    // then appended low byte first.
    for (QChar c : plaintext) {
        sum += c.unicode();
        const char16_t stored = Scramble(c.unicode(), key);
        data.append(static_cast<char>(stored & 0xFF));
        data.append(static_cast<char>(stored >> 8));
    }
    data[kPolicyChecksumOffset] = static_cast<char>(sum & 0xFF);
    data[kPolicyChecksumOffset + 1] = static_cast<char>((sum >> 8) & 0xFF);
    return data;
}

bool UnscramblePolicyData(const QByteArray& data, QString& plaintext) {
    plaintext.clear();
    if (data.size() < kPolicyHeaderLength) return false;
    // The key byte is read as unsigned, so it ranges over 0 to 255.
    const char16_t key = static_cast<quint8>(data[kPolicyKeyOffset]);
    const quint16 stored = static_cast<quint8>(data[kPolicyChecksumOffset]) |
                           static_cast<quint8>(data[kPolicyChecksumOffset + 1]) << 8;
    quint32 sum = 0;
    // An odd trailing byte is dropped.
    for (qsizetype i = kPolicyHeaderLength; i + 1 < data.size(); i += 2) {
        const char16_t unit = static_cast<quint8>(data[i]) | static_cast<quint8>(data[i + 1]) << 8;
        const char16_t plain = Scramble(unit, key);
        sum += plain;
        plaintext += QChar(plain);
    }
    // On a mismatch the text is cleared, so a caller never receives text that failed the check.
    if ((sum & 0xFFFF) != stored) {
        plaintext.clear();
        return false;
    }
    return true;
}

// The scan runs from each '<' to the next '>'. Depth rises before an opening tag is recorded, and
// a closing tag is recorded before depth falls, so a pair shares one depth: "<a><b>x</b></a>"
// yields a/1, b/2, text "x"/2, /b/2, /a/1. Text is kept only between an opening tag and an
// immediately following closing tag; text anywhere else is dropped. Closing names are not checked
// against opening ones.
QVector<CPolicyDocElem> TokenisePolicyText(const QString& plaintext) {
    QVector<CPolicyDocElem> elements;
    int depth = 0;
    qsizetype textStart = -1;  // just after an opening tag, while no other tag followed
    qsizetype pos = plaintext.indexOf(QLatin1Char('<'));
    while (pos >= 0) {
        const qsizetype close = plaintext.indexOf(QLatin1Char('>'), pos + 1);
        // A '<' with no later '>' ends the scan, and the rest of the text is ignored.
        if (close < 0) break;
        const bool closing = pos + 1 < plaintext.size() && plaintext[pos + 1] == QLatin1Char('/');
        const QStringView name =
            QStringView(plaintext).mid(pos + (closing ? 2 : 1), close - pos - (closing ? 2 : 1));
        if (!ValidTagName(name)) {
            pos = plaintext.indexOf(QLatin1Char('<'), pos + 1);
            continue;
        }
        if (closing) {
            // An empty span creates no Text element, and ReadText reads that as empty text.
            if (textStart >= 0 && pos > textStart)
                elements.append({CPolicyDocElem::Text,
                                 Unescape(plaintext.mid(textStart, pos - textStart)), depth});
            elements.append({CPolicyDocElem::ClosingTag, name.toString(), depth});
            --depth;
            textStart = -1;
        } else {
            ++depth;
            elements.append({CPolicyDocElem::OpeningTag, name.toString(), depth});
            textStart = close + 1;
        }
        pos = plaintext.indexOf(QLatin1Char('<'), close + 1);
    }
    return elements;
}

QString FormatPolicyText(const QList<CPolicy>& userPolicies,
                         const QList<CPolicy>& installPolicies) {
    QString user;
    for (const CPolicy& policy : userPolicies) user += FormatPolicy(policy);
    QString install;
    for (const CPolicy& policy : installPolicies) install += FormatPolicy(policy);
    // Both sections are always written, even when empty, because LoadPolicyText needs both to
    // consider a file loaded.
    return Element("userpolicy", user) + Element("installpolicy", install);
}
