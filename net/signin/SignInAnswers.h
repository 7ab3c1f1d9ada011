#pragma once

#include <QByteArray>
#include <QString>

#include "net/discovery/AnswerVerdict.h"
#include "net/discovery/OwaServerKind.h"

// Judging the answer to a sign-in post. Each takes the answer's status, raw headers,
// body and the address it came from after redirects; `kind` receives what the answer
// settles. A verdict of NextAttempt means the credentials were not taken.
//
// OWA 2003's mailbox page names its base address (tests/discovery/pages/owa2003-mailbox.html):
//     <BASE href="  https://mail.example.com/exchange/jdoe/  ">
// OWA 2007/2010 pages name themselves (owa2010-premium-start.html, owa2010-logon.html):
//     <!-- OwaPage = ASP.forms_premium_startpage_aspx -->

// OWA 2003: the mailbox page (whose base address becomes sMailboxUrl) or the form again.
CAnswerVerdict JudgeOwa2003SignInAnswer(unsigned status, const QString& rawHeaders,
                                        const QString& body, COwaServerKind& kind);

// OWA 2007/2010, also when an Exchange 2007 front end serves an Exchange 2000/2003 mailbox.
CAnswerVerdict JudgeOwa2007or2010SignInAnswer(unsigned status, const QString& rawHeaders,
                                              const QString& body, const QString& answeredUrl,
                                              bool ie7OrLater, COwaServerKind& kind);

// ISA Server 2004 or 2006 (`value` is the destination or curl). Behind ISA the answer may be OWA's
// own sign-in form (SignIn), ISA's form again with new values (which replace `value` and
// `formdir`), or the OWA page itself.
CAnswerVerdict JudgeIsaSignInAnswer(unsigned status, const QString& body,
                                    const QString& answeredUrl, bool ie7OrLater, QByteArray& value,
                                    QByteArray& formdir, COwaServerKind& kind);

// Office 365, the last answer of the sign-in's requests. Its headers always become the
// error text.
CAnswerVerdict JudgeOffice365SignInAnswer(unsigned status, const QString& rawHeaders,
                                          const QString& body, const QString& answeredUrl,
                                          bool ie7OrLater, COwaServerKind& kind);

// After the second Office 365 request: a 302 whose Location the HTTP client can use is
// followed by a third request to that address (`location` as the header carried it).
bool Office365FollowUpUrl(unsigned status, const QString& rawHeaders, QString& location);
