// kpcompose against hostile arguments, files and servers: each run is the real program
// on the simulator, judged by what the simulator recorded and what the program said.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>

#include "ComposeSandbox.h"
#include "composer/ExitCodes.h"

namespace {

// Each test drives the real program through `box`, which runs the simulator and holds what it
// recorded; a test must call Start before composing, and may call it again, as the per-front-end
// loops below do.
class HostileInput : public ::testing::Test {
protected:
    // Passes the switches to the simulator and the settings text to the sandbox; if starting
    // fails, the sandbox's error text is shown as the failure message.
    void Start(const QStringList& switches, const QString& settings = {}) {
        QString error;
        ASSERT_TRUE(box.Start(switches, &error, settings)) << error.toStdString();
    }
    // The simulator's log of every request it received: an empty list means the program refused
    // before it contacted the server.
    QJsonArray Requests() const { return box.Items("requests"); }

    CComposeSandbox box;
};

// Failure text for every check below: exit code, standard error and what appeared on the terminal,
// so a wrong result can be read without rerunning.
std::string Show(const ComposerRunResult& r) {
    return ("exit " + QString::number(r.exitCode) + "\nstderr: " + r.err +
            "\nterminal: " + r.terminal)
        .toStdString();
}

TEST_F(HostileInput, SwitchValuesAreTakenAsGivenWhateverTheyHold) {
    Start({"--frontend", "owa2010"});
    const QString secret = box.MakeFile("private.txt");
    const ComposerRunResult r =
        box.Compose({"-To", "bob@example.com", "-Subject", "Report \"Q3\" -Bcc evil@example.com",
                     "-Body", "see \"notes\" -Attach " + secret, "-Silent"});
    ASSERT_EQ(r.exitCode, ComposerExit::Done) << Show(r);
    const QJsonArray sent = box.Items("sent");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0]["to"].toString(), "bob@example.com");
    EXPECT_EQ(sent[0]["bcc"].toString(), "");
    EXPECT_EQ(sent[0]["subject"].toString(), "Report \"Q3\" -Bcc evil@example.com");
    EXPECT_TRUE(sent[0]["body"].toString().contains("-Attach " + secret));
    EXPECT_TRUE(sent[0]["attachments"].toArray().isEmpty());
    // The file named only inside the body was never attached, so it is not deleted, unlike a file
    // given with -Attach to a run that reached somebody.
    EXPECT_TRUE(QFile::exists(secret));
}

// Quotes, semicolons and a filename= part in -Alias reach the server as the attachment's whole
// name. Without -Silent the run ends with a draft, which is where the name is checked.
TEST_F(HostileInput, AnAliasIsStoredWholeUnderEitherForm) {
    const QString alias = QStringLiteral("Report \"Q3\"; name=x; filename=\"evil.exe\".pdf");
    for (const char* frontEnd : {"owa2010", "owa2003"}) {
        SCOPED_TRACE(frontEnd);
        Start({"--frontend", frontEnd});
        const QString file = box.MakeFile("q3.pdf", 3000);
        const ComposerRunResult r =
            box.Compose({"-To", "ann@example.com", "-Attach", file, "-Alias", alias});
        ASSERT_EQ(r.exitCode, ComposerExit::Done) << Show(r);
        const QJsonArray drafts = box.Items("drafts");
        ASSERT_EQ(drafts.size(), 1);
        const QJsonArray attachments = drafts[0]["attachments"].toArray();
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments[0]["name"].toString(), alias);
        // The alias renames the attachment only: its size is still that of the 3000-byte file.
        EXPECT_EQ(attachments[0]["size"].toInt(), 3000);
    }
}

