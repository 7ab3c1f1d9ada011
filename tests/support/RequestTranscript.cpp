/*
 * Turns a JSON array of recorded requests into a text transcript and compares it with a file.
 * RenderRequests renders each request whose step is not left out and joins the blocks with blank
 * lines. It then replaces the parts that change from run to run (multipart boundaries, item ids,
 * canaries, rule-given patterns and the port) with fixed placeholders. MatchesTranscriptFile
 * compares the result with a stored file, reports the first differing line, or rewrites the file
 * when KP_UPDATE_TRANSCRIPTS is 1.
 */
#include "RequestTranscript.h"

#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kptest {

namespace {

// A multipart part's content is shown up to this size; a longer one shows as its size.
constexpr qsizetype kLongestShownPart = 1024;

// Text when it decodes as UTF-8 and holds no control character but tab, CR and LF.
bool IsText(const QByteArray& bytes, QString* text) {
    // Stateless means each call decodes its bytes on their own, and hasError() reports any invalid
    // UTF-8.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) return false;
    // Only code units below 0x20 are checked, so characters from 0x20 upward, DEL included, still
    // count as text.
    for (const QChar c : decoded)
        if (c.unicode() < 0x20 && c != '\t' && c != '\r' && c != '\n') return false;
    *text = decoded;
    return true;
}

// Used for delimiter lines, part headers and whole bodies. Bytes that are not text show only their
// size, so the transcript stays readable.
QString Shown(const QByteArray& bytes) {
    QString text;
    if (!IsText(bytes, &text)) return QStringLiteral("[%1 bytes, not text]").arg(bytes.size());
    return text;
}

// 9 is the length of "boundary=". For example, `multipart/mixed; boundary="ab"; x=1` gives `"ab";
// x=1`, then `"ab"` after cutting at the semicolon, then ab once the quotes are stripped. The
// result is empty when there is no boundary.
QByteArray BoundaryOf(const QByteArray& contentType) {
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0) return {};
    QByteArray boundary = contentType.mid(at + 9);
    const qsizetype end = boundary.indexOf(';');
    if (end >= 0) boundary.truncate(end);
    if (boundary.startsWith('"') && boundary.endsWith('"')) boundary = boundary.mid(1).chopped(1);
    return boundary;
}

// A multipart body with every part's headers, and each part's content where it is short
// text; null when the body is not the multipart it says it is.
QString ShownMultipart(const QByteArray& body, const QByteArray& boundary) {
    const QByteArray delimiter = "--" + boundary;
    // The body must open with the delimiter itself: text before the first delimiter makes it not
    // multipart.
    if (boundary.isEmpty() || !body.startsWith(delimiter)) return {};
    QString out;
    qsizetype at = 0;
    while (true) {
        // At the top of each pass, `at` points at the start of a delimiter line. A line without
        // CRLF means the body is cut short.
        const qsizetype lineEnd = body.indexOf("\r\n", at);
        if (lineEnd < 0) return {};
        const QByteArray delimiterLine = body.mid(at, lineEnd + 2 - at);
        out += Shown(delimiterLine);
        // The closing delimiter ends the walk. Any bytes after its line are shown as well, so
        // nothing in the body is hidden.
        if (delimiterLine.startsWith(delimiter + "--")) {
            if (lineEnd + 2 != body.size()) out += Shown(body.mid(lineEnd + 2));
            return out;
        }
        // A part's headers end at the first blank line and its content ends at the CRLF before the
        // next delimiter. Headers that run past that delimiter make the body invalid, and the
        // caller then shows it whole.
        const qsizetype headEnd = body.indexOf("\r\n\r\n", lineEnd + 2);
        const qsizetype next = body.indexOf("\r\n" + delimiter, lineEnd + 2);
        if (headEnd < 0 || next < 0 || headEnd > next) return {};
        // The slice keeps the blank line that ends the headers, so each part's content starts on
        // its own line.
        out += Shown(body.mid(lineEnd + 2, headEnd + 4 - lineEnd - 2));
        // The CRLF before the next delimiter is not part of the content; it is added back after
        // the content so the lines still break there.
        const QByteArray content = body.mid(headEnd + 4, next - headEnd - 4);
        QString text;
        out += content.size() <= kLongestShownPart && IsText(content, &text)
                   ? text
                   : QStringLiteral("[%1 bytes]").arg(content.size());
        out += QStringLiteral("\r\n");
        // Skipping the CRLF puts `at` on the next delimiter line.
        at = next + 2;
    }
}

