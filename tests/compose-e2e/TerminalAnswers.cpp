// kp_terminal_answers: runs a program with a pseudo-terminal as its controlling terminal
// and answers the questions it asks there, for scripts that run kpcompose unattended
// where it would ask a person (scripts/demo).
//
//   kp_terminal_answers [--answer 'PROMPT=ANSWER']... -- PROGRAM [ARGUMENT]...
//
// The program's standard output and error are passed on; the terminal conversation is
// shown on standard error afterwards (what is typed without echo, such as a password,
// does not appear in it). The exit code is the program's.
#include <QCoreApplication>
#include <cstdio>

#include "ComposerRun.h"

int main(int argc, char** argv) {
    ComposerRun run;
    int i = 1;
    for (; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == u"--") {
            ++i;
            break;
        }
        if (argument == u"--answer" && i + 1 < argc) {
            const QString pair = QString::fromLocal8Bit(argv[++i]);
            const qsizetype equals = pair.lastIndexOf(u'=');
            if (equals < 0) break;
            run.answers.emplace_back(pair.left(equals), pair.mid(equals + 1));
            continue;
        }
        std::fprintf(
            stderr,
            "usage: kp_terminal_answers [--answer 'PROMPT=ANSWER']... -- PROGRAM [ARGUMENT]...\n");
        return 2;
    }
    if (i >= argc) {
        std::fprintf(stderr, "kp_terminal_answers: no program given\n");
        return 2;
    }
    run.program = QString::fromLocal8Bit(argv[i]);
    for (++i; i < argc; ++i) run.arguments << QString::fromLocal8Bit(argv[i]);
    run.timeoutMs = 300000;

    const ComposerRunResult result = run.Run();
    std::fputs(result.out.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    std::fputs(result.err.toLocal8Bit().constData(), stderr);
    if (!result.terminal.isEmpty()) {
        QString conversation = result.terminal;
        conversation.remove(u'\r');
        std::fprintf(stderr, "[terminal]\n%s%s", conversation.toLocal8Bit().constData(),
                     conversation.endsWith(u'\n') ? "" : "\n");
    }
    for (const QString& prompt : result.unansweredPrompts)
        std::fprintf(stderr, "kp_terminal_answers: no answer for \"%s\"\n",
                     prompt.toLocal8Bit().constData());
    return result.exitCode < 0 ? 125 : result.exitCode;
}
