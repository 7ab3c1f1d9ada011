#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The SOAP requests the build sends to Exchange Web Services on Exchange 2013 and later
// (build 15), written as Microsoft's EWS reference gives them: a SOAP 1.1 envelope whose
// header names the schema version, one operation of the messages namespace in its body.
namespace EwsMessages {

inline constexpr char kSoapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kMessagesNs[] =
    "http://schemas.microsoft.com/exchange/services/2006/messages";
inline constexpr char kTypesNs[] = "http://schemas.microsoft.com/exchange/services/2006/types";
inline constexpr char kErrorsNs[] = "http://schemas.microsoft.com/exchange/services/2006/errors";
// The oldest schema with everything the build asks for (WebClientReadFormQueryString
// under OWA 2013's address form), so any build 15 server takes it.
inline constexpr char kServerVersion[] = "Exchange2013";
inline constexpr char kContentType[] = "text/xml; charset=utf-8";
inline constexpr char kServicePath[] = "/EWS/Exchange.asmx";
// The user's OWA options (compose font, signature) are kept in this configuration item
// of the mailbox root.
inline constexpr char kUserOptions[] = "OWA.UserOptions";

struct SRecipient {
    QString sName;  // display name, may be empty
    QString sAddress;
};

// "Name <address>" or "address" items separated by ";" or ",".
QList<SRecipient> SplitRecipients(const QString& text);

// Text as XML character data or attribute value: "&", "<", ">", "\"" as entities, and
// the control characters XML 1.0 cannot carry dropped, so a typed subject can never make
// the request unreadable.
QByteArray XmlText(const QString& text);

// The value of the SOAPAction header for an operation ("CreateItem").
QString SoapAction(const char* operation);

QByteArray Envelope(const QByteArray& operation);

QByteArray GetUserOptions();
QByteArray CreateDraft(const QString& subject, const QByteArray& htmlBody, const QString& to,
                       const QString& cc, const QString& bcc);
QByteArray GetReadForm(const QByteArray& itemId);
QByteArray ResolveName(const QString& entry);
QByteArray SendDraft(const QByteArray& itemId, const QByteArray& changeKey);
QByteArray DeleteDraft(const QByteArray& itemId);

// A CreateAttachment request around a file's content, which the HTTP client streams
// base64-encoded between `head` and `tail`.
struct SAttachmentRequest {
    QByteArray head;
    QByteArray tail;
};
SAttachmentRequest CreateAttachment(const QByteArray& itemId, const QByteArray& changeKey,
                                    const QString& name, const QString& contentType);

// Length of the base64 text of `bytes` bytes.
qint64 Base64Length(qint64 bytes);

}  // namespace EwsMessages
