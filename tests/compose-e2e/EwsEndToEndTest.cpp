// kpcompose against the build 15 front end, where the draft is made through EWS: the
// compose options, a large attachment byte for byte, the request limit, and an EWS
// failure at each step. The front-end-independent cases run in ComposeEndToEndTest.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "ComposerRun.h"
#include "OwaSimProcess.h"
#include "composer/ExitCodes.h"
#include "support/XdgSandbox.h"

namespace {

// The password holds a space, '+' and '&', each of which form encoding changes, so passing these
// checks shows it was escaped correctly along the way.
const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret pass+word&more");

class EwsEndToEnd : public ::testing::Test {
protected:
    // With no display, kpcompose stays on the console and prints the draft's address. A fixed
    // C.UTF-8 locale, with the overriding variables removed, keeps the error texts compared below
    // in one form.
    void SetUp() override {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    }

    // Body options: UseOWAFont and InsertSignature on, the application's text kept.
    void StartSimulator(const QStringList& extra) {
        // Each call starts a new simulator with the build 15 front end and a signature, and
        // rewrites the hive. The hive turns on UseOWAFont, InsertSignature and InsertFileName.
        // Assigning to sim destroys any earlier simulator.
        sim = std::make_unique<kptest::OwaSimProcess>(
            QStringList{"--frontend", "owa2016", "--user", kUser, "--password", kPassword,
                        "--signature-html", "<p>Alice &amp; Co</p>"} +
            extra);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sandbox.WriteUserHive(
            QStringLiteral(
                "[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind "
                "Kitepost]\n\"URL\"=\"%1\"\n\"Username\"=\"%2\"\n"
                "\"FileLoggingLevel\"=dword:00000001\n\"UseOWAFont\"=dword:00000001\n"
                "\"InsertSignature\"=dword:00000001\n\"InsertFileName\"=dword:00000001\n")
                .arg(sim->mailboxUrl(), kUser));
    }

    ComposerRunResult Compose(const QStringList& arguments) {
        ComposerRun run;
        run.program = BuildFolderForTest() + "/bin/kpcompose";
        run.arguments = arguments;
        // An empty reply to the user-name prompt keeps the stored name. The yes/no question is
        // answered "n". The longer time-out leaves room for the 20 MiB upload.
        run.answers = {
            {"User name [" + kUser + "]: ", ""}, {"Password: ", kPassword}, {"[y/N]: ", "n"}};
        run.timeoutMs = 120000;
        return run.Run();
    }

    QString MakeFile(const QString& name, qint64 size) {
        const QString path = sandbox.Root() + "files/" + name;
        QByteArray bytes(size, Qt::Uninitialized);
        // The bytes vary without a short repeating cycle. For example, i=0 gives 0, i=1 gives 131,
        // and i=7 gives (917+1)%256 = 150.
        for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 7) % 256);
        WriteFileForTest(path, bytes);
        // hash holds the SHA-256 of the file made most recently; each call replaces it.
        hash = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        return path;
    }

    QJsonArray Items(const char* list) const { return sim->state()[list].toArray(); }

    CXdgSandbox sandbox;
    std::unique_ptr<kptest::OwaSimProcess> sim;
    QString hash;
};

