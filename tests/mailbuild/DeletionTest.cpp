// Deleting a finished draft the way the draft window and the progress dialog's Cancel do:
// through the build's HTTP client, or through the separate XML-HTTP way.
#include "MailBuildFixture.h"
#include "common/ui/ScriptedUserInterface.h"

namespace {

struct DeletionCase {
    const char* name;
    QStringList arguments;
    bool preferHttpClient;
    bool cancelledFirst;  // the client's cancel event is signalled before the deletion
    bool throughXmlHttp;  // the way that must be taken
};

std::ostream& operator<<(std::ostream& os, const DeletionCase& c) { return os << c.name; }

class DraftDeletion : public MailBuildTest, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DraftDeletion, RemovesTheDraftTheWayItsCallerAsks) {
    const DeletionCase& c = GetParam();
    StartSimulator(c.arguments);
    build.sTo = QStringLiteral("bob@example.com");
    build.sSubject = QStringLiteral("Closed unsent");
    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    ASSERT_EQ(Drafts().size(), 1);
    if (c.cancelledFirst) build.oHttp.cancelEvent().Set();

    build.DeleteNewMail(c.preferHttpClient);

    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Deleted().size(), 1);
    EXPECT_EQ(Rejections(), QStringList());
    // Only the XML-HTTP way knows the draft is gone; the client's way leaves the flag, so
    // a later caller may ask again (and be told the item no longer exists).
    EXPECT_EQ(!build.bDraftCreated, c.throughXmlHttp);
    const QJsonArray requests = State()["requests"].toArray();
    const QJsonObject deletion = requests.last().toObject();
    EXPECT_EQ(deletion["step"].toString(), "delete");
    // The XML-HTTP request sets no header of its own.
    EXPECT_EQ(deletion["headers"].toObject().contains("Content-Type"),
              !c.throughXmlHttp && deletion["method"].toString() == "POST");
}

INSTANTIATE_TEST_SUITE_P(Ways, DraftDeletion,
                         ::testing::Values(
                             // clang-format off
        DeletionCase{.name = "Owa2010WindowClosed", .arguments = {"--frontend", "owa2010"}, .preferHttpClient = true, .cancelledFirst = false, .throughXmlHttp = false},
        DeletionCase{.name = "Owa2010Cancel", .arguments = {"--frontend", "owa2010"}, .preferHttpClient = false, .cancelledFirst = true, .throughXmlHttp = true},
        DeletionCase{.name = "Owa2007Build83Cancel", .arguments = {"--frontend", "owa2007-8.3"}, .preferHttpClient = false, .cancelledFirst = true, .throughXmlHttp = true},
        DeletionCase{.name = "Owa2007Build81Cancel", .arguments = {"--frontend", "owa2007-8.1"}, .preferHttpClient = false, .cancelledFirst = true, .throughXmlHttp = true},
        // Behind ISA the client's way is never taken.
        DeletionCase{.name = "Owa2010BehindIsaWindowClosed", .arguments = {"--frontend", "owa2010", "--isa", "2006"}, .preferHttpClient = true, .cancelledFirst = false, .throughXmlHttp = true},
        DeletionCase{.name = "Owa2003WindowClosed", .arguments = {"--frontend", "owa2003"}, .preferHttpClient = true, .cancelledFirst = false, .throughXmlHttp = false},
        DeletionCase{.name = "Owa2003Cancel", .arguments = {"--frontend", "owa2003"}, .preferHttpClient = false, .cancelledFirst = true, .throughXmlHttp = true},
        DeletionCase{.name = "Owa2003BasicCancel", .arguments = {"--frontend", "owa2003-basic"}, .preferHttpClient = false, .cancelledFirst = true, .throughXmlHttp = true}),
                         // clang-format on
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailBuildTest, DeletingAgainAfterTheXmlHttpWayDoesNothing) {
    StartSimulator({"--frontend", "owa2010"});
    build.sTo = QStringLiteral("bob@example.com");
    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    build.DeleteNewMail(false);
    build.DeleteNewMail(false);
    build.DeleteNewMail(true);
    EXPECT_EQ(Steps().count("delete"), 1);
}

}  // namespace

namespace {

// Over HTTPS the certificate the user accepted for the build also carries the XML-HTTP
// deletion, which has no one to ask.
TEST_F(MailBuildTest, CancelOverHttpsDeletesThroughTheAcceptedCertificate) {
    CScriptedUserInterface ui;
    QStringList unexpected;
    ui.SetFailureHandler([&](const QString& what) { unexpected << what; });
    ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
    SetUserInterface(&ui);
    StartSimulator({"--frontend", "owa2010", "--https"});
    build.sTo = QStringLiteral("bob@example.com");
    attachments.AddAttachment(MakeFile("big.bin", 200000));
    build.pAttachments = &attachments;
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == kProgressPieceWritten) build.oHttp.cancelEvent().Set();
    };

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    SetUserInterface(nullptr);
    EXPECT_EQ(build.nResultCode, BuildResult::Cancelled);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join("; ").toStdString();
    EXPECT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Steps().count("delete"), 1);
}

}  // namespace
