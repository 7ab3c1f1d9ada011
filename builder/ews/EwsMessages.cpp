/*
 * Builds the EWS request bodies as UTF-8 bytes. Each operation's element text goes through
 * Envelope, which adds the XML declaration, the soap/m/t namespace prefixes and the
 * RequestServerVersion header. Every text a caller supplies passes through XmlText before it lands
 * in element text or an attribute. SplitRecipients and Recipients turn a To/Cc/Bcc line into
 * Mailbox elements. CreateAttachment returns its request in two halves so the base64 content,
 * whose size Base64Length gives, can be written between them.
 */
#include "builder/ews/EwsMessages.h"

namespace EwsMessages {

namespace {

QByteArray ItemId(const QByteArray& id, const QByteArray& changeKey) {
    QByteArray xml = "<t:ItemId Id=\"" + XmlText(QString::fromLatin1(id)) + "\"";
    // ChangeKey is optional: GetItem and DeleteItem send the id alone, while SendItem sends both.
    if (!changeKey.isEmpty())
        xml += " ChangeKey=\"" + XmlText(QString::fromLatin1(changeKey)) + "\"";
    return xml + "/>";
}

QByteArray Recipients(const char* element, const QString& text) {
    const QList<SRecipient> list = SplitRecipients(text);
    // An empty list gives no element at all, rather than an empty recipients element.
    if (list.isEmpty()) return {};
    QByteArray xml = QByteArray("<t:") + element + ">";
    for (const SRecipient& r : list) {
        xml += "<t:Mailbox>";
        if (!r.sName.isEmpty()) xml += "<t:Name>" + XmlText(r.sName) + "</t:Name>";
        xml += "<t:EmailAddress>" + XmlText(r.sAddress) + "</t:EmailAddress></t:Mailbox>";
    }
    return xml + "</t:" + element + ">";
}

}  // namespace

QList<SRecipient> SplitRecipients(const QString& text) {
    // Separators inside a quoted display name or an <address> do not split.
    QStringList items;
    QString current;
    bool quoted = false, angled = false;
    for (const QChar c : text) {
        // A quote toggles only outside angle brackets, and an angle bracket counts only outside
        // quotes. So "\"B, C\" <x>; y" splits into two items, and the comma stays in the first
        // name.
        if (c == QChar('"') && !angled) quoted = !quoted;
        if (c == QChar('<') && !quoted) angled = true;
        if (c == QChar('>') && !quoted) angled = false;
        if ((c == QChar(';') || c == QChar(',')) && !quoted && !angled) {
            items.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    items.append(current);
    QList<SRecipient> out;
    for (const QString& part : items) {
        const QString item = part.trimmed();
        if (item.isEmpty()) continue;
        // The last '<' is used. An item without a final '>' is taken whole as the address.
        // Example: "\"B, C\" <x>" gives the name B, C without its quotes and the address x.
        const qsizetype open = item.lastIndexOf(QChar('<'));
        if (open >= 0 && item.endsWith(QChar('>'))) {
            QString name = item.left(open).trimmed();
            if (name.size() >= 2 && name.startsWith(QChar('"')) && name.endsWith(QChar('"')))
                name = name.mid(1, name.size() - 2);
            out.append({name, item.mid(open + 1, item.size() - open - 2).trimmed()});
        } else {
            out.append({QString(), item});
        }
    }
    return out;
}

QByteArray XmlText(const QString& text) {
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (char c : utf8) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Control bytes other than tab, LF and CR are dropped, since XML 1.0 does not allow them.
        // The bytes of multibyte UTF-8 characters are 0x80 or above and pass unchanged.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // A bare CR would be read back as LF; as a reference it stays a CR.
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

QString SoapAction(const char* operation) {
    // The SOAPAction value, quoted: the messages namespace and the operation joined by '/'.
    return QStringLiteral("\"%1/%2\"").arg(QLatin1String(kMessagesNs), QLatin1String(operation));
}

QByteArray Envelope(const QByteArray& operation) {
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<soap:Envelope xmlns:soap=\"") +
           kSoapNs + "\" xmlns:m=\"" + kMessagesNs + "\" xmlns:t=\"" + kTypesNs +
           "\"><soap:Header><t:RequestServerVersion Version=\"" + kServerVersion +
           "\"/></soap:Header><soap:Body>" + operation + "</soap:Body></soap:Envelope>";
}

QByteArray GetUserOptions() {
    return Envelope(QByteArray("<m:GetUserConfiguration><m:UserConfigurationName Name=\"") +
                    kUserOptions +
                    "\"><t:DistinguishedFolderId Id=\"root\"/></m:UserConfigurationName>"
                    "<m:UserConfigurationProperties>Dictionary</m:UserConfigurationProperties>"
                    "</m:GetUserConfiguration>");
}

QByteArray CreateDraft(const QString& subject, const QByteArray& htmlBody, const QString& to,
                       const QString& cc, const QString& bcc) {
    // The HTML is escaped as text, so it travels as the character content of t:Body rather than as
    // XML elements.
    return Envelope(
        "<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId>"
        "<t:DistinguishedFolderId Id=\"drafts\"/></m:SavedItemFolderId><m:Items>"
        "<t:Message><t:Subject>" +
        XmlText(subject) + "</t:Subject><t:Body BodyType=\"HTML\">" +
        XmlText(QString::fromUtf8(htmlBody)) + "</t:Body>" + Recipients("ToRecipients", to) +
        Recipients("CcRecipients", cc) + Recipients("BccRecipients", bcc) +
        "</t:Message></m:Items></m:CreateItem>");
}

QByteArray GetReadForm(const QByteArray& itemId) {
    return Envelope(
        "<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
        "<t:AdditionalProperties><t:FieldURI FieldURI=\"item:WebClientReadFormQueryString\"/>"
        "</t:AdditionalProperties></m:ItemShape><m:ItemIds>" +
        ItemId(itemId, {}) + "</m:ItemIds></m:GetItem>");
}

QByteArray ResolveName(const QString& entry) {
    return Envelope(
        "<m:ResolveNames ReturnFullContactData=\"false\" SearchScope=\"ActiveDirectoryContacts\">"
        "<m:UnresolvedEntry>" +
        XmlText(entry) + "</m:UnresolvedEntry></m:ResolveNames>");
}

QByteArray SendDraft(const QByteArray& itemId, const QByteArray& changeKey) {
    return Envelope("<m:SendItem SaveItemToFolder=\"true\"><m:ItemIds>" +
                    ItemId(itemId, changeKey) +
                    "</m:ItemIds><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"sentitems\"/>"
                    "</m:SavedItemFolderId></m:SendItem>");
}

QByteArray DeleteDraft(const QByteArray& itemId) {
    return Envelope("<m:DeleteItem DeleteType=\"HardDelete\"><m:ItemIds>" + ItemId(itemId, {}) +
                    "</m:ItemIds></m:DeleteItem>");
}

SAttachmentRequest CreateAttachment(const QByteArray& itemId, const QByteArray& changeKey,
                                    const QString& name, const QString& contentType) {
    const QByteArray whole = Envelope(
        "<m:CreateAttachment><m:ParentItemId Id=\"" + XmlText(QString::fromLatin1(itemId)) +
        "\" ChangeKey=\"" + XmlText(QString::fromLatin1(changeKey)) +
        "\"/><m:Attachments><t:FileAttachment><t:Name>" + XmlText(name) +
        "</t:Name><t:ContentType>" + XmlText(contentType) +
        "</t:ContentType><t:Content>\x01</t:Content></t:FileAttachment>"
        "</m:Attachments></m:CreateAttachment>");
    // \x01 marks where the content goes. Every caller text here passed through XmlText, which
    // drops that byte, so the first one found is the marker; the marker itself is in neither half.
    const qsizetype at = whole.indexOf('\x01');
    return {whole.left(at), whole.mid(at + 1)};
}

// Padded base64 length: every started group of three bytes becomes four characters. For example, 0
// gives 0, 3 gives 4, and 4 gives 8.
qint64 Base64Length(qint64 bytes) { return (bytes + 2) / 3 * 4; }

}  // namespace EwsMessages
