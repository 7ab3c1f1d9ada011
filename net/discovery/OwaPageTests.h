#pragma once

#include <QByteArray>
#include <QString>

#include "net/discovery/DiscoveryCodes.h"

// Recognising the pages that OWA, ISA Server and Office 365 answer with. Pages come
// in two copies: the wide body as read, and its narrow (ANSI) copy, which the OWA
// 2007/2010 tests search. In a wide search a match at the very first character does
// not count; a page never starts with any of these markers.

// Which sign-in form the page is, if any (first match wins).
OwaPageKind ClassifyPage(const QString& body);

// An OWA 2007 (8.x) or OWA 2010 (14.x) start page: premium or basic (Light).
bool IsOwa2007StartPage(const QByteArray& ansiBody, bool& bPremium);
bool IsOwa2010StartPage(const QByteArray& ansiBody, bool& bPremium);
// The build 15 single-page application (OWA 2013 and later), which has no Light form.
bool IsOwa2013StartPage(const QByteArray& ansiBody);

// The Waymark page that wraps OWA in a sub-frame, in either of its two layouts.
bool IsWaymarkPage(const QByteArray& ansiBody);
// The Waymark page in its sub-frame layout only (the one Office 365 mailboxes show).
bool IsWaymarkSubFramePage(const QByteArray& ansiBody);

bool IsLanguageSelectionPage(const QByteArray& ansiBody);
bool IsOwaErrorPage(const QByteArray& ansiBody);

// The OWA 2003 mailbox page. When it holds, `base` receives the page's base address
// (empty when the tag is not closed); otherwise `base` is left as it was, so a caller
// may pass the mailbox address it still needs.
bool IsOwa2003BasePage(const QString& body, QString& base);

// The OWA 2003 mailbox page settles the address: its base address becomes `mailboxUrl`.
// A page that names none leaves `mailboxUrl` as it was, so the build goes on at the
// address that answered rather than at none.
bool TakeOwa2003BaseUrl(const QString& body, QString& mailboxUrl);

// Wide search under the rule above: found at a position after the first character.
qsizetype FindPageMarker(const QString& text, const char* marker, qsizetype from = 0);
