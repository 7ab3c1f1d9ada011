/*
 * Runs the built kpcompose binary as a child process inside the XDG sandbox, with the display
 * variables removed and the locale fixed. The tests check its exit code, its standard output and
 * standard error, and the UTF-16LE log it writes at logging level 1. Run waits up to 30 seconds
 * and expects a normal exit. ReadLog strips the byte order mark and decodes the rest. With no
 * display, messages reach standard error prefixed by their caption and a colon.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "common/Settings.h"
#include "composer/ExitCodes.h"
#include "support/XdgSandbox.h"

namespace {

// The real kpcompose of this build, run the way a script on a server runs it: no
// display, and its settings and log in a private XDG sandbox.
class ComposerProcess : public XdgSandboxTest {
protected:
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Expects the binary under bin/ of the build folder.
    static QString Program() { return BinaryDir() + "/bin/kpcompose"; }

    // KP_BINARY_DIR, or else the build folder this test runs from (<build>/tests/).
    static QString BinaryDir() {
        // A non-empty KP_BINARY_DIR takes precedence over the folder found from /proc.
        const QString dir = qEnvironmentVariable("KP_BINARY_DIR");
        if (!dir.isEmpty()) return dir;
        // /proc/self/exe links to the running test binary; the parent of its folder is taken, so a
        // binary in <build>/tests gives <build>.
        return QDir::cleanPath(
            QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath() + "/..");
    }

    Result Run(const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With both display variables gone, the composer takes its no-display path, printing
        // addresses and writing messages to standard error.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        // LANGUAGE, LC_ALL and LC_MESSAGES would override LANG, so they are removed to keep the
        // texts the tests compare against.
        environment.insert("LANG", "C.UTF-8");
        environment.remove("LANGUAGE");
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        process.setProcessEnvironment(environment);
        process.start(Program(), arguments);
        // Closing the write channel gives the child end of file on standard input instead of
        // leaving a read waiting.
        process.closeWriteChannel();
        // After a timeout the expectation fails, but the exit code and output are still read and
        // returned.
        EXPECT_TRUE(process.waitForFinished(30000)) << "kpcompose did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // The log decoded from UTF-16LE; empty when there is none.
    QString ReadLog() {
        const QByteArray bytes = ReadFileForTest(sandbox.UserDataFolder() + "MCLog.tmp");
        // A missing or empty log yields an empty string, so every contains check on it fails and
        // prints the log.
        if (bytes.size() < 2) return {};
        EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
        // Bytes after the mark are read in pairs; integer division drops an odd last byte, e.g. 11
        // bytes give 4 code units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }
};

TEST_F(ComposerProcess, NoMailboxAndNoArgumentsIsNotConfigured) {
    const Result r = Run({});
    EXPECT_EQ(r.exitCode, ComposerExit::NotConfigured);
    EXPECT_TRUE(
        r.err.contains("Tallowind Kitepost: Tallowind Kitepost is not configured. Please "
                       "run kpconfig to set your mailbox address\n"))
        << r.err.toStdString();
    EXPECT_EQ(r.out, "");
}

TEST_F(ComposerProcess, NoArgumentsPrintsTheMailboxWithoutADisplay) {
    SetMailboxURL("https://mail.example.com/owa/");
    const Result r = Run({});
    EXPECT_EQ(r.exitCode, ComposerExit::Done);
    EXPECT_EQ(r.out, "https://mail.example.com/owa/\n");
}

TEST_F(ComposerProcess, InvalidCommandLineShowsTheLineAndTheUsage) {
    const Result r = Run({"-Foo", "bar baz"});
    EXPECT_EQ(r.exitCode, ComposerExit::InvalidCommandLine);
    // The argument "bar baz" appears quoted in the message, as it would be written on a command
    // line.
    EXPECT_TRUE(r.err.contains("Tallowind Kitepost: Invalid command line '" + Program() +
                               " -Foo \"bar baz\"'\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Usage: kpcompose")) << r.err.toStdString();
}

TEST_F(ComposerProcess, LogHoldsTheBannerAndTheParsedRequest) {
    SetFileLoggingLevel(1);
    // Nothing listens at this address, so the send fails after parsing and the log already holds
    // the parsed request.
    SetMailboxURL("https://127.0.0.1:9/owa/");
    const QString attachment = sandbox.Root() + "report draft.txt";
    WriteFileForTest(attachment, "attachment");

    // %20 in the subject shows up decoded in the log as "Hello there".
    const Result r = Run(
        {"-To", "ann", "-Subject", "Hello%20there", "-Attach", attachment, "-Alias", "Report.txt"});
    // Nothing listens at the mailbox address: the run fails and says why.
    EXPECT_EQ(r.exitCode, ComposerExit::Failed);
    EXPECT_TRUE(r.err.contains("A connection with the server could not be established"))
        << r.err.toStdString();
    // The mail reached nobody: the file stays, and standard error says where it is.
    EXPECT_TRUE(QFile::exists(attachment));
    EXPECT_TRUE(r.err.contains("The files given with -Attach were not deleted:\n" + attachment))
        << r.err.toStdString();

    const QString log = ReadLog();
    const QString context = "<=== CKpOwaBrowserApp::InitInstance ===> ";
    // Log entries end in CRLF and carry a context prefix; each fragment is checked on its own, so
    // their order is not checked.
    for (const QString& expected : {
             QString("<===> \r\n***************Starting to run Tallowind Kitepost at "),
             context + "Command line:",
             context + "ParseCmdMailto() was failing. Probably not a mailto link. Try "
                       "ParseCmdLine().",
             context + "ParseCmdLine() succeeded:",
             context + "Subject:\r\n",
             context + "Hello there\r\n",
             QString("<===> \r\nTo = ann\r\n"),
             QString("<===> \r\nAttach = ") + attachment + "\r\n",
             QString("<===> \r\nAlias = Report.txt\r\n"),
             context + "After Send() returned.",
         })
        EXPECT_TRUE(log.contains(expected)) << expected.toStdString() << "\n--- log:\n"
                                            << log.toStdString();
    // The banner's time: English names, as in "Sunday, December 13, 2026 01:02:03".
    EXPECT_TRUE(log.contains(QRegularExpression(
        "Starting to run Tallowind Kitepost at [A-Z][a-z]+day, [A-Z][a-z]+ \\d\\d, \\d{4} "
        "\\d\\d:\\d\\d:\\d\\d\\*{15}")))
        << log.toStdString();
}

// A bare mailto link as the only argument. The comma-separated recipients are logged joined by
// semicolons, and because no mailbox is set the run ends NotConfigured after parsing.
TEST_F(ComposerProcess, MailtoLinkIsParsedAsTheMailtoHandlerPassesIt) {
    SetFileLoggingLevel(1);
    const Result r = Run({"mailto:alice,bob?cc=carol&subject=Hi%20there"});
    EXPECT_EQ(r.exitCode, ComposerExit::NotConfigured);
    const QString log = ReadLog();
    const QString context = "<=== CKpOwaBrowserApp::InitInstance ===> ";
    EXPECT_TRUE(log.contains(context + "ParseCmdMailto() succeeded:")) << log.toStdString();
    EXPECT_TRUE(log.contains("<===> \r\nTo = alice;bob\r\n"));
    EXPECT_TRUE(log.contains("<===> \r\nCc= carol\r\n"));
    EXPECT_TRUE(log.contains("<===> \r\nSubject = Hi there\r\n"));
}

}  // namespace