TEST_F(EwsEndToEnd, DraftCarriesFontSignatureAndA20MiBFileByteForByte) {
    StartSimulator({});
    // 20 × 1024 × 1024 = 20,971,520 bytes.
    const QString file = MakeFile("big.bin", 20LL * 1024 * 1024);
    const ComposerRunResult r =
        Compose({"-To", "Ann Example <ann@example.com>", "-Bcc", "bob@example.com", "-Subject",
                 "Quarterly <figures> & more", "-Body", "Hello\nAnn", "-Attach", file});
    ASSERT_EQ(r.exitCode, ComposerExit::Done) << r.err.toStdString() << r.terminal.toStdString();

    const QJsonArray drafts = Items("drafts");
    ASSERT_EQ(drafts.size(), 1);
    const QJsonObject draft = drafts[0].toObject();
    // The stored recipient is the bare address: the display name given in -To is not there.
    EXPECT_EQ(draft["to"].toString(), "ann@example.com");
    EXPECT_EQ(draft["bcc"].toString(), "bob@example.com");
    EXPECT_EQ(draft["subject"].toString(), "Quarterly <figures> & more");
    EXPECT_EQ(draft["bodyFormat"].toString(), "html");
    const QString body = draft["body"].toString();
    EXPECT_TRUE(
        body.contains("<FONT face=\"Tahoma\" color=#000000 size=\"2\">Hello<br>Ann<BR /><BR "
                      "/><BR /><BR /><p>Alice &amp; Co</p></FONT>"))
        << body.toStdString();
    const QJsonArray attachments = draft["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0]["name"].toString(), "big.bin");
    EXPECT_EQ(attachments[0]["size"].toInteger(), 20LL * 1024 * 1024);
    EXPECT_EQ(attachments[0]["sha256"].toString(), hash);

    // The window opens OWA's read form of this draft under the mailbox's OWA address.
    EXPECT_EQ(r.out.trimmed(),
              sim->mailboxUrl() + "?ItemID=" +
                  QString::fromLatin1(QUrl::toPercentEncoding(draft["id"].toString())) +
                  "&exvsurl=1&viewmodel=ReadMessageItem");
    // The file went once: the credentials the earlier requests settled go with it at once.
    int uploads = 0;
    // Comparing a QJsonValue with a string gives a bool, which adds 1 for each upload request.
    for (const QJsonValue& request : Items("requests")) uploads += request["step"] == "upload";
    EXPECT_EQ(uploads, 1);
    // Every EWS request authenticated over HTTP.
    for (const QJsonValue& request : Items("requests"))
        if (request["target"].toString() == "/EWS/Exchange.asmx" &&
            request["status"].toInt() == 200) {
            // Only requests to the web-service endpoint that got status 200 are checked. Each must
            // carry an Authorization header recorded as "Basic".
            EXPECT_EQ(request["headers"]["Authorization"].toString(), "Basic");
        }
}

TEST_F(EwsEndToEnd, WithoutOwaOptionsTheBodyHasNoFontAndNoSignature) {
    StartSimulator({"--no-user-options"});
    const ComposerRunResult r = Compose({"-To", "ann@example.com", "-Body", "Hello"});
    ASSERT_EQ(r.exitCode, ComposerExit::Done) << r.err.toStdString();
    const QString body = Items("drafts")[0].toObject()["body"].toString();
    EXPECT_FALSE(body.contains("<FONT")) << body.toStdString();
    EXPECT_FALSE(body.contains("Alice")) << body.toStdString();
    EXPECT_TRUE(body.contains("Hello"));
}

TEST_F(EwsEndToEnd, AFailureAtEachStepShowsItsTextAndLeavesNoDraft) {
    // silent adds -Silent to the run. The two cases that set it fault the recipient-resolving and
    // sending steps.
    const struct {
        const char* fault;
        bool silent;
        const char* shown;
    } cases[] = {
        {"GetUserConfiguration:ErrorServerBusy", false,
         "An error has occurred attempting to read the OWA compose options: ErrorServerBusy"},
        {"CreateItem:ErrorQuotaExceeded", false,
         "An error has occurred attempting to save a new message: ErrorQuotaExceeded"},
        {"GetItem:ErrorServerBusy", false,
         "An error has occurred attempting to read the address of the new message: "
         "ErrorServerBusy"},
        {"CreateAttachment:ErrorAttachmentSizeLimitExceeded", false,
         "An error has occurred attempting to upload the file: ErrorAttachmentSizeLimitExceeded"},
        {"ResolveNames:ErrorServerBusy", true,
         "An error has occurred attempting to resolve the recipients: ErrorServerBusy"},
        {"SendItem:ErrorServerBusy", true,
         "An error has occurred attempting to send a new message: ErrorServerBusy"},
    };
    // Each case gets a fresh simulator, and sim.reset stops it at the end of the case, so drafts
    // and requests from one case never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        StartSimulator({"--ews-fault", c.fault});
        QStringList arguments{"-To", "ann@example.com", "-Subject",
                              "s",   "-Attach",         MakeFile("a.bin", 1000)};
        if (c.silent) arguments << "-Silent";
        const ComposerRunResult r = Compose(arguments);
        // Every fault must end with the failure code, its text on standard error, and nothing on
        // standard output.
        EXPECT_EQ(r.exitCode, ComposerExit::Failed) << r.terminal.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.shown))) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Items("drafts").isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(Items("sent").isEmpty());
        sim.reset();
    }
}

TEST_F(EwsEndToEnd, AFileOverTheRequestLimitFailsClearly) {
    // The client's own bound: a sparse file whose base64 text would pass 150 MiB is
    // refused before any of it is read or sent.
    StartSimulator({});
    const QString huge = sandbox.Root() + "files/huge.iso";
    WriteFileForTest(huge, "");
    // Truncating the empty file extends it without writing data, so the file takes almost no disk.
    // 113 MiB is 118,489,088 bytes, whose base64 text is 157,985,452 bytes, above 150 MiB, which
    // is 157,286,400.
    ASSERT_EQ(::truncate(huge.toUtf8().constData(), 113LL * 1024 * 1024), 0);
    ComposerRunResult r = Compose({"-To", "ann@example.com", "-Attach", huge});
    EXPECT_EQ(r.exitCode, ComposerExit::Failed);
    EXPECT_TRUE(
        r.err.contains("The file 'huge.iso' cannot be attached: the server takes at most "
                       "150 MB in one request."))
        << r.err.toStdString();
    EXPECT_TRUE(Items("drafts").isEmpty());
    // No upload step was recorded, so the refusal came before the file was sent.
    for (const QJsonValue& request : Items("requests"))
        EXPECT_NE(request["step"].toString(), "upload");

    // A server with a smaller limit refuses the request itself.
    sim.reset();
    // The 300,000-byte file is 400,000 characters in base64, well under the client's own bound, so
    // this refusal comes from the simulator's smaller request limit.
    StartSimulator({"--ews-max-request", "200000"});
    r = Compose({"-To", "ann@example.com", "-Attach", MakeFile("b.bin", 300000)});
    EXPECT_EQ(r.exitCode, ComposerExit::Failed);
    EXPECT_TRUE(Items("drafts").isEmpty());
}

}  // namespace
