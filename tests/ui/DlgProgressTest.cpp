/*
 * Drives the progress dialog and the mail-building worker through their public hooks and checks
 * what the user would see. The fixture attaches a shown dialog to a progress handle. Its Post
 * hands one code to the handle from a second thread and then delivers the queued events, so each
 * check sees the effect of exactly that code. The free tests run the dialog's own loop with exec
 * and click Cancel from a zero-delay timer, and one of them answers the resulting DELETE with
 * COneRequestServer. The last tests start a CPreBuildMail worker against a loopback port nobody
 * serves, with a scripted user interface recording the messages it would show.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <string>
#include <thread>

#include "builder/BuildOwaMail.h"
#include "common/ProgressHandle.h"
#include "common/StoredLogon.h"
#include "common/ui/ScriptedUserInterface.h"
#include "composer/Desktop.h"
#include "composer/DlgProgress.h"
#include "composer/PreBuildMail.h"
#include "support/ComposerDesktop.h"
#include "support/XdgSandbox.h"

namespace {

// A shown dialog attached to its handle, fed codes as the worker posts them.
class DlgProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.SetProgressHandle(&handle);
        dialog.show();
    }
    void TearDown() override { dialog.hide(); }

    // Posts through the handle from another thread, as the worker does, then lets the
    // dialog handle what arrived.
    void Post(int code, std::int64_t param = 0, const QString& text = {}) {
        // Joining before sendPostedEvents makes sure the event is already queued, so the dialog
        // handles it right here rather than at some later turn of a loop.
        std::thread worker([&] { handle.Post(code, param, text); });
        worker.join();
        QCoreApplication::sendPostedEvents(&dialog);
    }
    int Position() const { return dialog.Bar()->value(); }
    QString Figures() const { return dialog.Figures()->text(); }

    // Declared before handle and dialog so the composer desktop exists before they are built;
    // members are constructed in declaration order.
    struct ApplicationReady {
        ApplicationReady() { EnsureComposerDesktop(); }
    } ready;
    CProgressHandle handle;
    CDlgProgress dialog;
};

TEST_F(DlgProgressTest, StartsWithTheCreatingTextsAndIsAttached) {
    EXPECT_EQ(dialog.windowTitle(), "Tallowind Kitepost");
    EXPECT_EQ(dialog.Label()->text(), "Creating new mail");
    EXPECT_EQ(dialog.CancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog.Bar()->minimum(), 0);
    EXPECT_EQ(dialog.Bar()->maximum(), 100);
    EXPECT_EQ(Position(), 0);
    EXPECT_TRUE(dialog.IsActive());
    EXPECT_TRUE(handle.WindowExists());
}

// Worked steps: codes 20, 21, 22, 1 and 2 each add 9, taking the bar from 9 to 45. Code 0 adds
// nothing. Codes 3 to 6 then each add 14, giving 59, 73 and 87; the last would reach 101, but the
// bar stops at 100.
TEST_F(DlgProgressTest, StagesMoveNineStepsBeforeCodeZeroAndFourteenAfter) {
    const struct {
        int code;
        int position;
    } steps[] = {
        {20, 9},  {21, 18}, {22, 27},
        {1, 36},  {2, 45},  {0, 45},  // no draft to make: fewer, larger stages
        {3, 59},  {4, 73},  {5, 87},
        {6, 100}, {6, 100}, {99, 100},  // unknown codes change nothing
    };
    for (const auto& step : steps) {
        Post(step.code);
        EXPECT_EQ(Position(), step.position) << "after code " << step.code;
    }
    // No stage code writes the upload figures.
    EXPECT_EQ(Figures(), "");
}

// Uploaded bytes are scaled to 0..96 of the total, which leaves the rest for the server's answer.
// 1,000 of 3,072 gives 31 and 3,000 gives 93. All 3,072 give 96, and the text turns to
// Processing...; code 9 with 100 then moves the bar to 100.
TEST_F(DlgProgressTest, UploadFiguresInKilobytesBytesAndThenProcessing) {
    Post(7, 0, QStringLiteral("Résumé 2026.pdf"));
    EXPECT_EQ(dialog.Label()->text(), "Uploading attachment Résumé 2026.pdf");
    EXPECT_EQ(Position(), 0);
    Post(8);
    // After codes 8 and 15 the bar already stands at 2, before any bytes are counted.
    Post(15, 3072);
    EXPECT_EQ(Position(), 2);
    Post(13, 1000);
    EXPECT_EQ(Position(), 31);
    // The total is shown in KB from 1,024 bytes up: 3,072 shows as 3 KB and 2,048 as 2 KB, while
    // 1,023 stays in B.
    EXPECT_EQ(Figures(), "31% of 3 KB");
    Post(13, 2000);  // 3,000 of 3,072: 93%
    EXPECT_EQ(Figures(), "93% of 3 KB");
    Post(13, 72);  // all of it: the server's answer is still to come
    EXPECT_EQ(Position(), 96);
    EXPECT_EQ(Figures(), "Processing...");
    Post(9, 100);
    EXPECT_EQ(Position(), 100);

    // The next attachment starts from nothing; a small one is counted in bytes.
    Post(7, 0, QStringLiteral("note.txt"));
    // Code 7 resets both the bar and the counted bytes, otherwise the 3,072 bytes of the last file
    // would still count toward the new one.
    EXPECT_EQ(Position(), 0);
    Post(15, 500);
    Post(13, 100);
    EXPECT_EQ(Figures(), "19% of 500 B");
    // A new total keeps the bytes already counted: 100 of 1,023 scaled to 96 is 9.38, shown as 9%,
    // and 13 with 0 only redraws.
    Post(15, 1023);
    Post(13, 0);
    EXPECT_EQ(Figures(), "9% of 1023 B");
}

// Once every byte has been counted, the next bytes start a new pass: 512 of 2,048 scaled to 96
// gives 24, not the 120 that adding on would give.
TEST_F(DlgProgressTest, ResentBodyCountsFromTheStartAgain) {
    Post(7, 0, QStringLiteral("a.bin"));
    Post(15, 2048);
    Post(13, 2048);
    EXPECT_EQ(Figures(), "Processing...");
    Post(13, 512);  // the body goes out a second time after an authentication round
    EXPECT_EQ(Position(), 24);
    EXPECT_EQ(Figures(), "24% of 2 KB");
}

// Without a total, byte counts neither move the bar nor write figures. A zero total also leaves
// the figures empty, though the bar stands at 1 after codes 15 and 13.
TEST_F(DlgProgressTest, BytesWithoutATotalShowNothing) {
    Post(13, 1000);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(Figures(), "");
    Post(15, 0);
    Post(13, 10);
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(Figures(), "");
}

// Code 14 accepts and hides the dialog and detaches it from the handle, after which the handle's
// Post reports that no window took the code.
TEST_F(DlgProgressTest, CodeFourteenClosesWithOk) {
    Post(14);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.IsActive());
    EXPECT_FALSE(handle.WindowExists());
    // Codes still on their way reach nothing.
    EXPECT_FALSE(handle.Post(1));
}

// The worker-finished check answers true before exec starts, so the dialog has to notice on its
// own that it should accept. The ten-second guard otherwise ends the loop with -1, which fails the
// comparison instead of hanging the run.
TEST(DlgProgress, WorkerThatFinishedBeforeTheDialogAppearedStillClosesIt) {
    EnsureComposerDesktop();
    CProgressHandle handle;
    CDlgProgress dialog;
    dialog.SetProgressHandle(&handle);
    dialog.SetWorkerFinished([] { return true; });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] { dialog.done(-1); });
    guard.start(10000);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

// Cancel is clicked from a zero-delay timer, which fires only once exec runs its loop.
// bDraftCreated is not set here, and the draft address points at a loopback port with no listener.
// The dialog must still reject, detach from the handle and leave the builder's cancel event clear.
TEST(DlgProgress, CancelWithoutADraftDeletesNothing) {
    EnsureComposerDesktop();
    CBuildOwaMail builder;
    builder.bIsE2007or2010 = false;
    builder.sNewMailLocation = QStringLiteral("http://127.0.0.1:9/exchange/alice/Drafts/Hi.EML");
    CProgressHandle handle;
    CDlgProgress dialog;
    dialog.SetBuilder(&builder);
    dialog.SetProgressHandle(&handle);
    QTimer::singleShot(0, &dialog, [&] { dialog.CancelButton()->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(handle.WindowExists());
    EXPECT_FALSE(builder.oHttp.cancelEvent().IsSet());
}

// Answers one HTTP request on a loopback port and records its request line.
class COneRequestServer {
public:
    // Binding the zeroed address leaves the port at 0, so the system picks a free one and
    // getsockname reads it back; the serving thread starts only after m_port is known.
    explicit COneRequestServer(std::function<void()> onRequest)
        : m_onRequest(std::move(onRequest)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Shutting down the listener wakes an accept that is still waiting when no request came, so
    // Serve returns and the join can finish.
    ~COneRequestServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    int Port() const { return m_port; }
    // Joining waits until Serve has written m_requestLine; the empty replacement thread keeps the
    // destructor's later join valid.
    std::string RequestLine() {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_requestLine;
    }

private:
    // Reads until the blank line that ends the headers or until the peer stops sending, and
    // ignores any body. onRequest runs before the answer is written, so it observes the client's
    // side while the client is still waiting for the reply.
    void Serve() {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        // When no CRLF arrived, the whole text read becomes the request line.
        m_requestLine = request.substr(0, request.find("\r\n"));
        m_onRequest();
        const char answer[] =
            "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::write(connection, answer, sizeof answer - 1);
        ::close(connection);
    }

    std::function<void()> m_onRequest;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_requestLine;
};

// closedAtDelete starts true, so the test also fails if no request ever reaches the server. The
// callback runs on the server thread when the DELETE arrives and records whether finished had
// fired yet; false proves the draft went before the dialog closed.
TEST(DlgProgress, CancelDeletesTheDraftBeforeTheDialogCloses) {
    EnsureComposerDesktop();
    CXdgSandbox sandbox;
    std::atomic<bool> closed{false};
    std::atomic<bool> closedAtDelete{true};
    COneRequestServer server([&] { closedAtDelete = closed.load(); });

    CBuildOwaMail builder;
    builder.bIsE2007or2010 = false;
    builder.bDraftCreated = true;
    builder.sNewMailLocation =
        QStringLiteral("http://127.0.0.1:%1/exchange/alice/Drafts/Hi.EML").arg(server.Port());
    CProgressHandle handle;
    CDlgProgress dialog;
    dialog.SetBuilder(&builder);
    dialog.SetProgressHandle(&handle);
    // QDialog::done emits finished, so closed turns true the moment the dialog ends, before exec
    // returns.
    QObject::connect(&dialog, &QDialog::finished, [&] { closed = true; });
    QTimer::singleShot(0, &dialog, [&] { dialog.CancelButton()->click(); });

    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The path of the DELETE is that of sNewMailLocation, sent to the port the server picked.
    EXPECT_EQ(server.RequestLine(), "DELETE /exchange/alice/Drafts/Hi.EML HTTP/1.1");
    EXPECT_FALSE(closedAtDelete);
    EXPECT_FALSE(builder.bDraftCreated);
}

TEST(PreBuildMail, BuildThatFailsAtOnceShowsItsMessageAndEndsTheDialog) {
    EnsureComposerDesktop();
    CXdgSandbox sandbox;
    CScriptedUserInterface ui;
    const CUserInterfaceScope uiScope(ui);
    CPreBuildMail worker;
    MailRequest request;
    request.to = QStringLiteral("ann@example.com");
    worker.SetRequest(request, {});
    // Nothing listens on port 9 of the loopback address.
    EXPECT_FALSE(worker.Startup(false, QStringLiteral(" 127.0.0.1:9\\owa ")));

    EXPECT_TRUE(worker.MailboxConfigured());
    EXPECT_EQ(worker.ResultCode(), 3);
    EXPECT_EQ(worker.MailBuilder()->sMailboxUrl.left(23), "http://127.0.0.1:9/owa/");
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].text.contains("A connection with the server could not be established"))
        << questions[0].text.toStdString();
}

// The keyring is switched off so the logon is stored and read in the hive form only. The failure
// handler ignores any question that nothing was queued for, since no answers are scripted.
TEST(PreBuildMail, SavedUserNameIsUsedOnlyWherePolicyAllowsIt) {
    EnsureComposerDesktop();
    CXdgSandbox sandbox;
    // The hive form only: no desktop keyring is asked.
    SetLogonKeyringEnabled(false);
    ASSERT_TRUE(SaveLogonInfo("EXAMPLE\\alice", "stored secret", LogonKeyText()));
    CScriptedUserInterface ui;
    ui.SetFailureHandler([](const QString&) {});
    const CUserInterfaceScope uiScope(ui);
    // Each pass builds a fresh worker. The saved name and password reach the builder only when
    // bAllowSavedLogon is true, and bSavingAllowed follows the same option.
    for (const bool allowed : {true, false}) {
        CPreBuildMail worker;
        MailRequest request;
        request.to = QStringLiteral("ann@example.com");
        MailWorkerOptions options;
        options.bAllowSavedLogon = allowed;
        worker.SetRequest(request, options);
        EXPECT_FALSE(worker.Startup(false, QStringLiteral("http://127.0.0.1:9/owa/")));
        EXPECT_EQ(worker.MailBuilder()->sUserName, allowed ? "EXAMPLE\\alice" : "") << allowed;
        EXPECT_EQ(worker.MailBuilder()->sPassword, allowed ? "stored secret" : "");
        EXPECT_EQ(worker.MailBuilder()->bSavingAllowed, allowed);
    }
    // Restores the keyring for later tests in the same process.
    SetLogonKeyringEnabled(true);
}

// The address passed to Startup is not taken as the mailbox URL. Without configuration the worker
// shows a single message with flags 0x10, which FlagsGiveIconAndButtons maps to the critical icon
// with OK.
TEST(PreBuildMail, UnconfiguredMailboxShowsTheMessageAndStartsNothing) {
    EnsureComposerDesktop();
    CXdgSandbox sandbox;
    CScriptedUserInterface ui;
    const CUserInterfaceScope uiScope(ui);
    CPreBuildMail worker;
    MailRequest request;
    request.subject = QStringLiteral("Hi");
    worker.SetRequest(request, {});
    EXPECT_FALSE(worker.Startup(true, QStringLiteral("https://ignored.example.com/owa/")));

    EXPECT_FALSE(worker.MailboxConfigured());
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].flags, 0x10u);
    EXPECT_TRUE(questions[0].text.startsWith("Tallowind Kitepost is not configured."));
    EXPECT_TRUE(worker.MailBuilder()->sMailboxUrl.isEmpty());
}

}  // namespace
