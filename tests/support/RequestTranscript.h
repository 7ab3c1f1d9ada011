#pragma once

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <utility>

// The requests a client sent the OWA simulator, written out as text the way a reader
// expects them: one block a request, its step and the simulator's answer status first,
// then the request line, the headers the simulator logged and the body. The simulator
// must run with --record-bodies (and, for stable tokens, --deterministic-tokens).
//
// What changes from run to run becomes a placeholder: the port (%PORT), the multipart
// boundary (%BOUNDARY), item ids (%ITEMID, and %ENCODED_ITEMID where the id is
// percent-encoded) and canaries (%CANARY). Carriage returns in a body show as "\r", so a
// transcript tells CRLF lines from LF lines. A body that is not text, or a multipart part
// that is long or not text, shows as its size.
//
// A transcript is compared with a committed file; KP_UPDATE_TRANSCRIPTS=1 rewrites the
// files from this run instead (review their diff before committing).
namespace kptest {

struct TranscriptRules {
    int port = 0;
    // Requests of these steps are left out ("signin", "startpage" ...).
    QStringList leftOutSteps = {};
    // Header lines left out of every request (the strip list), e.g. "User-Agent".
    QStringList leftOutHeaders = {};
    // Further volatile parts: a regular expression and the placeholder that replaces it.
    QList<std::pair<QString, QString>> placeholders = {};
};

QString RenderRequests(const QJsonArray& requests, const TranscriptRules& rules);

// Compares `actual` with the transcript file at `path`, or rewrites it when
// KP_UPDATE_TRANSCRIPTS=1; the failure names the first line that differs.
::testing::AssertionResult MatchesTranscriptFile(const QString& actual, const QString& path);

// The first line where two texts differ, with both versions of it.
std::string FirstDifference(const QString& expected, const QString& actual);

}  // namespace kptest
