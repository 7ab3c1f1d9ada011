#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// Runs a program the way a person runs it from a terminal on a machine without a
// display: a pseudo-terminal is its controlling terminal (where kpcompose asks for a
// password), standard output and standard error are read separately. Each question that
// appears on the terminal is answered with the first scripted answer whose prompt it
// ends with; a question nobody scripted is answered with an empty line and recorded.
struct ComposerRunResult {
    int exitCode = -1;  // -1: it did not end in time or did not end normally
    QString out;
    QString err;
    QString terminal;  // everything written to the terminal
    QStringList unansweredPrompts;
};

struct ComposerRun {
    QString program;
    QStringList arguments;
    // (end of the prompt, answer without its line end); an answer may be used again.
    std::vector<std::pair<QString, QString>> answers;
    int timeoutMs = 60000;
    // False: the program runs without a controlling terminal, as from a service.
    bool withTerminal = true;

    ComposerRunResult Run() const;
};
