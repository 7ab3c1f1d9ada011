#pragma once

#include <QString>

#include <optional>

// How an answer reader judged a server's answer: success or not, the text the builder
// keeps as sErrorText, and, when the step failed, the text that goes to the HTTP
// client's lastErrorText (the user sees that one: it has the status and the headers,
// never the body).
struct SAnswerVerdict {
    bool bOk = false;
    QString sErrorText;
    std::optional<QString> sLastErrorText;
};
