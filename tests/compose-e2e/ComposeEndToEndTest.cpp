/*
 * Runs the kpcompose binary of this build against a mail-server simulator process, once for each
 * front end listed at the end, and checks what reached the simulator. StartSimulator has to come
 * before Compose: it starts the simulator with the test's user and password and writes the hive
 * that points kpcompose at it. Compose answers the user-name, password and yes/no prompts on
 * kpcompose's terminal. The checks read the simulator's JSON state of drafts, sent and deleted
 * items, kpcompose's output and error text, its diagnostic log, and whether the attachment files
 * still exist afterwards.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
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

const QString kUser = QStringLiteral("alice");
// The blank, plus and ampersand all need escaping in a form-encoded login; the simulator is given
// the same password to compare.
const QString kPassword = QStringLiteral("s3cret pass+word&more");

// Two recipients in one semicolon-separated list, one with a non-ASCII letter.
const QString kTo = QStringLiteral("ann@example.com;bjørn@example.com");
const QString kCc = QStringLiteral("carol@example.com");
// Subject and body mix accented Latin, CJK and characters outside the Basic Multilingual Plane,
// which take surrogate pairs in UTF-16.
const QString kSubject = QStringLiteral("Grüße aus Köln – 日本語 ✓ 🚀");
const QString kBody = QStringLiteral("Hello Ann,\nthe figures are attached.\nÇa va? 😀");

struct FrontEnd {
    const char* name;
    QStringList switches;
};

// Lets gtest print a parameter by its name.
std::ostream& operator<<(std::ostream& os, const FrontEnd& frontEnd) { return os << frontEnd.name; }

// kpcompose of this build, started with no display in a private XDG sandbox whose
// settings point the mailbox at a simulator. The stored logon holds the user name only,
// so kpcompose asks for the password on its terminal, where this test answers it.
class ComposeEndToEnd : public ::testing::TestWithParam<FrontEnd> {
protected:
    // With no display variables nothing can open a window; LANGUAGE, LC_ALL and LC_MESSAGES would
    // override LANG, so they are removed and the prompt texts stay those the answers in Compose
    // match.
    void SetUp() override {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("LANG", "C.UTF-8", 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    }

    void StartSimulator(QStringList switches) {
        switches << "--user" << kUser << "--password" << kPassword;
        sim = std::make_unique<kptest::OwaSimProcess>(switches);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        // The hive holds no password, so kpcompose must ask for it; it is rewritten for each
        // simulator started, since it carries that simulator's URL.
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind "
                           "Kitepost]\n\"URL\"=\"%1\"\n\"Username\"=\"%2\"\n"
                           "\"FileLoggingLevel\"=dword:00000001\n")
                .arg(sim->mailboxUrl(), kUser));
    }

    // A file of `size` bytes handed to kpcompose with -Attach.
    QString MakeFile(const QString& name, qint64 size) {
        const QString path = sandbox.Root() + "files/" + name;
        QByteArray bytes;
        bytes.reserve(size);
        // Each byte depends on its position: byte 7 is (917 + 1) % 256 = 150.
        for (qint64 i = 0; i < size; ++i) bytes.append(char((i * 131 + i / 7) % 256));
        WriteFileForTest(path, bytes);
        // Keyed by the file's own name; ExpectTheMail compares these with the simulator's hashes
        // of what arrived.
        hashes[name] = Sha256(bytes);
        // Every file made here, checked afterwards for being deleted on success or kept on
        // failure.
        files << path;
        return path;
    }

    static QString Sha256(const QByteArray& bytes) {
        return QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // The standard request: two recipients, a copy, a subject and a body in several
    // scripts, a file under an alias and one under its own name.
    QStringList MailArguments() {
        // Makes both files afresh on each call; the first goes out under its alias, the second
        // under its own name.
        return {"-To",      kTo,
                "-Cc",      kCc,
                "-Subject", kSubject,
                "-Body",    kBody,
                "-Attach",  MakeFile("q3 figures.bin", 150000),
                "-Alias",   "Zahlen Q3 – Résumé.bin",
                "-Attach",  MakeFile("データ.txt", 700)};
    }

    ComposerRunResult Compose(const QStringList& arguments) {
        ComposerRun run;
        run.program = BuildFolderForTest() + "/bin/kpcompose";
        run.arguments = arguments;
        // Each prompt text maps to its reply: an empty reply takes the user name offered in
        // brackets, and the yes/no question gets "n".
        run.answers = {
            {"User name [" + kUser + "]: ", ""}, {"Password: ", kPassword}, {"[y/N]: ", "n"}};
        return run.Run();
    }

    // The diagnostic log, decoded from UTF-16LE.
    QString ReadLog() const {
        const QByteArray bytes = ReadFileForTest(sandbox.UserDataFolder() + "MCLog.tmp");
        if (bytes.size() < 2) return {};
        // Skips the first two bytes; an odd trailing byte is dropped by the halving, and a missing
        // or too short file gives an empty text.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }

    // One named array from the simulator's state.
    QJsonArray Items(const char* list) const { return sim->state()[list].toArray(); }

    void ExpectAttachmentFilesGone() const {
        for (const QString& path : files) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }

    void ExpectTheMail(const QJsonObject& item) {
        EXPECT_EQ(item["to"].toString(), kTo);
        EXPECT_EQ(item["cc"].toString(), kCc);
        EXPECT_EQ(item["bcc"].toString(), "");
        EXPECT_EQ(item["subject"].toString(), kSubject);
        const QString body = item["body"].toString();
        // Only containment is checked, so the stored body may hold more than these lines.
        for (const char* line : {"Hello Ann,", "the figures are attached.", "Ça va? 😀"})
            EXPECT_TRUE(body.contains(QString::fromUtf8(line))) << body.toStdString();
        const QJsonArray attachments = item["attachments"].toArray();
        // Attachments are expected in the order given, the aliased file first.
        ASSERT_EQ(attachments.size(), 2);
        EXPECT_EQ(attachments[0]["name"].toString(), "Zahlen Q3 – Résumé.bin");
        EXPECT_EQ(attachments[0]["size"].toInt(), 150000);
        EXPECT_EQ(attachments[0]["sha256"].toString(), hashes["q3 figures.bin"]);
        EXPECT_EQ(attachments[1]["name"].toString(), "データ.txt");
        EXPECT_EQ(attachments[1]["size"].toInt(), 700);
        EXPECT_EQ(attachments[1]["sha256"].toString(), hashes["データ.txt"]);
    }

    CXdgSandbox sandbox;
    std::unique_ptr<kptest::OwaSimProcess> sim;
    QStringList files;
    QHash<QString, QString> hashes;
};

TEST_P(ComposeEndToEnd, DraftHoldsTheMailAndEveryAttachment) {
    StartSimulator(GetParam().switches);
    const ComposerRunResult r = Compose(MailArguments());
    EXPECT_EQ(r.exitCode, ComposerExit::Done) << r.err.toStdString() << r.terminal.toStdString();
    EXPECT_TRUE(r.unansweredPrompts.isEmpty()) << r.unansweredPrompts.join('\n').toStdString();

    const QJsonArray drafts = Items("drafts");
    ASSERT_EQ(drafts.size(), 1) << r.err.toStdString();
    ExpectTheMail(drafts[0].toObject());
    EXPECT_TRUE(Items("sent").isEmpty());
    EXPECT_TRUE(Items("deleted").isEmpty());

    // The address that opens the draft, for a person to finish it in OWA.
    const QString address = r.out.trimmed();
    // Exactly one line goes to standard output: the address and a newline.
    EXPECT_EQ(r.out, address + "\n");
    EXPECT_EQ(QUrl(address).port(), sim->port()) << address.toStdString();
    const QString location = drafts[0]["location"].toString();
    // Without a location from the simulator, the address must hold the percent-encoded item id;
    // with one, its path and query must be that location opened with "?Cmd=open".
    if (location.isEmpty())
        EXPECT_TRUE(address.contains(QUrl::toPercentEncoding(drafts[0]["id"].toString())))
            << address.toStdString();
    else
        EXPECT_EQ(QUrl(address).path() + "?" + QUrl(address).query(), location + "?Cmd=open");

    const QString log = ReadLog();
    for (const char* line :
         {"<=== CPreBuildMail::Startup ===> started",
          "<=== CPreBuildMail::StartCreateMail ===> Returns TRUE.", "<=== MailStart ===> returns.",
          "<=== CPreBuildMail::Startup ===> returns TRUE"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
    // After a successful draft the attachment files are gone.
    ExpectAttachmentFilesGone();
}

TEST_P(ComposeEndToEnd, SilentSendLeavesASentItemAndNoDraft) {
    StartSimulator(GetParam().switches);
    // With -Silent the mail goes out at once and nothing is printed.
    const ComposerRunResult r = Compose(MailArguments() << "-Silent");
    EXPECT_EQ(r.exitCode, ComposerExit::Done) << r.err.toStdString() << r.terminal.toStdString();
    EXPECT_EQ(r.out, "");

    const QJsonArray sent = Items("sent");
    ASSERT_EQ(sent.size(), 1) << r.err.toStdString();
    ExpectTheMail(sent[0].toObject());
    EXPECT_TRUE(Items("drafts").isEmpty());
    ExpectAttachmentFilesGone();
}

TEST_P(ComposeEndToEnd, UnresolvedRecipientLeavesTheDraftForAPerson) {
    // The simulator is told it cannot resolve one recipient; the silent send still exits as done,
    // but ends as a draft and prints one line.
    StartSimulator(QStringList(GetParam().switches) << "--unresolvable"
                                                    << "bjørn@example.com");
    const ComposerRunResult r = Compose(MailArguments() << "-Silent");
    EXPECT_EQ(r.exitCode, ComposerExit::Done) << r.err.toStdString() << r.terminal.toStdString();
    EXPECT_TRUE(Items("sent").isEmpty());
    const QJsonArray drafts = Items("drafts");
    ASSERT_EQ(drafts.size(), 1);
    ExpectTheMail(drafts[0].toObject());
    EXPECT_FALSE(r.out.trimmed().isEmpty());
    EXPECT_EQ(r.out.count('\n'), 1);
    ExpectAttachmentFilesGone();
}

TEST_P(ComposeEndToEnd, FailureAfterTheSaveLeavesNoDraft) {
    const struct {
        const char* fault;
        bool silent;
        const char* shown;  // the failing step's text on standard error
    } cases[] = {
        {"upload:status=500", false, "An error has occurred attempting to upload the file"},
        {"upload:reset-after=65536:times=0", false, "The connection with the server was reset"},
        {"send:status=500", true, "An error has occurred attempting to send a new message"},
    };
    // Each case starts its own simulator with one fault: a server error on upload, a connection
    // reset after 65536 uploaded bytes, or a server error on a silent send.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        StartSimulator(QStringList(GetParam().switches) << "--fault" << c.fault);
        QStringList arguments = MailArguments();
        if (c.silent) arguments << "-Silent";
        const ComposerRunResult r = Compose(arguments);
        EXPECT_EQ(r.exitCode, ComposerExit::Failed) << r.terminal.toStdString();
        EXPECT_TRUE(r.err.startsWith("Tallowind Kitepost: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.shown))) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Items("drafts").isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(Items("sent").isEmpty());
        // The draft saved before the failure is expected among the deleted items, one per case
        // since each case has a fresh simulator.
        EXPECT_EQ(Items("deleted").size(), 1);
        // The mail reached nobody: the files are the user's again.
        for (const QString& path : files) EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // Stops this case's simulator before the next one starts; files is cleared because
        // MailArguments makes the files again.
        sim.reset();
        files.clear();
    }
}

// Each name becomes part of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FrontEnds, ComposeEndToEnd,
    ::testing::Values(FrontEnd{"Owa2003", {"--frontend", "owa2003"}},
                      FrontEnd{"Owa2003Basic", {"--frontend", "owa2003-basic"}},
                      FrontEnd{"Owa2003BehindIsa2004", {"--frontend", "owa2003", "--isa", "2004"}},
                      FrontEnd{"Owa2007Build81", {"--frontend", "owa2007-8.1"}},
                      FrontEnd{"Owa2007Build83", {"--frontend", "owa2007-8.3"}},
                      FrontEnd{"Owa2010", {"--frontend", "owa2010"}},
                      FrontEnd{"Owa2010BehindIsa2006", {"--frontend", "owa2010", "--isa", "2006"}},
                      FrontEnd{"Waymark", {"--frontend", "waymark"}},
                      FrontEnd{"Office365", {"--frontend", "o365"}},
                      FrontEnd{"Owa2016", {"--frontend", "owa2016"}}),
    [](const ::testing::TestParamInfo<FrontEnd>& info) { return std::string(info.param.name); });

}  // namespace
