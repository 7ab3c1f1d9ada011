// CPreBuildMail and the administrator's "permit save of credentials": with it, a stored
// logon signs in without a question; without it, the stored logon is neither used nor
// replaced, whatever the prompt's "Remember me" says.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "OwaSimProcess.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "common/ui/ScriptedUserInterface.h"
#include "composer/PreBuildMail.h"
#include "platform/Registry.h"
#include "support/XdgSandbox.h"

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret pass+word&more");
const QString kKey = QString::fromLatin1(kProductKey);

QByteArray StoredPassword() {
    RegValue value;
    if (!RegQueryValue(HKEY_CURRENT_USER, kKey, QString::fromLatin1(kValuePassword), value))
        return {};
    return value.data;
}

class StoredLogonComposer : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "kp_stored_logon_policy_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
        InstallComposerStrings();
        // The hive format only: no desktop keyring of the developer's is touched.
        SetLogonKeyringEnabled(false);
        SetUserInterface(&ui);
        ui.SetFailureHandler([](const QString&) {});
    }
    void TearDown() override {
        SetUserInterface(nullptr);
        SetLogonKeyringEnabled(true);
    }

    // One mail through CPreBuildMail; asked at all, the user gives the right logon and
    // ticks "Remember me".
    bool Compose(const QString& mailboxUrl, bool bAllowSavedLogon) {
        ui.QueueFormCredentials(true, kUser, kPassword, true);
        CPreBuildMail worker;
        MailRequest request;
        request.to = QStringLiteral("ann@example.com");
        request.subject = QStringLiteral("stored logon");
        MailWorkerOptions options;
        options.bAllowSavedLogon = bAllowSavedLogon;
        worker.SetRequest(request, options);
        return worker.Startup(false, mailboxUrl);
    }

    CXdgSandbox sandbox;
    CScriptedUserInterface ui;
};

class StoredLogonPolicy : public StoredLogonComposer, public ::testing::WithParamInterface<bool> {};

TEST_P(StoredLogonPolicy, SavedLogonIsUsedAndStoredOnlyWhenPermitted) {
    const bool permitted = GetParam();
    kptest::OwaSimProcess sim({"--frontend", "owa2010", "--user", kUser, "--password", kPassword});
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    ASSERT_TRUE(SaveLogonInfo(kUser, kPassword, LogonKeyText()));
    const QByteArray stored = StoredPassword();
    ASSERT_EQ(stored.size(), kPassword.size() + 5);

    ASSERT_TRUE(Compose(sim.mailboxUrl(), permitted));

    const auto questions = ui.Questions();
    if (permitted) {
        EXPECT_TRUE(questions.empty()) << "the stored logon signed in";
        return;
    }
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].kind, CScriptedUserInterface::Kind::FormCredentials);
    EXPECT_EQ(questions[0].form.userName, "") << "the stored name was not read";
    EXPECT_FALSE(questions[0].form.savingAllowed);
    EXPECT_EQ(StoredPassword(), stored) << "nothing was stored";
}

// The logon is stored when OK is pressed; a store that fails says so and the mail goes on.
TEST_F(StoredLogonComposer, FailedSaveShowsItsMessageAndTheMailGoesOn) {
    kptest::OwaSimProcess sim({"--frontend", "owa2010", "--user", kUser, "--password", kPassword});
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    // A folder where the hive's lock file belongs: nothing can be written to the hive.
    ASSERT_TRUE(QDir().mkpath(sandbox.UserHivePath() + ".lock/blocker"));

    ASSERT_TRUE(Compose(sim.mailboxUrl(), true));
    const auto questions = ui.Questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].kind, CScriptedUserInterface::Kind::FormCredentials);
    EXPECT_TRUE(questions[0].form.savingAllowed);
    EXPECT_EQ(questions[1].kind, CScriptedUserInterface::Kind::Message);
    EXPECT_EQ(questions[1].text, "Error saving logon information");
    EXPECT_EQ(questions[1].flags & MessageBoxFlags::IconMask, MessageBoxFlags::IconError);
    EXPECT_EQ(sim.state()["drafts"].toArray().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Policy, StoredLogonPolicy, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Permitted" : "Forbidden");
                         });

}  // namespace
