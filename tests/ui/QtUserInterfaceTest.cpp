/*
 * Exercises CQtUserInterface with real Qt windows: messages, form credentials and certificate
 * prompts, plus SplitServerAnswer on its own. Each window blocks in its own exec loop, so
 * AnswerWhenShown schedules a poke that finds the window and answers it. AskFromWorker asks from a
 * second thread while the GUI thread keeps processing events, which is how a worker's question
 * reaches a window. Answer callbacks record texts, icons and buttons, which are checked once the
 * call returns.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "composer/QtPromptDialogs.h"
#include "composer/QtUserInterface.h"
#include "support/TestApplication.h"
#include "support/XdgSandbox.h"

namespace {

// The composer strings supply texts such as the message caption checked below.
void EnsureApplicationAndTexts() {
    EnsureApplication();
    InstallComposerStrings();
}

// Calls `answer` with the first visible top-level window of type T once it appears. The
// window runs its own loop (exec), so the check is scheduled on that loop by a timer.
// The check reschedules a copy of itself until it fires, so nothing refers back to it.
template <typename T>
struct AnswerPoke {
    std::function<void(T*)> answer;
    // Takes the first visible top-level window of type T, so no other such window may be left
    // shown while a test waits.
    void operator()() const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) {
                answer(window);
                return;
            }
        }
        QTimer::singleShot(10, *this);
    }
};

template <typename T>
void AnswerWhenShown(std::function<void(T*)> answer) {
    QTimer::singleShot(0, AnswerPoke<T>{std::move(answer)});
}

// Runs `ask` on a worker thread, keeping the GUI thread's events going until it returns.
void AskFromWorker(const std::function<void()>& ask) {
    // done is atomic because the GUI thread polls it while the worker sets it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ask();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
}

// The worker blocks in ShowMessage until the GUI thread has shown and answered the box; the poke
// runs on the GUI thread and confirms the box belongs to it.
TEST(QtUserInterface, WorkerQuestionIsShownByTheGuiThread) {
    EnsureApplicationAndTexts();
    CQtUserInterface ui;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shownOnGuiThread = false;
    AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        icon = box->icon();
        shownOnGuiThread = box->thread() == QApplication::instance()->thread();
        box->button(QMessageBox::No)->click();
    });
    int result = 0;
    AskFromWorker([&] {
        result = ui.ShowMessage("Use the new address?",
                                MessageBoxFlags::YesNo | MessageBoxFlags::IconInformation);
    });
    EXPECT_EQ(result, MessageBoxResult::No);
    EXPECT_EQ(caption, "Tallowind Kitepost");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_TRUE(shownOnGuiThread);
}

// Worked flags: 0x10 gives the critical icon and 0x30 the warning icon, both with OK. 0x40 gives
// information with OK, and 0x44 gives information with Yes and No. The clicked button decides the
// result. ShowMessage is called on the GUI thread here, where the box's own loop runs the poke.
TEST(QtUserInterface, FlagsGiveIconAndButtons) {
    EnsureApplicationAndTexts();
    CQtUserInterface ui;
    const struct {
        unsigned flags;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton click;
        int result;
    } cases[] = {
        {0x10, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, MessageBoxResult::Ok},
        {0x30, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, MessageBoxResult::Ok},
        {0x40, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, MessageBoxResult::Ok},
        {0x44, QMessageBox::Information, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         MessageBoxResult::Yes},
    };
    for (const auto& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(c.click)->click();
        });
        EXPECT_EQ(ui.ShowMessage("text", c.flags), c.result) << c.flags;
        EXPECT_EQ(icon, c.icon) << c.flags;
        EXPECT_EQ(buttons, c.buttons) << c.flags;
    }
}

// A message ending in the server's raw answer shows the sentence and the status code; the
// status line and headers wait under "Show Details...".
TEST(QtUserInterface, ServerAnswerGoesUnderShowDetails) {
    const struct {
        const char* text;
        const char* shown;
        const char* details;
    } cases[] = {
        {"An error has occurred attempting to save a new message.\n\nStatus Code: 500\n\n"
         "Headers:\nHTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
         "An error has occurred attempting to save a new message.\n\nStatus Code: 500",
         "Headers:\nHTTP/1.1 500 Internal Server Error\r\nContent-Length: 0"},
        // A language file's own label for the headers.
        {"Fehler.\n\nStatuscode: 404\n\nKopfzeilen:\nHTTP/1.0 404 Not Found\r\n",
         "Fehler.\n\nStatuscode: 404", "Kopfzeilen:\nHTTP/1.0 404 Not Found"},
        {"The connection was reset.", "The connection was reset.", ""},
        // "HTTP/" inside a sentence is not an answer.
        {"Only HTTP/1.1 servers are supported.", "Only HTTP/1.1 servers are supported.", ""},
    };
    for (const auto& c : cases) {
        // The split falls at the line just above the first line starting with HTTP/, which is
        // taken as the headers label whatever its language. Trailing line ends are dropped, and
        // text with no such line keeps empty details.
        const MessageBoxText parts = SplitServerAnswer(QString::fromUtf8(c.text));
        EXPECT_EQ(parts.text, QString::fromUtf8(c.shown)) << c.text;
        EXPECT_EQ(parts.details, QString::fromUtf8(c.details)) << c.text;
    }

    EnsureApplicationAndTexts();
    CQtUserInterface ui;
    QString shown;
    QString details;
    // The message box must receive the same split: the sentence and status code as its text, the
    // headers as its detailed text.
    AnswerWhenShown<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        details = box->detailedText();
        box->button(QMessageBox::Ok)->click();
    });
    ui.ShowMessage(QString::fromUtf8(cases[0].text), MessageBoxFlags::IconError);
    EXPECT_EQ(shown, QString::fromUtf8(cases[0].shown));
    // The details box shows lines, whatever their ends were.
    EXPECT_EQ(details.remove(u'\r'), QString::fromUtf8(cases[0].details).remove(u'\r'));
}

// Only the user field is edited, so the password comes back as it was shown. savingAllowed false
// disables the remember box, which leaves remember false.
TEST(QtUserInterface, FormCredentialsShowTheCurrentValuesAndReturnWhatWasTyped) {
    EnsureApplicationAndTexts();
    CQtUserInterface ui;
    QString shownUser, shownPassword;
    bool passwordMasked = false;
    bool rememberEnabled = true;
    AnswerWhenShown<CDlgFormAuth>([&](CDlgFormAuth* dialog) {
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 2);
        shownUser = edits[0]->text();
        shownPassword = edits[1]->text();
        passwordMasked = edits[1]->echoMode() == QLineEdit::Password;
        rememberEnabled = dialog->findChild<QCheckBox*>()->isEnabled();
        edits[0]->setText("bob");
        dialog->accept();
    });
    FormCredentialsPrompt prompt{.address = "https://mail.example.com/owa/",
                                 .userName = "ann",
                                 .password = "old",
                                 .savingAllowed = false};
    bool ok = false;
    AskFromWorker([&] { ok = ui.AskFormCredentials(prompt); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(shownUser, "ann");
    EXPECT_EQ(shownPassword, "old");
    EXPECT_TRUE(passwordMasked);
    EXPECT_FALSE(rememberEnabled);
    EXPECT_EQ(prompt.userName, "bob");
    EXPECT_EQ(prompt.password, "old");
    EXPECT_FALSE(prompt.remember);
}

TEST(QtUserInterface, CertificateRefusedUnlessTrustIsChosen) {
    EnsureApplicationAndTexts();
    CQtUserInterface ui;
    // Closing the dialog without a choice counts as Refuse.
    AnswerWhenShown<CDlgCertificate>([](CDlgCertificate* dialog) { dialog->reject(); });
    EXPECT_EQ(ui.AskCertificate({.host = "h", .problem = "expired"}), CertificateDecision::Refuse);

    // The button is found by its visible text.
    AnswerWhenShown<CDlgCertificate>([](CDlgCertificate* dialog) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "Always trust") button->click();
    });
    EXPECT_EQ(ui.AskCertificate({.host = "h"}), CertificateDecision::AcceptAndRemember);
}

}  // namespace
