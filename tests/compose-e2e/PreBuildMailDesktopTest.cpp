#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>

#include "OwaSimProcess.h"
#include "common/Language.h"
#include "common/ui/ScriptedUserInterface.h"
#include "composer/Desktop.h"
#include "composer/DlgProgress.h"
#include "composer/PreBuildMail.h"
#include "support/ComposerDesktop.h"
#include "support/XdgSandbox.h"

namespace {

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret pass+word&more");

// CPreBuildMail on a desktop (offscreen): the worker builds against the simulator while
// the progress dialog runs; in some tests the person presses Cancel.
class PreBuildMailDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureComposerDesktop();
        SetUserInterface(&ui);
        // The stored logon holds the user name only: the sign-in may ask for the password.
        ui.QueueFormCredentials(true, kUser, kPassword);
        ui.SetFailureHandler([](const QString&) {});
    }
    void TearDown() override {
        SetUserInterface(nullptr);
        SetLanguageFilePath({});
    }

    void StartSimulator(const QStringList& faults, const QString& frontEnd = "owa2010") {
        QStringList switches{"--frontend", frontEnd, "--user", kUser, "--password", kPassword};
        for (const QString& fault : faults) switches << "--fault" << fault;
        sim = std::make_unique<kptest::OwaSimProcess>(switches);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind "
                           "Incorporated\\Tallowind Kitepost]\n\"Username\"=\"%1\"\n")
                .arg(kUser));
    }

    // Presses Cancel on the progress dialog once it is shown and `ready` says so.
    // The check reschedules a copy of itself until it fires, so nothing refers back to it.
    void CancelWhen(std::function<bool(CDlgProgress*)> ready) {
        struct Poke {
            PreBuildMailDesktop* test;
            std::function<bool(CDlgProgress*)> ready;
            void operator()() const {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<CDlgProgress*>(widget);
                    if (dialog && dialog->isVisible() && ready(dialog)) {
                        test->cancelled = true;
                        dialog->CancelButton()->click();
                        return;
                    }
                }
                QTimer::singleShot(20, *this);
            }
        };
        QTimer::singleShot(0, Poke{this, std::move(ready)});
    }

    // A cancel shows nothing: the only question may be the sign-in's password prompt.
    void ExpectNoMessage() const {
        for (const auto& question : ui.Questions())
            EXPECT_EQ(question.kind, CScriptedUserInterface::Kind::FormCredentials)
                << question.text.toStdString();
    }

    // A cancel ends the build as cancelled (code 1), only after the worker has finished,
    // and leaves no draft behind; it shows nothing.
    void ExpectCancelledWithNoDraftLeft() {
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(worker.ResultCode(), 1);
        EXPECT_TRUE(worker.hDoneEvent.IsSet());
        EXPECT_FALSE(worker.MailBuilder()->bDraftCreated);
        EXPECT_TRUE(Items("drafts").isEmpty());
        ExpectNoMessage();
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

TEST_F(PreBuildMailDesktop, FinishedBuildClosesTheDialogWithOk) {
    StartSimulator({});
    EXPECT_TRUE(Compose());
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(worker.ResultCode(), 0);
    const QJsonArray drafts = Items("drafts");
    ASSERT_EQ(drafts.size(), 1);
    EXPECT_EQ(drafts[0]["attachments"].toArray().size(), 1);
    EXPECT_TRUE(worker.DraftAddress().startsWith(sim->mailboxUrl() + "?ae=Item&a=Open"))
        << worker.DraftAddress().toStdString();
    EXPECT_FALSE(worker.SentSilently());
    ExpectNoMessage();
}

TEST_F(PreBuildMailDesktop, FailureIsShownOverTheDialogWithTheErrorIcon) {
    // A language file that renames the program does not rename this message's caption.
    const QString ini = sandbox.Root() + "mcxx.ini";
    WriteFileForTest(ini, "[String]\r\nTallowind Kitepost=Kitepost (xx)\r\n");
    SetLanguageFilePath(ini);
    // The save waits long enough for the dialog to be up when the upload fails.
    StartSimulator({"save:delay=2000", "upload:status=500"});
    EXPECT_FALSE(Compose());
    EXPECT_EQ(worker.ResultCode(), 3);
    std::vector<CScriptedUserInterface::Question> messages;
    for (const auto& question : ui.Questions())
        if (question.kind == CScriptedUserInterface::Kind::Message) messages.push_back(question);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 0x10u);
    EXPECT_EQ(messages[0].caption, "Tallowind Kitepost");
    EXPECT_TRUE(messages[0].text.startsWith("An error has occurred attempting to upload the file."))
        << messages[0].text.toStdString();
    EXPECT_TRUE(Items("drafts").isEmpty());
    EXPECT_EQ(Items("deleted").size(), 1);
}

TEST_F(PreBuildMailDesktop, BeforeTheDraftExistsNothingIsLeftAndTheWorkerHasEnded) {
    // The sign-in takes milliseconds; the new-message page is answered after five seconds.
    StartSimulator({"newmail:delay=5000"});
    QElapsedTimer clock;
    clock.start();
    CancelWhen([&](CDlgProgress*) { return clock.elapsed() > 500; });
    EXPECT_FALSE(Compose());
    ExpectCancelledWithNoDraftLeft();
    EXPECT_TRUE(Items("deleted").isEmpty());
}

// The simulator has saved the draft and holds the upload back for three seconds: Cancel
// deletes the draft on a connection of its own (OWA: the XML-HTTP way; EWS: a request of
// its own).
class CancelDuringTheUpload : public PreBuildMailDesktop,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(CancelDuringTheUpload, DeletesTheDraft) {
    StartSimulator({"upload:delay=3000"}, GetParam());
    CancelWhen([this](CDlgProgress*) {
        for (const QJsonValue& request : Items("requests"))
            if (request["step"].toString() == "save" && request["status"].toInt() == 200)
                return true;
        return false;
    });
    EXPECT_FALSE(Compose());
    ExpectCancelledWithNoDraftLeft();
    EXPECT_EQ(Items("deleted").size(), 1);
    EXPECT_TRUE(Items("sent").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, CancelDuringTheUpload, ::testing::Values("owa2010", "owa2016"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
