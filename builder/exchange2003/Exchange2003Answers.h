#pragma once

#include <QString>

#include "builder/AnswerVerdict.h"
#include "builder/exchange2003/Exchange2003Drafts.h"

// Judges the answers of Exchange 2000/2003 to the builder's requests, from the status
// and the raw headers (and the body where one is read).
//
// The drafts folder query answers 207 Multi-Status (fixture
// tests/builder/pages/exchange2003-propfind-207.xml):
//     <a:multistatus xmlns:a="DAV:" ...><a:response><a:propstat><a:prop>
//       <d:drafts> http://mail.example.com/exchange/anna/Drafts </d:drafts>
//       <c:signaturehtml>&lt;DIV&gt;Anna ...</c:signaturehtml> ...
// The other steps are judged by status and Location only.
namespace Exchange2003Answers {

// The PROPFIND of the mailbox root must answer 207 with a drafts folder.
SAnswerVerdict DraftsFolder(unsigned long status, const QString& body, bool insertSignature,
                            bool useOwaFont, Exchange2003Drafts::SDraftsFolderAnswer& answer);

SAnswerVerdict NewMailProbe(unsigned long status, const QString& headers);

// The save answers 302 with the draft's address in its Location header.
SAnswerVerdict Save(unsigned long status, const QString& headers, QString& newMailLocation);

SAnswerVerdict Upload(unsigned long status, const QString& headers);

SAnswerVerdict Delete(unsigned long status, const QString& headers);

// On success the verdict carries no text: the builder's sErrorText stays as it was.
SAnswerVerdict Send(unsigned long status, const QString& headers);

// The name check answers 200 with an empty error element when every name resolved.
bool CheckNames(unsigned long status, const QString& body);

}  // namespace Exchange2003Answers
