// kp_owasim_summary: what the OWA simulator received, from the state it dumps on exit,
// in a few readable lines per item (scripts/demo).
//
//   kp_owasim_summary DUMP.json
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace {

// Appends the line break and writes UTF-8 to standard output.
void Print(const QString& text) { std::fputs((text + u'\n').toUtf8().constData(), stdout); }

// The body as a person would read it: tags and entities of the HTML form left out.
QString ReadableBody(const QJsonObject& item) {
    // A body that is not marked html is returned with only its outer whitespace trimmed.
    QString body = item["body"].toString();
    if (item["bodyFormat"].toString() == u"html") {
        // Line breaks are taken from <br> first; once all tags are stripped they could no longer
        // be found.
        body.replace(QStringLiteral("<br>"), QStringLiteral("\n"), Qt::CaseInsensitive);
        // Style blocks go with their contents, across lines. The greedy .* reaches from the first
        // <style to the last </style>.
        body.remove(QRegularExpression(QStringLiteral("<style[^>]*>.*</style>"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption));
        body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        body.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        body.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
        body.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        // &amp; is decoded last, so "&amp;lt;" ends as "&lt;" and not as "<".
        body.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return body.trimmed();
}

// One count line under the title, then a few indented lines per item of the list named `list` in
// the dump.
void PrintItems(const QJsonObject& state, const char* list, const char* title) {
    const QJsonArray items = state[QLatin1String(list)].toArray();
    Print(QStringLiteral("%1: %2").arg(QLatin1String(title)).arg(items.size()));
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        Print(QStringLiteral("  To:      ") + item["to"].toString());
        if (!item["cc"].toString().isEmpty())
            Print(QStringLiteral("  Cc:      ") + item["cc"].toString());
        Print(QStringLiteral("  Subject: ") + item["subject"].toString());
        const QString body = ReadableBody(item);
        // Continuation lines are indented by 11 spaces, the width of "  Body:    ", so a body that
        // runs to several lines stays in one column.
        Print(QStringLiteral("  Body:    ") +
              QString(body).replace(u'\n', QStringLiteral("\n           ")));
        for (const QJsonValue& attachment : item["attachments"].toArray())
            Print(QStringLiteral("  Attached: %1 (%2, %3 bytes, SHA-256 %4)")
                      .arg(attachment["name"].toString(), attachment["contentType"].toString())
                      .arg(attachment["size"].toInteger())
                      .arg(attachment["sha256"].toString()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exit 2 for a wrong argument count, 1 for an unreadable file.
    if (argc != 2) {
        std::fprintf(stderr, "usage: kp_owasim_summary DUMP.json\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kp_owasim_summary: cannot read %s\n", argv[1]);
        return 1;
    }
    // A file that is not a JSON object yields an empty object: every field then prints empty and
    // every count 0.
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    Print(QStringLiteral("Front end: ") + state["frontEnd"].toString());
    PrintItems(state, "sent", "Sent items");
    PrintItems(state, "drafts", "Drafts");
    PrintItems(state, "deleted", "Deleted drafts");
    QStringList steps;
    // Runs of the same step collapse into one entry, so save, upload, upload, send prints as "save
    // > upload > send". A step that comes back after another step is listed again.
    for (const QJsonValue& request : state["requests"].toArray()) {
        const QString step = request["step"].toString();
        if (steps.isEmpty() || steps.last() != step) steps << step;
    }
    Print(QStringLiteral("Requests, step by step: ") + steps.join(QStringLiteral(" > ")));
    return 0;
}
