#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "OwaSimProcess.h"
#include "common/ui/ScriptedUserInterface.h"
#include "composer/DlgProgress.h"
#include "composer/PreBuildMail.h"
#include "support/XdgSandbox.h"

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret pass+word&more");

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "kp_compose_cancel_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    InstallComposerStrings();
}

// CPreBuildMail on a desktop (offscreen): the worker builds against the simulator while
// the progress dialog runs, and the person presses Cancel once the dialog shows `when`.
class PreBuildMailCancel : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        SetUserInterface(&ui);
        // The stored logon holds the user name only: the sign-in may ask for the password.
        ui.QueueFormCredentials(true, kUser, kPassword);
        ui.SetFailureHandler([](const QString&) {});
    }
    void TearDown() override { SetUserInterface(nullptr); }

    void StartSimulator(const QString& fault) {
        sim = std::make_unique<kptest::OwaSimProcess>(QStringList{
            "--frontend", "owa2010", "--user", kUser, "--password", kPassword, "--fault", fault});
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind "
                           "Incorporated\\Tallowind Kitepost]\n\"Username\"=\"%1\"\n")
                .arg(kUser));
    }

    // Presses Cancel on the progress dialog once it is shown and `ready` says so.
    void CancelWhen(std::function<bool(CDlgProgress*)> ready) {
        auto poke = std::make_shared<std::function<void()>>();
        *poke = [this, ready, poke] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<CDlgProgress*>(widget);
                if (dialog && dialog->isVisible() && ready(dialog)) {
                    cancelled = true;
                    dialog->CancelButton()->click();
                    return;
                }
            }
            QTimer::singleShot(5, *poke);
        };
        QTimer::singleShot(0, *poke);
    }

    // A cancel shows nothing: the only question may be the sign-in's password prompt.
    void ExpectNoMessage() const {
        for (const auto& question : ui.Questions())
            EXPECT_EQ(question.kind, CScriptedUserInterface::Kind::FormCredentials)
                << question.text.toStdString();
    }

    bool Compose() {
        MailRequest request;
        request.to = QStringLiteral("ann@example.com");
        request.subject = QStringLiteral("Cancelled");
        attachment = sandbox.Root() + "big.bin";
        WriteFileForTest(attachment, QByteArray(400000, 'x'));
        request.attachments.AddAttachment(attachment);
        worker.SetRequest(request, {});
        return worker.Startup(false, sim->mailboxUrl());
    }

    QJsonArray Items(const char* list) const { return sim->state()[list].toArray(); }

    CXdgSandbox sandbox;
    CScriptedUserInterface ui;
    std::unique_ptr<kptest::OwaSimProcess> sim;
    CPreBuildMail worker;
    QString attachment;
    bool cancelled = false;
};

TEST_F(PreBuildMailCancel, BeforeTheDraftExistsNothingIsLeftAndTheWorkerHasEnded) {
    // The sign-in takes milliseconds; the new-message page is answered after five seconds.
    StartSimulator("newmail:delay=5000");
    QElapsedTimer clock;
    clock.start();
    CancelWhen([&](CDlgProgress*) { return clock.elapsed() > 500; });
    EXPECT_FALSE(Compose());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(worker.ResultCode(), 1);
    // Startup returned only after the worker had finished.
    EXPECT_TRUE(worker.hDoneEvent.IsSet());
    EXPECT_FALSE(worker.MailBuilder()->bDraftCreated);
    EXPECT_TRUE(Items("drafts").isEmpty());
    EXPECT_TRUE(Items("deleted").isEmpty());
    ExpectNoMessage();
}

TEST_F(PreBuildMailCancel, DuringTheUploadTheDraftIsDeleted) {
    StartSimulator("upload:delay=3000");
    CancelWhen([](CDlgProgress* dialog) {
        return dialog->Label()->text() == "Uploading attachment big.bin";
    });
    EXPECT_FALSE(Compose());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(worker.ResultCode(), 1);
    EXPECT_TRUE(worker.hDoneEvent.IsSet());
    EXPECT_TRUE(Items("drafts").isEmpty());
    EXPECT_EQ(Items("deleted").size(), 1);
    EXPECT_TRUE(Items("sent").isEmpty());
    ExpectNoMessage();
}

}  // namespace
