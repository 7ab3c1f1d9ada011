/*
 * Checks CFormCredentialsAttempt, which supplies credentials for each forms sign-in post. The
 * first Next hands back the credentials it was given without asking. Each later Next asks through
 * the scripted user interface and writes the answer into its reference arguments. The second
 * constructor argument is reported to the prompt as savingAllowed. Only when it is true and
 * "remember" is ticked does the optional callback get the typed credentials. The fixture installs
 * the scripted interface before each test and removes it afterwards.
 */
#include "net/signin/FormCredentialsAttempt.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/ui/ScriptedUserInterface.h"
#include "support/XdgSandbox.h"

namespace {

class FormCredentialsAttemptTest : public ::testing::Test {
protected:
    // Routes prompts to the scripted ui. TearDown clears it again so that nothing reaches this
    // fixture's ui after the test ends.
    void SetUp() override {
        InstallComposerStrings();
        SetUserInterface(&ui);
    }
    void TearDown() override { SetUserInterface(nullptr); }

    CScriptedUserInterface ui;
    // These are the held credentials. Next reads them and overwrites them by reference.
    QString user = "stored\\user";
    QString password = "stored";
};

TEST_F(FormCredentialsAttemptTest, FirstAttemptPostsTheHeldCredentialsWithoutAsking) {
    CFormCredentialsAttempt attempt("https://mail.example.com/owa", true);
    EXPECT_TRUE(attempt.Next(user, password));
    EXPECT_EQ(user, "stored\\user");
    EXPECT_EQ(password, "stored");
    EXPECT_TRUE(ui.Questions().empty());
}

TEST_F(FormCredentialsAttemptTest, LaterAttemptsAskAndTakeTheAnswer) {
    CFormCredentialsAttempt attempt("https://mail.example.com/owa", false);
    ui.QueueFormCredentials(true, "EXAMPLE\\jdoe", "typed");
    // The first call uses up the held credentials, so the second call is the one that asks.
    attempt.Next(user, password);
    EXPECT_TRUE(attempt.Next(user, password));
    EXPECT_EQ(user, "EXAMPLE\\jdoe");
    EXPECT_EQ(password, "typed");
    const auto questions = ui.Questions();  // a copy: the prompt is read from it below
    ASSERT_EQ(questions.size(), 1u);
    const FormCredentialsPrompt& asked = questions[0].form;
    EXPECT_EQ(asked.address, "https://mail.example.com/owa");
    // The prompt is filled with the held user name. savingAllowed mirrors the false passed to the
    // constructor.
    EXPECT_EQ(asked.userName, "stored\\user");
    EXPECT_FALSE(asked.savingAllowed);
}

TEST_F(FormCredentialsAttemptTest, CancelEndsTheSignInAndKeepsTheCredentials) {
    int saves = 0;
    // Cancel makes Next return false and leaves the held credentials as they were. The callback is
    // not called, even with remember ticked.
    CFormCredentialsAttempt attempt("https://m/owa", true, [&](const QString&, const QString&) {
        ++saves;
        return true;
    });
    ui.QueueFormCredentials(false, "x", "y", true);
    attempt.Next(user, password);
    EXPECT_FALSE(attempt.Next(user, password));
    EXPECT_EQ(user, "stored\\user");
    EXPECT_EQ(saves, 0);
}

TEST_F(FormCredentialsAttemptTest, RememberStoresOnlyWhenPolicyAllows) {
    std::vector<QString> saved;
    auto save = [&](const QString& u, const QString& p) {
        saved.push_back(u + ":" + p);
        return true;
    };
    CFormCredentialsAttempt allowed("https://m/owa", true, save);
    ui.QueueFormCredentials(true, "u1", "p1", true);
    allowed.Next(user, password);
    allowed.Next(user, password);
    EXPECT_TRUE(allowed.RememberRequested());

    // With saving refused, remember is ticked but the callback is never called, so only the
    // allowed attempt's u1:p1 is saved.
    CFormCredentialsAttempt refused("https://m/owa", false, save);
    ui.QueueFormCredentials(true, "u2", "p2", true);
    refused.Next(user, password);
    refused.Next(user, password);

    EXPECT_EQ(saved, std::vector<QString>{"u1:p1"});
    // No question was raised beyond the two queued answers.
    EXPECT_TRUE(ui.Unexpected().empty());
}

TEST_F(FormCredentialsAttemptTest, FailedStoreIsShownAndTheAttemptGoesOn) {
    // The callback reports failure. Next still returns true with the typed user, and a second
    // question carrying the error text is raised.
    CFormCredentialsAttempt attempt("https://m/owa", true,
                                    [](const QString&, const QString&) { return false; });
    ui.QueueFormCredentials(true, "u", "p", true);
    attempt.Next(user, password);
    EXPECT_TRUE(attempt.Next(user, password));
    EXPECT_EQ(user, "u");
    ASSERT_EQ(ui.Questions().size(), 2u);
    EXPECT_EQ(ui.Questions()[1].text, "Error saving logon information");
    EXPECT_EQ(ui.Questions()[1].flags, 0x10u);
}

// The second answer leaves remember unticked. The prompt it answered started with remember
// cleared, and RememberRequested then reports false, even though the first answer had it ticked.
TEST_F(FormCredentialsAttemptTest, RememberChoiceIsClearedBeforeEachPrompt) {
    CFormCredentialsAttempt attempt("https://m/owa", true);
    ui.QueueFormCredentials(true, "u", "p", true);
    ui.QueueFormCredentials(true, "u", "p", false);
    attempt.Next(user, password);
    attempt.Next(user, password);
    attempt.Next(user, password);
    ASSERT_EQ(ui.Questions().size(), 2u);
    EXPECT_FALSE(ui.Questions()[1].form.remember);
    EXPECT_FALSE(attempt.RememberRequested());
}

}  // namespace
