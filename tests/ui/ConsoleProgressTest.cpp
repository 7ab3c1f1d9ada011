/*
 * Checks that the console progress display draws one line in place on a terminal, redraws it only
 * when its text changes and writes nothing to a pipe. Each terminal test opens a pseudo-terminal
 * and gives the slave end to CConsoleProgress. It then posts progress codes and reads everything
 * written from the master end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include "common/ui/ScriptedUserInterface.h"
#include "composer/ConsoleProgress.h"
#include "support/XdgSandbox.h"

namespace {

// Making the descriptor non-blocking makes read fail once nothing is left, so the loop collects
// what is buffered and returns instead of waiting.
QByteArray ReadAvailable(int fd) {
    QByteArray bytes;
    char buffer[4096];
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// Posts one attachment upload with a total of 3072 bytes, of which 1000 are sent, then code 14,
// which the first test expects to end the line.
void PostUpload(CConsoleProgress& progress) {
    progress.PostProgress(20, 0, {});
    progress.PostProgress(7, 0, QStringLiteral("Résumé.pdf"));
    progress.PostProgress(15, 3072, {});
    progress.PostProgress(13, 1000, {});
    progress.PostProgress(14, 0, {});
}

TEST(ConsoleProgress, DrawsOneLineInPlaceOnATerminal) {
    InstallComposerStrings();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    {
        CConsoleProgress progress(slave);
        EXPECT_TRUE(progress.Draws());
        PostUpload(progress);
    }
    const QString shown = QString::fromUtf8(ReadAvailable(master));
    ::close(master);
    ::close(slave);
    // The expected bars have 24 cells, 2 filled at 9% and 7 at 31%; 3072 bytes show as "3 KB", and
    // \x1b[K clears whatever a longer earlier line left to the right.
    EXPECT_TRUE(shown.contains("\r[##----------------------]   9%  Creating new mail"))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        "\r[#######-----------------] 31% of 3 KB  Uploading attachment Résumé.pdf\x1b[K"))
        << shown.toStdString();
    // Code 14 ends the line (the terminal turns it into CR LF); nothing is drawn after it.
    EXPECT_TRUE(shown.endsWith("\r\n")) << shown.toStdString();
    EXPECT_EQ(shown.count('\n'), 1);
}

TEST(ConsoleProgress, RedrawsOnlyWhenTheLineChanges) {
    InstallComposerStrings();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    CConsoleProgress progress(slave);
    progress.PostProgress(20, 0, {});
    progress.PostProgress(7, 0, QStringLiteral("big.bin"));
    // 10000000 bytes show as 9765 KB, which is 10000000 / 1024 rounded down.
    progress.PostProgress(15, 10000000, {});
    (void)ReadAvailable(master);
    // 500 small pieces move the figures from 0% to 4%: a handful of new lines, not 500.
    for (int i = 0; i < 500; ++i) progress.PostProgress(13, 1000, {});
    const QByteArray pieces = ReadAvailable(master);
    QList<QByteArray> lines = pieces.split('\r');
    lines.removeAll(QByteArray());
    // Between 2 and 6 lines for 500 posts shows that an unchanged line is not written again; each
    // line must also differ from the one before it.
    EXPECT_GE(lines.size(), 2) << pieces.toStdString();
    EXPECT_LE(lines.size(), 6) << pieces.toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]);
    EXPECT_TRUE(lines.last().contains("4% of 9765 KB")) << pieces.toStdString();

    // A line ended for a message is drawn again, unchanged, by the next code.
    progress.EndLine();
    (void)ReadAvailable(master);
    progress.PostProgress(13, 0, {});
    // After EndLine, the next code redraws the last line exactly, starting with a carriage return.
    EXPECT_EQ(ReadAvailable(master), "\r" + lines.last());
    ::close(master);
    ::close(slave);
}

TEST(ConsoleProgress, WritesNothingWhenNotATerminal) {
    InstallComposerStrings();
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        CConsoleProgress progress(pipeEnds[1]);
        EXPECT_FALSE(progress.Draws());
        PostUpload(progress);
        progress.EndLine();
    }
    ::close(pipeEnds[1]);
    // A pipe is not a terminal, so not a single byte may reach it.
    EXPECT_EQ(ReadAvailable(pipeEnds[0]), QByteArray());
    ::close(pipeEnds[0]);
}

TEST(ConsoleProgress, EndLineLetsAMessageFollowOnItsOwnLine) {
    InstallComposerStrings();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    CConsoleProgress progress(slave);
    progress.PostProgress(1, 0, {});
    progress.EndLine();
    // A second EndLine must not add another newline when the line is already ended.
    progress.EndLine();  // once only
    const QByteArray shown = ReadAvailable(master);
    EXPECT_EQ(shown.count('\n'), 1) << shown.toStdString();
    ::close(master);
    ::close(slave);
}

TEST(ConsoleProgress, MessagesAndQuestionsStartOnALineOfTheirOwn) {
    InstallComposerStrings();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    CConsoleProgress progress(slave);
    CScriptedUserInterface inner;
    CConsoleProgressPort port(inner, progress);
    progress.PostProgress(1, 0, {});
    // The message goes to the inner scripted port, which answers Ok, after the progress line has
    // been ended with CRLF.
    EXPECT_EQ(port.ShowMessage(QStringLiteral("Upload failed"), 0), MessageBoxResult::Ok);
    const QByteArray shown = ReadAvailable(master);
    EXPECT_TRUE(shown.endsWith("\r\n")) << shown.toStdString();
    ASSERT_EQ(inner.Questions().size(), 1u);
    EXPECT_EQ(inner.Questions()[0].text, "Upload failed");
    ::close(master);
    ::close(slave);
}

}  // namespace