// A CR LF inside the alias is caught while the arguments are checked, so no request is made and
// the file stays.
TEST_F(HostileInput, AnAliasWithALineBreakIsRefusedBeforeAnythingIsSent) {
    Start({"--frontend", "owa2010"});
    const QString file = box.MakeFile("page.txt");
    const ComposerRunResult r =
        box.Compose({"-To", "ann@example.com", "-Attach", file, "-Alias",
                     "x\"\r\nContent-Type: text/html\r\n\r\n<script>alert(1)</script>"});
    EXPECT_EQ(r.exitCode, ComposerExit::Failed) << Show(r);
    EXPECT_TRUE(r.err.contains("Tallowind Kitepost: The attachment " + file +
                               " would be sent under a name that holds a line break"))
        << Show(r);
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(HostileInput, Owa2003LineBreaksInRecipientsAndSubjectAddNoFields) {
    Start({"--frontend", "owa2003"});
    const ComposerRunResult r =
        box.Compose({"-To", "ann@example.com%0AMsgBcc=evil@example.com", "-Subject",
                     "Hi%0D%0AMsgBcc=evil@example.com", "-Body", "one%0D%0Atwo"});
    ASSERT_EQ(r.exitCode, ComposerExit::Done) << Show(r);
    const QJsonArray drafts = box.Items("drafts");
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0]["bcc"].toString(), "");
    EXPECT_EQ(drafts[0]["to"].toString(), "ann@example.com MsgBcc=evil@example.com");
    EXPECT_EQ(drafts[0]["subject"].toString(), "Hi MsgBcc=evil@example.com");
}