// Headers come out in QJsonObject's key order, which is sorted, not the order they were sent in.
// Left-out headers are matched without regard to case.
QString RenderRequest(const QJsonObject& request, const TranscriptRules& rules) {
    QString out = QStringLiteral("=== %1, answered %2\n")
                      .arg(request["step"].toString())
                      .arg(request["status"].toInt());
    if (request.contains("rejection"))
        out += QStringLiteral("=== refused: %1\n").arg(request["rejection"].toString());
    out += request["method"].toString() + ' ' + request["target"].toString() + '\n';
    const QJsonObject headers = request["headers"].toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (!rules.leftOutHeaders.contains(it.key(), Qt::CaseInsensitive))
            out += it.key() + QStringLiteral(": ") + it.value().toString() + '\n';
    const QByteArray body = QByteArray::fromBase64(request["bodyBase64"].toString().toLatin1());
    if (!body.isEmpty()) {
        // The key lookup is case-sensitive, so only a header stored exactly as Content-Type
        // selects the multipart view.
        const QByteArray contentType = headers["Content-Type"].toString().toLatin1();
        QString shown;
        if (contentType.startsWith("multipart/"))
            shown = ShownMultipart(body, BoundaryOf(contentType));
        // ShownMultipart returns a null string when it cannot parse the body, so the body is then
        // shown whole.
        if (shown.isNull()) shown = Shown(body);
        // Carriage returns are written as a visible \r, so the transcript shows where CRLF was
        // sent while the file keeps plain newlines.
        shown.replace('\r', QStringLiteral("\\r"));
        out += '\n' + shown;
        // Each block ends with a newline, so the join below leaves one blank line between blocks.
        if (!shown.endsWith('\n')) out += '\n';
    }
    return out;
}

}  // namespace

QString RenderRequests(const QJsonArray& requests, const TranscriptRules& rules) {
    QStringList blocks;
    for (const QJsonValue& value : requests) {
        const QJsonObject request = value.toObject();
        // Steps are left out only on an exact match of their name.
        if (!rules.leftOutSteps.contains(request["step"].toString()))
            blocks << RenderRequest(request, rules);
    }
    QString text = blocks.join('\n');

    // The patterns are compiled once and applied before the rules' own placeholders and the port.
    static const struct {
        QRegularExpression pattern;
        QString placeholder;
    } volatileParts[] = {
        {QRegularExpression(QStringLiteral(R"(_KP\d{8}-\d{9}KP_)")), QStringLiteral("%BOUNDARY")},
        // The simulator's item ids: base64 of a fixed head and random bytes, so they hold
        // '+', '/' and '='.
        {QRegularExpression(QStringLiteral(R"(\+/\+/UmdBQUFB[A-Za-z0-9+/]{39}=)")),
         QStringLiteral("%ITEMID")},
        {QRegularExpression(QStringLiteral(R"(%2B%2F%2B%2FUmdBQUFB([A-Za-z0-9]|%2B|%2F){39}%3D)"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("%ENCODED_ITEMID")},
        // OWA 2007 SP3 and OWA 2010 canaries (the UserContext cookie's value).
        {QRegularExpression(QStringLiteral(R"(\b[0-9a-f]{32}\.[0-9a-f]{16}\b)")),
         QStringLiteral("%CANARY")},
    };
    for (const auto& part : volatileParts) text.replace(part.pattern, part.placeholder);
    for (const auto& [pattern, placeholder] : rules.placeholders)
        text.replace(QRegularExpression(pattern), placeholder);
    // For port 8080, ":8080" becomes ":%PORT" and "%3A8080" becomes "%3A%PORT". The encoded form
    // is replaced only where the number ends there.
    if (rules.port > 0) {
        text.replace(QStringLiteral(":%1").arg(rules.port), QStringLiteral(":%PORT"));
        text.replace(QRegularExpression(QStringLiteral("%3A") + QString::number(rules.port) +
                                            QStringLiteral("\\b"),
                                        QRegularExpression::CaseInsensitiveOption),
                     QStringLiteral("%3A%PORT"));
    }
    return text;
}

// Compares the texts line by line and names the first line that differs, counting from 1. A side
// that has run out shows as <end>. The result is empty when the texts are equal.
std::string FirstDifference(const QString& expected, const QString& actual) {
    const QStringList e = expected.split('\n');
    const QStringList a = actual.split('\n');
    for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
        const QString el = i < e.size() ? e[i] : QStringLiteral("<end>");
        const QString al = i < a.size() ? a[i] : QStringLiteral("<end>");
        if (el != al)
            return QStringLiteral("line %1\n  expected: %2\n  actual:   %3")
                .arg(i + 1)
                .arg(el, al)
                .toStdString();
    }
    return {};
}

::testing::AssertionResult MatchesTranscriptFile(const QString& actual, const QString& path) {
    QFile file(path);
    // With the variable set to 1 the file is rewritten from this run and the check passes, so
    // wrong output would be stored rather than reported.
    if (qEnvironmentVariableIntValue("KP_UPDATE_TRANSCRIPTS") == 1) {
        if (!file.open(QIODevice::WriteOnly) || file.write(actual.toUtf8()) < 0)
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
        return ::testing::AssertionSuccess() << "rewrote " << path.toStdString();
    }
    if (!file.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure()
               << "no transcript at " << path.toStdString()
               << " (KP_UPDATE_TRANSCRIPTS=1 writes it from this run)";
    const QString expected = QString::fromUtf8(file.readAll());
    // The comparison is exact, trailing newline included.
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << path.toStdString() << " differs at " << FirstDifference(expected, actual);
}

}  // namespace kptest
