#pragma once

#include <QByteArray>
#include <QString>

#include "net/discovery/AnswerVerdict.h"
#include "net/discovery/OwaServerKind.h"

// An OWA start page settles the front end: version, the base address (the address that
// answered) for the premium pages, or the end of the build for Light pages and for an
// OWA 2010 premium page that the browser engine is too old for.
void SettleOwaStartPage(int exchangeVersion, bool premium, const QString& answeredUrl,
                        bool ie7OrLater, COwaServerKind& kind, CAnswerVerdict& verdict);

// Tests for an OWA 2007, then an OWA 2010 start page and settles it. False when the
// page is neither; nothing is changed then.
bool JudgeOwaStartPage(const QByteArray& ansiBody, const QString& answeredUrl, bool ie7OrLater,
                       COwaServerKind& kind, CAnswerVerdict& verdict);