// A fifo, a folder and a missing path each fail the whole run before any request, even though a
// regular file is given alongside. For the missing path only the path itself must appear in the
// message.
TEST_F(HostileInput, OnlyRegularFilesAreAttached) {
    Start({"--frontend", "owa2010"});
    const QString fifo = box.sandbox.Root() + "files/fifo";
    ASSERT_TRUE(QDir().mkpath(box.sandbox.Root() + "files"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString folder = box.sandbox.Root() + "files/folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {fifo, " is not a regular file and cannot be attached."},
        {folder, " is not a regular file and cannot be attached."},
        {box.sandbox.Root() + "files/missing.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // A fresh regular file for each case, so each case checks on its own that the failed run
        // left it in place.
        const QString fine = box.MakeFile("fine.txt");
        const ComposerRunResult r = box.Compose(
            {"-To", "ann@example.com", "-Attach", fine, "-Attach", c.path}, true, 20000);
        EXPECT_EQ(r.exitCode, ComposerExit::Failed) << Show(r);
        EXPECT_TRUE(r.err.contains(c.path + c.says)) << Show(r);
        EXPECT_TRUE(Requests().isEmpty());
        // Nothing reached anybody: the files stay, and standard error says so.
        EXPECT_TRUE(QFile::exists(fine));
        EXPECT_TRUE(r.err.contains("The files given with -Attach were not deleted:\n" + fine))
            << Show(r);
    }
    // The run neither removed nor replaced the fifo or the folder.
    EXPECT_TRUE(QFileInfo::exists(fifo));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Three ways the mail reaches nobody: no server, a refused upload, a refused send. In each the
// -Attach file stays, and standard error lists it.
TEST_F(HostileInput, FilesStayWhenTheMailReachedNobody) {
    const struct {
        const char* name;
        QStringList switches;
        bool serverDown;
        int exitCode;
    } cases[] = {
        {"server down", {"--frontend", "owa2010"}, true, ComposerExit::Failed},
        {"upload refused",
         {"--frontend", "owa2010", "--fault", "upload:status=500"},
         false,
         ComposerExit::Failed},
        {"send refused",
         {"--frontend", "owa2003", "--fault", "send:status=500"},
         false,
         ComposerExit::Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.switches);
        // Stopped after Start, so the mailbox is configured but nothing answers there.
        if (c.serverDown) box.sim->stop();
        const QString file = box.MakeFile("report.txt");
        const ComposerRunResult r =
            box.Compose({"-To", "ann@example.com", "-Attach", file, "-Silent"});
        EXPECT_EQ(r.exitCode, c.exitCode) << Show(r);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(r.err.contains("The files given with -Attach were not deleted:\n" + file))
            << Show(r);
        // With a server up, any draft made before the failure must have been deleted.
        if (!c.serverDown) {
            EXPECT_TRUE(box.Items("drafts").isEmpty());
        }
    }
}

// Every newmail answer trickles in, and the connection timeout is cut to 1.5 s. The run must end
// with a time-out message inside the 30-second bound instead of waiting for the body.
TEST_F(HostileInput, ASlowServerEndsTheRunWithATimeOut) {
    Start({"--frontend", "owa2010", "--fault", "newmail:trickle=400:times=0"},
          "<connectionTimeout>1500</connectionTimeout>");
    const QString file = box.MakeFile("report.txt");
    QElapsedTimer clock;
    clock.start();
    const ComposerRunResult r =
        box.Compose({"-To", "ann@example.com", "-Attach", file}, true, 30000);
    EXPECT_EQ(r.exitCode, ComposerExit::Failed) << Show(r);
    EXPECT_TRUE(r.err.contains("The operation timed out")) << Show(r);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(QFile::exists(file));
}

// The second argument false runs the program without a terminal. The password cannot be asked for,
// so the run is cancelled and points to kpconfig for storing it.
TEST_F(HostileInput, PasswordNeededWithoutTerminalSaysHowToStoreOne) {
    Start({"--frontend", "owa2010"});
    const QString file = box.MakeFile("report.txt");
    const ComposerRunResult r = box.Compose({"-To", "ann@example.com", "-Attach", file}, false);
    EXPECT_EQ(r.exitCode, ComposerExit::Cancelled) << Show(r);
    EXPECT_TRUE(r.err.contains("there is no terminal to ask for it")) << Show(r);
    EXPECT_TRUE(r.err.contains("kpconfig")) << Show(r);
    EXPECT_TRUE(box.Items("drafts").isEmpty());
    EXPECT_TRUE(QFile::exists(file));
}

// A certificate that is both unverified and for another host: the terminal must name both
// problems, not only the first one found.
TEST_F(HostileInput, CertificateForAnotherHostShowsBothProblems) {
    Start({"--frontend", "owa2010", "--https", "--wrong-host-cert"});
    const ComposerRunResult r = box.Compose({"-To", "ann@example.com"});
    EXPECT_NE(r.exitCode, ComposerExit::Done) << Show(r);
    EXPECT_TRUE(r.terminal.contains("The certificate authority is invalid or incorrect"))
        << Show(r);
    EXPECT_TRUE(
        r.terminal.contains("The host name in the certificate is invalid or does not match"))
        << Show(r);
}

// The simulator picks the redirect port itself, and the test reads it back; the mailbox is
// configured with the plain http address, which is redirected to https.
TEST_F(HostileInput, HttpAddressRedirectedToHttpsAsksAboutTheCertificate) {
    Start({"--frontend", "owa2010", "--https", "--http-redirect-port", "0"});
    box.ConfigureMailbox(
        QStringLiteral("http://127.0.0.1:%1/owa/").arg(box.sim->httpRedirectPort()));
    const ComposerRunResult r = box.Compose({"-To", "ann@example.com"});
    EXPECT_TRUE(r.terminal.contains(
        "The certificate of 127.0.0.1 could not be verified: The certificate authority is "
        "invalid or incorrect"))
        << Show(r);
    // Refused: the run ends with the certificate's problem.
    EXPECT_EQ(r.exitCode, ComposerExit::Failed) << Show(r);
    // The certificate question was answered with a refusal, so its problem is repeated as the
    // reason the run failed.
    EXPECT_TRUE(r.err.contains("The certificate authority is invalid or incorrect")) << Show(r);
}

// An unreadable newmail answer gives the unreadable-response message, not wording about an
// unrecognized protocol.
TEST_F(HostileInput, GarbageAnswerIsReportedAsUnreadable) {
    Start({"--frontend", "owa2010", "--fault", "newmail:garbage"});
    const ComposerRunResult r = box.Compose({"-To", "ann@example.com"});
    EXPECT_EQ(r.exitCode, ComposerExit::Failed) << Show(r);
    EXPECT_TRUE(r.err.contains("The server returned an invalid or unrecognized response"))
        << Show(r);
    EXPECT_FALSE(r.err.contains("recognized protocol")) << Show(r);
}

// The send fails and every delete attempt fails too, so exactly one draft remains, and standard
// error must say it was left in the Drafts folder.
TEST_F(HostileInput, FailedSendWhoseDraftCannotBeDeletedSaysItIsLeft) {
    for (const char* frontEnd : {"owa2010", "owa2003"}) {
        SCOPED_TRACE(frontEnd);
        Start({"--frontend", frontEnd, "--fault", "send:status=500", "--fault",
               "delete:status=500:times=0"});
        const ComposerRunResult r = box.Compose({"-To", "ann@example.com", "-Silent"});
        EXPECT_EQ(r.exitCode, ComposerExit::Failed) << Show(r);
        EXPECT_TRUE(
            r.err.contains("The draft could not be deleted and is left in the Drafts "
                           "folder of your mailbox."))
            << Show(r);
        EXPECT_EQ(box.Items("drafts").size(), 1);
    }
}

}  // namespace
