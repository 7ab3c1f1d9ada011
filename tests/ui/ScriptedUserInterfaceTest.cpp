/*
 * Checks the scripted user interface that stands in for real dialogs. Answers are queued by kind
 * and taken in order, and every question is recorded as it was asked. A question with no matching
 * answer is reported through the failure handler, and aborts when none is set. It answers from any
 * thread without an event loop.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/ui/ScriptedUserInterface.h"

namespace {

using Kind = CScriptedUserInterface::Kind;

TEST(ScriptedUserInterface, AnswersInOrderAndRecordsEveryQuestion) {
    CScriptedUserInterface ui;
    ui.QueueMessageAnswer(MessageBoxResult::Yes);
    ui.QueueFormCredentials(true, "ann", "secret", true);
    ui.QueueHttpCredentials(false);
    ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);

    // An OK-only message takes no queued answer.
    EXPECT_EQ(ui.ShowMessage("Build failed", MessageBoxFlags::IconError), MessageBoxResult::Ok);
    EXPECT_EQ(ui.ShowMessage("Use the new address?",
                             MessageBoxFlags::YesNo | MessageBoxFlags::IconInformation),
              MessageBoxResult::Yes);

    // The prompt's name and password are replaced by the queued ones, while the recorded question
    // keeps the values the caller passed.
    FormCredentialsPrompt form{.address = "https://mail.example.com/owa/",
                               .userName = "old",
                               .password = "tried",
                               .savingAllowed = true};
    EXPECT_TRUE(ui.AskFormCredentials(form));
    EXPECT_EQ(form.userName, "ann");
    EXPECT_EQ(form.password, "secret");
    EXPECT_TRUE(form.remember);

    HttpCredentialsPrompt http{.host = "proxy:3128", .proxy = true, .userName = "u"};
    EXPECT_FALSE(ui.AskHttpCredentials(http));
    EXPECT_EQ(http.userName, "u");  // Cancel leaves the fields alone

    EXPECT_EQ(ui.AskCertificate({.host = "mail.example.com"}),
              CertificateDecision::AcceptForThisRun);

    // Every queued answer was used and nothing was reported.
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    EXPECT_TRUE(ui.Unexpected().empty());
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 5u);
    EXPECT_EQ(questions[0].kind, Kind::Message);
    EXPECT_EQ(questions[0].text, "Build failed");
    EXPECT_EQ(questions[0].flags, MessageBoxFlags::IconError);
    // YesNo with IconInformation is recorded as 0x44.
    EXPECT_EQ(questions[1].flags, 0x44u);
    EXPECT_EQ(questions[2].kind, Kind::FormCredentials);
    EXPECT_EQ(questions[2].form.userName, "old");  // as the caller asked
    EXPECT_EQ(questions[3].kind, Kind::HttpCredentials);
    EXPECT_TRUE(questions[3].http.proxy);
    EXPECT_EQ(questions[4].certificate.host, "mail.example.com");
}

// A queued remember of true is dropped when the prompt does not allow saving.
TEST(ScriptedUserInterface, RememberNeedsSavingAllowed) {
    CScriptedUserInterface ui;
    ui.QueueFormCredentials(true, "ann", "secret", true);
    FormCredentialsPrompt form{.savingAllowed = false};
    EXPECT_TRUE(ui.AskFormCredentials(form));
    EXPECT_FALSE(form.remember);
}

// Unexpected questions get the refusing answer of their kind: No, false and Refuse. A queued
// answer of the wrong kind is not consumed, so it stays pending and is named in the report.
TEST(ScriptedUserInterface, UnexpectedQuestionsFailAndAreRefused) {
    CScriptedUserInterface ui;
    std::vector<QString> reported;
    ui.SetFailureHandler([&](const QString& failure) { reported.push_back(failure); });

    EXPECT_EQ(ui.ShowMessage("Continue?", MessageBoxFlags::YesNo), MessageBoxResult::No);
    ui.QueueMessageAnswer(MessageBoxResult::Yes);
    FormCredentialsPrompt form{.address = "https://owa/"};
    EXPECT_FALSE(ui.AskFormCredentials(form));  // a message answer is queued, not a form
    EXPECT_EQ(ui.AskCertificate({.host = "h"}), CertificateDecision::Refuse);

    ASSERT_EQ(reported.size(), 3u);
    EXPECT_TRUE(reported[0].contains("message")) << reported[0].toStdString();
    EXPECT_TRUE(reported[0].contains("Continue?"));
    EXPECT_TRUE(reported[1].contains("form credentials"));
    EXPECT_TRUE(reported[1].contains("next queued answer: message"));
    EXPECT_EQ(ui.Unexpected(), reported);
    EXPECT_EQ(ui.PendingAnswers(), 1u);
}

TEST(ScriptedUserInterfaceDeathTest, UnexpectedQuestionAbortsByDefault) {
    // The threadsafe style re-runs the test binary for the child, so the abort happens in a fresh
    // process instead of a fork of this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CScriptedUserInterface ui;
    // With no failure handler set, the question aborts with a message quoting its text; the
    // pattern is a regular expression, hence the escaped question mark.
    EXPECT_DEATH(ui.ShowMessage("Replace the draft?", MessageBoxFlags::YesNo),
                 "unexpected message question \"Replace the draft\\?\"");
}

// A question asked from a worker thread is answered straight from the queue, with no GUI loop
// running.
TEST(ScriptedUserInterface, AnswersTheWorkerThread) {
    CScriptedUserInterface ui;
    ui.QueueHttpCredentials(true, "bob", "pw");
    HttpCredentialsPrompt prompt{.host = "127.0.0.1:8080"};
    bool ok = false;
    std::thread worker([&] { ok = ui.AskHttpCredentials(prompt); });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(prompt.userName, "bob");
    EXPECT_EQ(prompt.password, "pw");
}

}  // namespace
