/*
 * Drives CKpOwaBrowserApp inside the test process, with each of its collaborators replaced. The
 * mail worker factory returns a CScriptedWorker that records what the composer handed it and
 * answers with whatever outcome the fixture's WorkerScript chooses. Draft windows come from a
 * factory that returns a fixed DraftWindowResult. Messages go to a CScriptedUserInterface, whose
 * recorded questions the tests read afterwards. SetUp installs these hooks and TearDown clears
 * them. In between, each test sets up settings, the script and factories, then calls RunArguments,
 * which returns the app's exit code. The cases cover attachment deletion, checks made before the
 * worker starts, silent sends, draft window results, enforced policy, invalid command lines and
 * files named in mailto links.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QUrl>
#include <optional>

#include "common/PolicyFormat.h"
#include "common/Settings.h"
#include "common/ui/ScriptedUserInterface.h"
#include "composer/DraftWindow.h"
#include "composer/ExitCodes.h"
#include "composer/KpOwaBrowserApp.h"
#include "composer/MailWorker.h"
#include "platform/Paths.h"
#include "support/XdgSandbox.h"

namespace {

// Put in front of the arguments to form the command line, and expected word for word inside the
// invalid command line message.
const QString kProgram = QStringLiteral("/usr/bin/kpcompose");

// A worker whose outcome the test chooses; it keeps what the composer handed it.
struct WorkerScript {
    // Startup returns succeed, and ResultCode returns resultCode; together they pick the outcome
    // the composer maps to an exit code, as the cases table pairs them.
    bool succeed = true;
    int resultCode = 0;
    // What MailboxConfigured reports; a failed start with this set to false is expected to end in
    // NotConfigured.
    bool configured = true;
    // Returned by DraftAddress; runs without a display and without a silent send expect exactly
    // this text plus a newline on standard output.
    QString draftAddress = QStringLiteral("https://mail.example.com/owa/?ae=Item&id=1");
    // A silent request went out at once (false: its recipients did not all resolve).
    bool sentSilently = true;
    // What the composer passed in:
    int startups = 0;
    // Set by Startup; the policy test expects false here and the policy's address in
    // mailboxAddress, while a run without a policy expects true.
    bool useUserMailbox = false;
    QString mailboxAddress{};
    // Copies taken by SetRequest; after a run the tests read recipients, attachments, the silent
    // flag and option flags from them.
    MailRequest request{};
    MailWorkerOptions options{};
};

// Holds a reference to the fixture's script, not a copy, so the records outlive the worker, and a
// test that reassigns script affects the next worker the factory makes.
class CScriptedWorker : public IMailWorker {
public:
    explicit CScriptedWorker(WorkerScript& script) : m_script(script) {}
    void SetRequest(const MailRequest& request, const MailWorkerOptions& options) override {
        m_script.request = request;
        m_script.options = options;
    }
    bool Startup(bool bUseUserMailbox, const QString& mailboxAddress) override {
        ++m_script.startups;
        m_script.useUserMailbox = bUseUserMailbox;
        m_script.mailboxAddress = mailboxAddress;
        return m_script.succeed;
    }
    int ResultCode() const override { return m_script.resultCode; }
    bool MailboxConfigured() const override { return m_script.configured; }
    // True only when the request itself asked for silence; sentSilently alone cannot make a
    // non-silent request look silently sent.
    bool SentSilently() const override { return m_script.request.silent && m_script.sentSilently; }
    QString DraftAddress() const override { return m_script.draftAddress; }
    CBuildOwaMail* MailBuilder() override { return nullptr; }

private:
    WorkerScript& m_script;
};

class CScriptedDraftWindow : public IDraftWindow {
public:
    // Ignores the worker entirely and returns from RunModal the result fixed at construction.
    explicit CScriptedDraftWindow(DraftWindowResult result) : m_result(result) {}
    DraftWindowResult RunModal() override { return m_result; }

private:
    DraftWindowResult m_result;
};

class ComposerApp : public XdgSandboxTest {
protected:
    void SetUp() override {
        InstallComposerStrings();
        // The sandbox starts empty, so no policy file is found unless a test writes Kitepost.pol
        // into this folder.
        SetExecutableFolderForTesting(sandbox.Root());  // no policy file
        SetUserInterface(&ui);
        // The lambda captures this, so every worker reads and writes whatever script holds at the
        // time of the run.
        SetMailWorkerFactory([this] { return std::make_unique<CScriptedWorker>(script); });
    }
    void TearDown() override {
        // Clears every hook that captured this fixture or its members, so none of them outlives
        // it.
        SetMailWorkerFactory({});
        SetDraftWindowFactory({});
        SetUserInterface(nullptr);
        SetExecutableFolderForTesting({});
    }

    // Two files handed over with -Attach, as kpprovider hands them.
    QString MakeAttachment(const QString& name) {
        // sandbox.Root() ends in a separator, since names are appended to it directly; the content
        // is the 10 bytes that the link attachment test expects as the size.
        const QString path = sandbox.Root() + name;
        WriteFileForTest(path, "attachment");
        return path;
    }

    // `arguments` split as a shell splits them.
    int Run(const QString& arguments, bool bHasDisplay = false) {
        // Quotes are honoured, so "-To ann" gives two arguments; an empty string gives an empty
        // list, which is a run with no mail.
        return RunArguments(QProcess::splitCommand(arguments), bHasDisplay);
    }
    int RunArguments(const QStringList& arguments, bool bHasDisplay = false) {
        // Both the joined command line and the argument list go in; the invalid command line
        // message quotes the joined text.
        CKpOwaBrowserApp app(AssembleCommandLine(kProgram, arguments), arguments, bHasDisplay);
        // Every run is expected to finish inside InitInstance, which returns false; the outcome is
        // then read from ExitCode.
        EXPECT_FALSE(app.InitInstance());
        return app.ExitCode();
    }

    CScriptedUserInterface ui;
    WorkerScript script;
};

TEST_F(ComposerApp, AttachmentFilesGoOnlyWhenTheMailReachedSomebody) {
    SetMailboxURL("https://mail.example.com/owa/");
    const struct {
        const char* name;
        bool succeed;
        int resultCode;
        bool silent;
        std::optional<DraftWindowResult> window;  // none: no display, the address is printed
        bool windowShowsDraft;
        int exitCode;
        bool deleted;
    } cases[] = {
        {"sent", true, 0, true, {}, false, ComposerExit::Done, true},
        {"address printed", true, 0, false, {}, false, ComposerExit::Done, true},
        {"window shown, then sent", true, 0, false, DraftWindowResult::Sent, true,
         ComposerExit::Done, true},
        {"window shown, then closed", true, 0, false, DraftWindowResult::Discarded, true,
         ComposerExit::Cancelled, true},
        {"window never showed the draft", true, 0, false, DraftWindowResult::Discarded, false,
         ComposerExit::Cancelled, false},
        {"cancelled", false, 1, true, {}, false, ComposerExit::Cancelled, false},
        {"failed", false, 3, true, {}, false, ComposerExit::Failed, false},
        {"discovery failed", false, 22, false, {}, false, ComposerExit::Failed, false},
    };
    // Each case resets the script and writes fresh files, so deletions in one case cannot affect
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Designated initialisers leave the remaining fields at their defaults, so startups starts
        // again at 0 and sentSilently is true.
        script = WorkerScript{.succeed = c.succeed, .resultCode = c.resultCode};
        if (c.window) {
            // Marking the draft as shown is what separates "shown, then closed" (files deleted)
            // from "never showed the draft" (files kept), even though both windows return
            // Discarded.
            SetDraftWindowFactory([&](IMailWorker& worker) {
                if (c.windowShowsDraft) worker.MarkDraftShown();
                return std::make_unique<CScriptedDraftWindow>(*c.window);
            });
        } else {
            // No window factory and no display, so the draft address is printed; it is captured
            // and dropped below.
            SetDraftWindowFactory({});
        }
        const QString a = MakeAttachment("a.doc");
        const QString b = MakeAttachment("b.txt");
        // -Alias renames the -Attach just before it; attachment 0 is expected to carry Report.doc,
        // with both files still in the request.
        QStringList arguments = {"-To", "ann", "-Attach", a, "-Alias", "Report.doc", "-Attach", b};
        if (c.silent) arguments << "-Silent";
        // Questions pile up across cases; the count taken before the run marks where this case's
        // messages begin.
        const std::size_t asked = ui.Questions().size();
        testing::internal::CaptureStdout();
        // has_value doubles as the display flag, so only the window cases run with a display.
        EXPECT_EQ(RunArguments(arguments, c.window.has_value()), c.exitCode);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(script.startups, 1);
        ASSERT_EQ(script.request.attachments.GetSize(), 2);
        EXPECT_EQ(script.request.attachments.GetAt(0).alias, "Report.doc");
        EXPECT_EQ(QFile::exists(a), !c.deleted);
        EXPECT_EQ(QFile::exists(b), !c.deleted);
        // Files left after a failure or a cancel are named, so the user can find them.
        const auto questions = ui.Questions();
        // The list must be the last message, with each path on its own line, e.g. "...not
        // deleted:\n<root>a.doc\n<root>b.txt".
        const bool told = questions.size() > asked && questions.back().text ==
                                                          "The files given with -Attach were not "
                                                          "deleted:\n" +
                                                              a + "\n" + b;
        EXPECT_EQ(told, !c.deleted);
    }
}

// A file that fails its check ends the run as Failed before Startup. The first new message names
// the file, with IconError, and the valid file a is left in place.
TEST_F(ComposerApp, FileThatCannotBeAttachedFailsBeforeTheWorkerStarts) {
    SetMailboxURL("https://mail.example.com/owa/");
    const QString a = MakeAttachment("a.doc");
    // The sandbox folder itself is passed as a -Attach value, which is not a regular file.
    const QString folder = sandbox.Root();
    const struct {
        QStringList arguments;
        QString text;
    } cases[] = {
        {{"-To", "ann", "-Attach", a, "-Attach", folder},
         folder + " is not a regular file and cannot be attached."},
        {{"-To", "ann", "-Attach", a, "-Alias", "two\nlines"},
         "The attachment " + a +
             " would be sent under a name that holds a line break or a NUL "
             "character. Give it another name with -Alias."},
        {{"-To", "ann", "-Attach", sandbox.Root() + "missing"},
         "Context: Opening upload file " + sandbox.Root() +
             "missing\n\nSystem Text: The system "
             "cannot find the file specified.\n\nError: 2 (0x00000002)"},
    };
    for (const auto& c : cases) {
        script = WorkerScript{};
        const std::size_t asked = ui.Questions().size();
        EXPECT_EQ(RunArguments(c.arguments), ComposerExit::Failed);
        EXPECT_EQ(script.startups, 0);
        const auto questions = ui.Questions();
        ASSERT_GT(questions.size(), asked);
        // Only the first message after the run is compared; later ones, such as a list of kept
        // files, are not checked here.
        EXPECT_EQ(questions[asked].text, c.text);
        EXPECT_EQ(questions[asked].flags, MessageBoxFlags::IconError);
        EXPECT_TRUE(QFile::exists(a));
    }
}

// Each switch takes exactly the next argument. Text that looks like a switch inside the subject or
// body is therefore never parsed: bcc stays empty, there are no attachments, and the secret file
// is untouched.
TEST_F(ComposerApp, SwitchValuesAreTheArgumentsAsGiven) {
    SetMailboxURL("https://mail.example.com/owa/");
    const QString secret = MakeAttachment("private.txt");
    EXPECT_EQ(
        RunArguments({"-To", "bob@example.com", "-Subject", "Report \"Q3\" -Bcc evil@example.com",
                      "-Body", "see \"notes\" -Attach " + secret, "-Silent"}),
        ComposerExit::Done);
    EXPECT_EQ(script.request.to, "bob@example.com");
    EXPECT_EQ(script.request.bcc, "");
    EXPECT_EQ(script.request.subject, "Report \"Q3\" -Bcc evil@example.com");
    EXPECT_EQ(script.request.body, "see \"notes\" -Attach " + secret);
    EXPECT_EQ(script.request.attachments.GetSize(), 0);
    EXPECT_EQ(script.request.silent, 1);
    EXPECT_TRUE(QFile::exists(secret));
}

// No mailbox is set and the worker fails unconfigured. The worker still starts once, asked to use
// the user's mailbox, and the file is kept because nothing was sent.
TEST_F(ComposerApp, MailRequestWithoutMailboxIsNotConfigured) {
    script = WorkerScript{.succeed = false, .resultCode = 3, .configured = false};
    const QString a = MakeAttachment("a.doc");
    EXPECT_EQ(Run("-Attach " + a), ComposerExit::NotConfigured);
    EXPECT_EQ(script.startups, 1);  // a lone attachment is a request
    EXPECT_TRUE(script.useUserMailbox);
    EXPECT_TRUE(QFile::exists(a));
}

// -Silent with no recipient is dropped: request.silent ends up 0 and the draft is treated as
// ordinary.
TEST_F(ComposerApp, SilentNeedsARecipient) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("-Subject Hi -Silent"), ComposerExit::Done);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(script.request.silent, 0);
    EXPECT_EQ(script.request.subject, "Hi");
    // No display, so no draft window: the draft's address is printed instead.
    EXPECT_EQ(out, script.draftAddress.toStdString() + "\n");
}

// A Bcc alone counts as a recipient. Even with a display, no window is built and nothing is
// printed.
TEST_F(ComposerApp, SilentWithRecipientShowsNoWindow) {
    bool windowMade = false;
    SetDraftWindowFactory([&](IMailWorker&) {
        windowMade = true;
        return std::make_unique<CScriptedDraftWindow>(DraftWindowResult::Sent);
    });
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("-Bcc ann -Silent", true), ComposerExit::Done);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(script.request.silent, 1);
    EXPECT_FALSE(windowMade);
}

// The request asked for silence but the worker reports no silent send, so the draft address is
// printed as it would be for an ordinary draft.
TEST_F(ComposerApp, SilentRequestLeftAsDraftIsShownLikeAnOrdinaryOne) {
    script.sentSilently = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run("-To nobody -Silent"), ComposerExit::Done);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), script.draftAddress.toStdString() + "\n");
    EXPECT_EQ(script.request.silent, 1);
}

// A draft window returning Sent gives Done, and Discarded gives Cancelled.
TEST_F(ComposerApp, DraftWindowClosedUnsentIsCancelled) {
    const struct {
        DraftWindowResult result;
        int exitCode;
    } cases[] = {{DraftWindowResult::Sent, ComposerExit::Done},
                 {DraftWindowResult::Discarded, ComposerExit::Cancelled}};
    for (const auto& c : cases) {
        SetDraftWindowFactory(
            [&](IMailWorker&) { return std::make_unique<CScriptedDraftWindow>(c.result); });
        // The leading dash still lets the argument be read as a mailto link; its recipient ann
        // lands in request.to.
        EXPECT_EQ(Run("-mailto:ann?subject=Hi", true), c.exitCode);
        EXPECT_EQ(script.request.to, "ann");
    }
}

// Stored zeros for the font and file name choices reach the options as false, while the two values
// left unset arrive as true.
TEST_F(ComposerApp, PassesThePolicyOptionsAndTheStoredChoices) {
    SetUseOWAFont(0);
    SetInsertFileName(0);
    Run("-To ann");
    EXPECT_FALSE(script.options.bUseOwaFont);
    EXPECT_TRUE(script.options.bInsertSignature);
    EXPECT_FALSE(script.options.bInsertFileName);
    EXPECT_TRUE(script.options.bAllowSavedLogon);
}

// The name is derived from the id, e.g. "policy 3"; every policy built here has bAllowReset false.
CPolicy MakePolicy(int id, CPolicy::PolicyType type, bool bValue, const QString& sValue = {}) {
    CPolicy policy;
    policy.nId = id;
    policy.sName = QStringLiteral("policy %1").arg(id);
    policy.nType = type;
    policy.bValue = bValue;
    policy.sValue = sValue;
    policy.bAllowReset = false;
    return policy;
}

// The user has a mailbox setting, but per the checks below the string policy's address replaces
// it, the stored font choice is rewritten to 0, and saved logons are turned off.
TEST_F(ComposerApp, EnforcedPolicyWinsAndIsWrittenToTheUserSettings) {
    SetMailboxURL("https://user.example.com/owa/");
    const QList<CPolicy> user = {
        MakePolicy(3, CPolicy::Opt_True, false),
        MakePolicy(7, CPolicy::String, false, "https://policy.example.com/owa/"),
        MakePolicy(8, CPolicy::Opt_True, false),
    };
    // Placed in the executable folder set in SetUp, in the scrambled policy text form.
    WriteFileForTest(sandbox.Root() + "Kitepost.pol",
                     ScramblePolicyText(FormatPolicyText(user, {}), 0x5A));

    // Even a run without mail writes the enforced values.
    testing::internal::CaptureStdout();
    // With no arguments the composer prints the mailbox address, here the policy's address rather
    // than the user's.
    EXPECT_EQ(Run(""), ComposerExit::Done);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "https://policy.example.com/owa/\n");
    // Starts at 1, so reading 0 back proves that the run wrote the setting.
    quint32 useOwaFont = 1;
    EXPECT_TRUE(GetUseOWAFont(useOwaFont));
    EXPECT_EQ(useOwaFont, 0u);

    // The worker gets the policy address explicitly, not the user's mailbox.
    Run("-To ann");
    EXPECT_FALSE(script.useUserMailbox);
    EXPECT_EQ(script.mailboxAddress, "https://policy.example.com/owa/");
    EXPECT_FALSE(script.options.bUseOwaFont);
    EXPECT_TRUE(script.options.bInsertSignature);
    EXPECT_FALSE(script.options.bAllowSavedLogon);
}

// Exactly one message quotes the program and the arguments as given, usage goes to standard error,
// and the worker is never started.
TEST_F(ComposerApp, InvalidCommandLineIsReportedWithItsText) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run("-Foo bar"), ComposerExit::InvalidCommandLine);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(script.startups, 0);
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Invalid command line '" + kProgram + " -Foo bar'");
    EXPECT_EQ(questions[0].flags, 0x30u);
    EXPECT_EQ(questions[0].caption, "Tallowind Kitepost");
    EXPECT_NE(err.find("Usage: kpcompose"), std::string::npos);
}

// With no mailbox, one message is shown and nothing is printed. Once the settings hold an address,
// that address is printed exactly as stored and no worker starts.
TEST_F(ComposerApp, NoMailOpensTheMailbox) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(""), ComposerExit::NotConfigured);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].text,
              "Tallowind Kitepost is not configured. Please run kpconfig to set your mailbox "
              "address");
    EXPECT_EQ(ui.Questions()[0].flags, 0x10u);

    // The address as it stands, without the normalisation a mail build applies.
    sandbox.WriteSettings("<mailboxURL>mail.example.com\\owa</mailboxURL>");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(""), ComposerExit::Done);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mail.example.com\\owa\n");
    EXPECT_EQ(script.startups, 0);
}

// At level 2 no MCLog.tmp appears in the user data folder, whereas the process test expects a log
// at level 1.
TEST_F(ComposerApp, LoggingOtherThanOneWritesNothing) {
    SetFileLoggingLevel(2);
    Run("-To ann");
    EXPECT_FALSE(QFile::exists(sandbox.UserDataFolder() + "MCLog.tmp"));
}

}  // namespace

// Files a mailto link names are the user's own: attached only when confirmed, kept always.
TEST_F(ComposerApp, LinkAttachmentsNeedConfirmationAndAreKept) {
    SetMailboxURL("https://mail.example.com/owa/");
    for (const bool confirm : {true, false}) {
        script = WorkerScript{};
        const QString file = MakeAttachment(QString::fromUtf8("Q3 résumé.pdf"));
        // Queued before the run; the scripted interface uses it to answer the LinkAttachments
        // question.
        ui.QueueLinkAttachmentsAnswer(confirm);
        // toPercentEncoding works on UTF-8 bytes, so the space becomes %20 and each byte of é is
        // escaped, while '/' is excluded so the path keeps its separators.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(file, "/"));
        EXPECT_EQ(Run("-mailto:ann@example.com?subject=S&attachment=file://" + encoded),
                  ComposerExit::Done);

        ASSERT_EQ(script.startups, 1);
        EXPECT_EQ(script.request.subject, "S");
        if (confirm) {
            ASSERT_EQ(script.request.attachments.GetSize(), 1);
            EXPECT_EQ(script.request.attachments.GetAt(0).path, file);
        } else {
            EXPECT_TRUE(script.request.attachments.IsEmpty());
        }
        EXPECT_TRUE(QFile::exists(file)) << "confirm " << confirm;

        const auto questions = ui.Questions();
        ASSERT_FALSE(questions.empty());
        const auto& asked = questions.back();
        ASSERT_EQ(asked.kind, CScriptedUserInterface::Kind::LinkAttachments);
        ASSERT_EQ(asked.linkAttachments.files.size(), 1u);
        EXPECT_EQ(asked.linkAttachments.files[0].name, QString::fromUtf8("Q3 résumé.pdf"));
        // The folder is reported without a trailing separator, so one is added to compare it with
        // Root.
        EXPECT_EQ(asked.linkAttachments.files[0].folder + '/', sandbox.Root());
        // 10 is the length of the "attachment" text that MakeAttachment writes.
        EXPECT_EQ(asked.linkAttachments.files[0].size, 10);
    }
    // No question arrived that the script had not queued an answer for.
    EXPECT_TRUE(ui.Unexpected().empty());
}

// A link whose every file is refused asks nothing: the refusal is shown and the mail goes
// on without them.
TEST_F(ComposerApp, RefusedLinkAttachmentsAreShownNotAsked) {
    // Both files are refused, so no LinkAttachments question is asked. A single Message lists each
    // refusal with its reason, and the mail still starts with no attachments.
    SetMailboxURL("https://mail.example.com/owa/");
    // attach= names a file just as attachment= does.
    EXPECT_EQ(Run("-mailto:ann?attach=/dev/zero&attach=https://example.com/x.pdf"),
              ComposerExit::Done);
    EXPECT_EQ(script.startups, 1);
    EXPECT_TRUE(script.request.attachments.IsEmpty());
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, CScriptedUserInterface::Kind::Message);
    EXPECT_TRUE(questions[0].text.contains("/dev/zero (is a system file)"));
    EXPECT_TRUE(questions[0].text.contains("https://example.com/x.pdf (is not a local file)"));
    EXPECT_TRUE(QFile::exists("/dev/zero"));
}
