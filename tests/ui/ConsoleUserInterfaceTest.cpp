/*
 * Tests the console user-interface port: its answers when there is no terminal, its messages on
 * standard error, and real conversations on a pseudo-terminal. Cases that must lack a controlling
 * terminal, or that read from one, run in a forked child whose exit status carries the result
 * back, so the test program's own terminal is never used. TerminalConversation plays the person at
 * the keyboard: it reads the child's output from the pty master and writes answers to it. The last
 * test checks that the process-wide port falls back to the console port when none is installed.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <chrono>
#include <functional>

#include "common/UserInterfacePort.h"
#include "common/ui/ConsoleUserInterface.h"

namespace {

// Runs `body` in a child process and returns its exit status (or -1 when it did not end
// normally). An alarm ends a child that blocks, so a hang shows as a failure.
int RunInChild(const std::function<int()>& body, bool newSession) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (newSession) setsid();  // no controlling terminal from here on
        // A child that blocks on a prompt is killed by SIGALRM after 10 seconds; that does not
        // count as a normal exit, so the result is -1 and never a valid exit code.
        alarm(10);
        // _exit, not return, keeps the child from running the rest of the test program, its
        // destructors and its atexit handlers.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Encodes the four answers of a console port into one exit status.
int AskEverything() {
    CConsoleUserInterface ui;
    // Each wrong answer sets its own bit, so the status shows which ones failed: a wrong first and
    // fourth answer give 1 | 8 = 9, and the six bits add up to at most 63, which fits in an exit
    // status.
    int failures = 0;
    if (ui.ShowMessage("Use the new address?", MessageBoxFlags::YesNo) != MessageBoxResult::No)
        failures |= 1;
    FormCredentialsPrompt form{.address = "https://owa/", .userName = "ann"};
    // Without a terminal the form is refused, and the given user name must stay unchanged.
    if (ui.AskFormCredentials(form) || form.userName != "ann") failures |= 2;
    HttpCredentialsPrompt http{.host = "proxy:3128"};
    if (ui.AskHttpCredentials(http)) failures |= 4;
    if (ui.AskCertificate({.host = "h"}) != CertificateDecision::Refuse) failures |= 8;
    if (ui.ShowMessage("Go on?", MessageBoxFlags::OkCancel) != MessageBoxResult::Cancel)
        failures |= 16;
    if (ui.ConfirmLinkAttachments({.files = {{"a.pdf", "/tmp", 1}}})) failures |= 32;
    return failures;
}

TEST(ConsoleUserInterface, WithoutControllingTerminalAnswersNoAtOnce) {
    // The new session has no controlling terminal, so the port must answer every question at once
    // without reading input.
    EXPECT_EQ(RunInChild(AskEverything, true), 0);
}

TEST(ConsoleUserInterface, WithoutTerminalFileAnswersNoAtOnce) {
    EXPECT_EQ(RunInChild(
                  [] {
                      // A terminal path that cannot be opened must behave like having no terminal:
                      // No, and a refused form.
                      CConsoleUserInterface ui("/nonexistent/tty");
                      FormCredentialsPrompt form;
                      return ui.ShowMessage("Q?", MessageBoxFlags::YesNo) == MessageBoxResult::No &&
                                     !ui.AskFormCredentials(form)
                                 ? 0
                                 : 1;
                  },
                  false),
              0);
}

TEST(ConsoleUserInterface, MessagesGoToStandardErrorWithTheCaption) {
    CConsoleUserInterface ui("/nonexistent/tty");
    testing::internal::CaptureStderr();
    // The CRLF in the message prints as a plain newline, and a message without a caption gets the
    // default caption.
    const int plain = ui.ShowMessage("Line one\r\nLine two", MessageBoxFlags::IconError);
    const int captioned = ui.ShowMessage("Hello", MessageBoxFlags::Ok, "Other");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(plain, MessageBoxResult::Ok);
    EXPECT_EQ(captioned, MessageBoxResult::Ok);
    EXPECT_EQ(err, "Tallowind Kitepost: Line one\nLine two\nOther: Hello\n");
}

TEST(ConsoleUserInterface, PasswordWithoutTerminalSaysHowToStoreOne) {
    CConsoleUserInterface ui("/nonexistent/tty");
    FormCredentialsPrompt form;
    form.address = "https://mail.example.com/owa/";
    HttpCredentialsPrompt server;
    server.host = "proxy.example.com";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ui.AskFormCredentials(form));
    EXPECT_FALSE(ui.AskHttpCredentials(server));
    const std::string err = testing::internal::GetCapturedStderr();
    // Each piece is searched for separately, so the wording around them may change; together they
    // require the address or host, the word kpconfig and the name of the checkbox to tick.
    for (const char* part :
         {"Tallowind Kitepost: A password is needed to sign in to https://mail.example.com/owa/, "
          "and there is no terminal to ask for it.",
          "Tallowind Kitepost: A password is needed to sign in to proxy.example.com,", "kpconfig",
          "\"Remember me on this computer\""})
        EXPECT_NE(err.find(part), std::string::npos) << part << "\n" << err;
}

// A conversation on a pseudo-terminal that is the child's controlling terminal.
class TerminalConversation {
public:
    explicit TerminalConversation(const std::function<int()>& body) {
        // forkpty makes the pty slave the child's controlling terminal and its standard input and
        // output, and gives the parent the master.
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            alarm(10);
            _exit(body());
        }
    }
    ~TerminalConversation() {
        if (m_master >= 0) close(m_master);
    }

    // Reads what the child writes until `prompt` appears; false on time-out.
    bool WaitFor(const char* prompt) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Output builds up across calls, so a prompt seen in an earlier call still counts.
        while (!m_output.contains(prompt)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pollfd fd{m_master, POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) {
                char buffer[256];
                const ssize_t n = read(m_master, buffer, sizeof buffer);
                // read returns 0 or fails once the child has closed its side of the terminal, for
                // example after exiting; waiting longer would only reach the deadline.
                if (n <= 0) return false;
                m_output.append(buffer, n);
            }
        }
        return true;
    }
    // The written bytes reach the child as typed input, and the terminal echoes them back unless
    // the child has turned echo off.
    void Type(const char* line) { ASSERT_GT(write(m_master, line, strlen(line)), 0); }

    int ExitStatus() {
        int status = 0;
        // Blocks until the child ends; the child's alarm limits this to about 10 seconds.
        waitpid(m_pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const QByteArray& Output() const { return m_output; }

private:
    pid_t m_pid = -1;
    int m_master = -1;
    QByteArray m_output;
};

TEST(ConsoleUserInterface, AsksOnTheTerminalWithoutEchoingThePassword) {
    TerminalConversation conversation([] {
        CConsoleUserInterface ui;
        FormCredentialsPrompt form{.address = "https://mail.example.com/owa/",
                                   .userName = "ann",
                                   .password = "old",
                                   .savingAllowed = true};
        // Returns 1, 2 or 3 to show which step failed, and 0 only when all the answers typed below
        // arrived.
        if (!ui.AskFormCredentials(form)) return 1;
        if (form.userName != "bob" || form.password != "s3cret" || !form.remember) return 2;
        return ui.AskCertificate({.host = "mail.example.com"}) ==
                       CertificateDecision::AcceptAndRemember
                   ? 0
                   : 3;
    });
    // The current user name is shown in brackets as the default; typing a different name replaces
    // it.
    ASSERT_TRUE(conversation.WaitFor("User name [ann]: "));
    conversation.Type("bob\n");
    ASSERT_TRUE(conversation.WaitFor("Password"));
    conversation.Type("s3cret\n");
    ASSERT_TRUE(conversation.WaitFor("Remember me on this computer? [y/N]: "));
    conversation.Type("y\n");
    ASSERT_TRUE(conversation.WaitFor("[a] always"));
    conversation.Type("a\n");
    EXPECT_EQ(conversation.ExitStatus(), 0);
    EXPECT_TRUE(conversation.Output().contains("https://mail.example.com/owa/"));
    // The terminal echoes the user name, but the password must not appear anywhere in the output.
    EXPECT_TRUE(conversation.Output().contains("bob"));  // echoed
    EXPECT_FALSE(conversation.Output().contains("s3cret")) << conversation.Output().toStdString();
}

TEST(ConsoleUserInterface, EndOfInputOnTheTerminalIsCancel) {
    TerminalConversation conversation([] {
        CConsoleUserInterface ui;
        HttpCredentialsPrompt prompt{.host = "proxy:3128", .proxy = true};
        return ui.AskHttpCredentials(prompt) ? 1 : 0;
    });
    ASSERT_TRUE(conversation.WaitFor("User name"));
    // In canonical terminal mode, Ctrl-D at the start of a line makes read report end of file,
    // which must count as cancel.
    conversation.Type("\x04");  // Ctrl-D
    EXPECT_EQ(conversation.ExitStatus(), 0);
    EXPECT_TRUE(conversation.Output().contains("The proxy proxy:3128 asks"));
}

// The files a link asks to attach are listed, and only "y" attaches them.
TEST(ConsoleUserInterface, LinkAttachmentsAreListedAndNeedAYes) {
    for (const char* answer : {"y\n", "n\n", "\n"}) {
        // The child does not capture the answer; it reports its decision by exit status, 10 for
        // attach and 20 for not.
        TerminalConversation conversation([] {
            CConsoleUserInterface ui;
            const LinkAttachmentsPrompt prompt{
                .files = {{"report.pdf", "/home/ann", 2048}, {"notes.txt", "/tmp", 5}}};
            return ui.ConfirmLinkAttachments(prompt) ? 10 : 20;
        });
        ASSERT_TRUE(conversation.WaitFor("Attach these files? [y/N]: "));
        conversation.Type(answer);
        // Only "y" attaches; "n" and an empty line both take the default No.
        EXPECT_EQ(conversation.ExitStatus(), answer[0] == 'y' ? 10 : 20) << answer;
        // 2048 bytes appear as 2.00 KiB (2048 / 1024), while 5 bytes stay in bytes.
        EXPECT_TRUE(conversation.Output().contains("report.pdf  (in /home/ann, 2.00 KiB)"))
            << conversation.Output().toStdString();
        EXPECT_TRUE(conversation.Output().contains("notes.txt  (in /tmp, 5 bytes)"));
    }
}

TEST(UserInterfacePort, ConsoleAnswersUntilAPortIsInstalled) {
    IUserInterface& before = UserInterface();
    // The default port is a console port; after another port is installed, nullptr restores that
    // same default object.
    EXPECT_NE(dynamic_cast<CConsoleUserInterface*>(&before), nullptr);
    CConsoleUserInterface other("/nonexistent/tty");
    SetUserInterface(&other);
    EXPECT_EQ(&UserInterface(), &other);
    SetUserInterface(nullptr);
    EXPECT_EQ(&UserInterface(), &before);
}

}  // namespace
