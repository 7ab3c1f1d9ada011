#pragma once

#include <QString>

#include "builder/AnswerVerdict.h"

// Every answer reader of the builder tells the user what went wrong in one shape: the
// step's text, the HTTP status, then the answer's headers (and sometimes its body).
// The texts come from the program's string table by these numbers.
namespace BuildErrorText {

inline constexpr int kInternetException = 7;
inline constexpr int kNewMailFailed = 8;
inline constexpr int kStatusCode = 9;
inline constexpr int kHeaders = 10;
inline constexpr int kSendRequestFailed = 11;
inline constexpr int kSaveFailed = 12;
inline constexpr int kBody = 13;
inline constexpr int kDataTransferError = 14;
inline constexpr int kOpeningUploadFile = 15;
inline constexpr int kUploadFailed = 16;
inline constexpr int kDeleteFailed = 17;
inline constexpr int kResponseError = 18;
inline constexpr int kSendFailed = 128;
inline constexpr int kNewMailDone = 200;
inline constexpr int kSaveDone = 201;
inline constexpr int kUploadDone = 202;
inline constexpr int kDeleteDone = 203;
inline constexpr int kSignatureFailed = 330;
// Our own bounds on repeated server answers ("%d" is the count).
inline constexpr int kIsaRestartsExhausted = 500;
inline constexpr int kDraftsFolderRedirectsExhausted = 501;
// Exchange Web Services steps (Exchange 2013 and later).
inline constexpr int kEwsOptionsFailed = 510;
inline constexpr int kEwsResolveFailed = 511;
inline constexpr int kEwsDraftUrlFailed = 512;
inline constexpr int kEwsAttachmentTooLarge = 513;
// Said after a failure whose draft could not be deleted.
inline constexpr int kDraftLeftBehind = 563;
// Said after a failure whose save post got no whole answer.
inline constexpr int kDraftMayBeLeft = 564;

// A text with a count in place of its "%d" (translations cannot change the format).
QString WithCount(int text, int count);

// "<step failed>.\n\nStatus Code: <status>\n\n"
QString UnexpectedStatus(int failureText, unsigned long status);
// "<step failed>: <OWA's message>\n\n"
QString ErrorPage(int failureText, const QString& message);
// "<step failed>.\n\n" when the answer could not be read.
QString Unreadable(int failureText);
// The step's success text, which names the status itself.
QString Success(int successText, unsigned long status);
// "Headers:\n<headers>" and "Body:\n<body>", appended after the first line.
QString HeadersPart(const QString& headers);
QString BodyPart(const QString& body);

// The verdict of an answer reader: the step's text followed by the headers; a failed
// step also hands that text on as the HTTP client's lastErrorText.
SAnswerVerdict Verdict(bool ok, const QString& stepText, const QString& headers);

}  // namespace BuildErrorText
