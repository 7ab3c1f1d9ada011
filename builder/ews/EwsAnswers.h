#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include "builder/AnswerVerdict.h"

// Readers of EWS answers: status, headers and body in, a verdict out, nothing touching
// the network. An answer that carries a response message with ResponseClass="Error", a
// SOAP fault (HTTP 500, throttling's ErrorServerBusy among them) or a status other than
// 200 fails with the step's text, the EWS response code and its message, then the
// headers. A response message reads like this:
//
//   <m:CreateItemResponseMessage ResponseClass="Success">
//     <m:ResponseCode>NoError</m:ResponseCode>
//     <m:Items><t:Message><t:ItemId Id="AAMk…" ChangeKey="CQAA…"/></t:Message></m:Items>
namespace EwsAnswers {

// What one answer said, before any step-specific reading.
struct SOutcome {
    bool bAnswered = false;  // an EWS response message or SOAP fault was found
    bool bFault = false;
    QString sResponseClass;  // Success, Warning, Error ("" for a fault)
    QString sResponseCode;   // NoError, ErrorServerBusy, …
    QString sMessageText;
};
SOutcome Read(unsigned long status, const QByteArray& body, const char* operation);

// The step's failure text for an outcome that is not a success.
QString FailureText(int stepText, unsigned long status, const SOutcome& outcome);

struct SUserOptions {
    bool bFound = false;            // false: the mailbox has no OWA.UserOptions
    QMap<QString, QString> values;  // dictionary keys lower-cased
};
SAnswerVerdict UserOptions(unsigned long status, const QString& headers, const QByteArray& body,
                           SUserOptions& options);

SAnswerVerdict CreatedDraft(unsigned long status, const QString& headers, const QByteArray& body,
                            QByteArray& itemId, QByteArray& changeKey);

// The draft's WebClientReadFormQueryString, as the server wrote it (a whole address on
// Exchange 2013 and later, "?ItemID=…" before).
SAnswerVerdict ReadForm(unsigned long status, const QString& headers, const QByteArray& body,
                        QString& queryString);

// The draft's change key after the attachment was added (RootItemChangeKey).
SAnswerVerdict CreatedAttachment(unsigned long status, const QString& headers,
                                 const QByteArray& body, QByteArray& changeKey);

// resolved is false when the directory found no one or several (the answer still
// succeeds: the name is the user's to settle in the draft).
SAnswerVerdict Resolution(unsigned long status, const QString& headers, const QByteArray& body,
                          bool& resolved);

SAnswerVerdict Sent(unsigned long status, const QString& headers, const QByteArray& body);
SAnswerVerdict Deleted(unsigned long status, const QString& headers, const QByteArray& body);

// The OWA address that opens the draft: the read form's query under the mailbox's OWA
// address, wherever the server's own address for it pointed.
QString DraftUrl(const QString& mailboxUrl, const QString& readFormQueryString);

}  // namespace EwsAnswers
