// A password the user types when the server asks (HTTP authentication) serves the whole
// build: every step opens a new connection, and none of them asks again.
#include <QFile>

#include "MailBuildFixture.h"
#include "common/ui/ScriptedUserInterface.h"
#include "net/http/TypedCredentials.h"
#include "support/UserInterfaceScope.h"

namespace {

class TypedPasswordTest : public MailBuildTest {
protected:
    void TearDown() override { CTypedCredentials::Instance().ForgetAll(); }
};

TEST_F(TypedPasswordTest, OneAnswerServesEveryStepOfTheBuild) {
    StartSimulator({"--frontend", "owa2003-basic"});
    // The user name comes from the settings; the password from the person, once.
    build.sPassword.clear();
    build.setRetrieveUrl({});  // the real discovery and sign-in
    CScriptedUserInterface ui;
    CUserInterfaceScope scope(ui);
    ui.QueueHttpCredentials(true, kUser, kPassword);
    build.sTo = QStringLiteral("ann@example.com");
    build.sSubject = QStringLiteral("Asked once");

    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    EXPECT_EQ(ui.Questions().size(), 1u);
    EXPECT_TRUE(ui.Unexpected().empty());
    ASSERT_EQ(Drafts().size(), 1);
    EXPECT_EQ(Drafts()[0].toObject()["subject"].toString(), "Asked once");
}

}  // namespace
