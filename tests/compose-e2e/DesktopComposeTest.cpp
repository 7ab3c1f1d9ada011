/*
 * End-to-end tests of the built kpcompose against the simulator, on two paths. On a virtual X
 * display, kpcompose runs under QProcess while a second thread types the password into the sign-in
 * window. With DISPLAY naming a display that no server serves, kpcompose runs under ComposerRun so
 * its terminal prompts get answered. The fixture starts the simulator and writes a stored logon
 * that holds the address and user name but no password. Afterwards the tests check the simulator's
 * recorded state and the program's log.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

#include "ComposerRun.h"
#include "OwaSimProcess.h"
#include "composer/ExitCodes.h"
#include "support/XdgSandbox.h"
#include "support/Xvfb.h"

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("desktop-pass-42");

// The real kpcompose of this build on a desktop, against the simulator, in a private
// XDG sandbox whose stored logon holds the user name only: the person types the password
// into the sign-in prompt (xdotool plays the person), and the simulator's draft page
// presses its own Send.
class DesktopCompose : public XdgSandboxTest {
protected:
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // An ASSERT in this void helper returns only from the helper, so after a failed start the test
    // body goes on.
    void StartSimulator(const QStringList& extra) {
        QStringList switches{"--frontend", "owa2010", "--user", kUser, "--password", kPassword};
        sim = std::make_unique<kptest::OwaSimProcess>(switches + extra);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind "
                           "Kitepost]\n\"URL\"=\"%1\"\n\"Username\"=\"%2\"\n"
                           "\"FileLoggingLevel\"=dword:00000001\n")
                .arg(sim->mailboxUrl(), kUser));
    }

    // WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed so the child's Qt uses the X display passed
    // in. The output is read only after the process has finished.
    Result Compose(const QString& display, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("WAYLAND_DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("DISPLAY", display);
        environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        process.setProcessEnvironment(environment);
        process.start(BuildFolderForTest() + "/bin/kpcompose", arguments);
        Result result;
        if (!process.waitForStarted(10000)) return result;
        // After a kill, the extra wait reaps the process before QProcess is destroyed. The result
        // then keeps exitCode -1.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(5000);
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    QString ReadLog() const {
        const QByteArray bytes = ReadFileForTest(sandbox.UserDataFolder() + "MCLog.tmp");
        // The first two bytes are skipped and the rest is read as UTF-16 units. For example, 10
        // bytes give 4 characters. A file shorter than 2 bytes gives empty text.
        if (bytes.size() < 2) return {};
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }

    QJsonArray Items(const char* list) const { return sim->state()[list].toArray(); }

    std::unique_ptr<kptest::OwaSimProcess> sim;
};

TEST_F(DesktopCompose, DraftWindowSendsTheMailOnARealDisplay) {
    CXvfb xvfb;
    ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
    // The simulator's draft page presses its own Send, so the window should close with no further
    // input from the test.
    StartSimulator({"--press-send-after", "1500"});
    std::atomic<bool> stop{false};
    // The thread watches the display while Compose blocks this thread. Setting stop after Compose
    // returns ends the thread even if no prompt ever appeared, and the join comes before any
    // assertion can leave the test.
    std::thread person(TypePasswordWhenAsked, xvfb.Display(), kPassword, std::ref(stop));
    const Result result =
        Compose(xvfb.Display(), {"-To", "ann@example.com", "-Subject", "On screen"});
    stop = true;
    person.join();

    EXPECT_EQ(result.exitCode, ComposerExit::Done)
        << "standard error:\n"
        << result.err.toStdString() << "\nstandard output:\n"
        << result.out.toStdString();
    // On a desktop the draft is shown, not printed.
    EXPECT_EQ(result.out, "");
    // One sent item and nothing deleted: the page's Send closed the window without the draft being
    // discarded.
    const QJsonArray sent = Items("sent");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["subject"].toString(), "On screen");
    EXPECT_TRUE(Items("deleted").isEmpty());
    const QString log = ReadLog();
    // A missing completion line gives -1, which fails the next check because closed is at least 0.
    const qsizetype closed = log.indexOf("\r\nClose browser and sending.");
    EXPECT_GE(closed, 0);
    EXPECT_GT(log.indexOf("\r\n***************Completed running Tallowind Kitepost at "), closed);
}

TEST_F(DesktopCompose, StaleDisplayFallsBackToTheConsole) {
    StartSimulator({});
    // A display nobody serves: the run goes on on the console, where the password is
    // asked on the terminal and the draft's address printed.
    QString stale;
    // Scans display numbers from 990 down to 901 and takes the first one with no X socket file.
    // For example, with no X990 socket the result is ":990".
    for (int number = 990; number > 900 && stale.isEmpty(); --number)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            stale = QStringLiteral(":%1").arg(number);
    ASSERT_FALSE(stale.isEmpty());
    // ComposerRun's execv passes on this process's environment, so the test changes its own
    // environment. QT_QPA_PLATFORM is saved here and restored after the run.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", stale.toLocal8Bit().constData(), 1);
    ComposerRun run;
    run.program = BuildFolderForTest() + "/bin/kpcompose";
    run.arguments = {"-To", "ann@example.com", "-Subject", "Stale"};
    // No certificate answer is scripted, since this simulator runs without the HTTPS switch.
    run.answers = {
        {"User name [" + kUser + "]: ", ""}, {"Password: ", kPassword}, {"[y/N]: ", "n"}};
    const ComposerRunResult result = run.Run();
    ::unsetenv("DISPLAY");
    if (!platform.isEmpty()) ::setenv("QT_QPA_PLATFORM", platform.constData(), 1);

    EXPECT_EQ(result.exitCode, ComposerExit::Done) << result.err.toStdString();
    const QJsonArray drafts = Items("drafts");
    ASSERT_EQ(drafts.size(), 1);
    // On the console, the draft's address goes to standard output instead of opening a window.
    EXPECT_TRUE(result.out.startsWith(sim->mailboxUrl() + "?ae=Item&a=Open"))
        << result.out.toStdString();
    EXPECT_FALSE(result.err.contains("could not connect to display")) << result.err.toStdString();
    // The user learns why no window opened.
    EXPECT_TRUE(result.err.contains("kpcompose: no window can be opened (DISPLAY=" + stale))
        << result.err.toStdString();
}

}  // namespace
