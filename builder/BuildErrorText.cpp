/*
 * Turns string-table entries into the builder's error and success texts, and packs a step's text
 * plus the answer headers into an SAnswerVerdict for CBuildOwaMail::Apply.
 */
#include "builder/BuildErrorText.h"

#include "common/Language.h"

namespace BuildErrorText {

QString UnexpectedStatus(int failureText, unsigned long status) {
    return LoadText(failureText) + ".\n\n" + LoadText(kStatusCode) + ": " +
           QString::number(status) + "\n\n";
}

QString ErrorPage(int failureText, const QString& message) {
    return LoadText(failureText) + ": " + message + "\n\n";
}

QString Unreadable(int failureText) { return LoadText(failureText) + ".\n\n"; }

QString Success(int successText, unsigned long status) {
    QString text = LoadText(successText);
    // Every "%lu" in the success text becomes the status; a text without one is returned
    // unchanged.
    text.replace("%lu", QString::number(status));
    return text;
}

QString HeadersPart(const QString& headers) { return LoadText(kHeaders) + ":\n" + headers; }

QString BodyPart(const QString& body) { return LoadText(kBody) + ":\n" + body; }

SAnswerVerdict Verdict(bool ok, const QString& stepText, const QString& headers) {
    SAnswerVerdict verdict;
    verdict.bOk = ok;
    verdict.sErrorText = stepText + HeadersPart(headers);
    // Only a failed verdict fills sLastErrorText, so Apply leaves the client's lastErrorText alone
    // on success.
    if (!ok) verdict.sLastErrorText = verdict.sErrorText;
    return verdict;
}

}  // namespace BuildErrorText

QString BuildErrorText::WithCount(int text, int count) {
    // Replaces every "%d", not just the first.
    return LoadText(text).replace(QLatin1String("%d"), QString::number(count));
}
