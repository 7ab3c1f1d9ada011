// The whole build with the network layer's own discovery and sign-in in front, including
// the front ends only it can sign in to (Office 365 on its second host, the Waymark page).
#include "MailBuildFixture.h"
#include "common/ui/ScriptedUserInterface.h"

namespace {

// One front end to run the full build against. exchangeVersion is the nExchangeVersion the build
// must end up reporting.
struct DiscoveryCase {
    const char* name;
    QStringList arguments;
    int exchangeVersion;
    bool redirected = false;  // the mailbox answers from another host: the user is asked
};

std::ostream& operator<<(std::ostream& os, const DiscoveryCase& c) { return os << c.name; }

// Installs a scripted user interface for every case, so any dialog the build raises is answered
// from a queue or recorded as unexpected.
class BuildWithDiscovery : public MailBuildTest,
                           public ::testing::WithParamInterface<DiscoveryCase> {
protected:
    void SetUp() override {
        MailBuildTest::SetUp();
        // Unexpected UI calls are collected here rather than failing inside the callback; the test
        // checks the list after the build.
        ui.SetFailureHandler([this](const QString& what) { unexpected << what; });
        SetUserInterface(&ui);
    }
    // Clears the installed interface before the ui member is destroyed along with the fixture.
    void TearDown() override { SetUserInterface(nullptr); }

    CScriptedUserInterface ui;
    QStringList unexpected;
};

TEST_P(BuildWithDiscovery, MakesTheDraftWithItsAttachment) {
    StartSimulator(GetParam().arguments);
    // Empties the retrieve URL; the test later requires a DiscoveryProgress::BeforeSend entry in
    // the recorder.
    build.setRetrieveUrl({});
    // Redirected cases pre-answer the host-change question with No; PendingAnswers() must be 0
    // afterwards, so the question has to be asked.
    if (GetParam().redirected) ui.QueueMessageAnswer(MessageBoxResult::No);
    build.sTo = QStringLiteral("bob@example.com");
    build.sSubject = QString::fromUtf8("Grüße 😀");
    build.sBody = QStringLiteral("Hello");
    // A 70000-byte file with a non-ASCII name. Its stored name and SHA-256 must match what was
    // uploaded.
    const QString file = MakeFile(QString::fromUtf8("Zoë.pdf"), 70000);
    attachments.AddAttachment(file);
    build.pAttachments = &attachments;

    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    // Office365 and Waymark are both expected to be recognized as Exchange2010.
    EXPECT_EQ(build.nExchangeVersion, GetParam().exchangeVersion);
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join("; ").toStdString();
    EXPECT_EQ(ui.PendingAnswers(), 0u);
    EXPECT_EQ(Rejections(), QStringList());
    const QJsonArray drafts = Drafts();
    ASSERT_EQ(drafts.size(), 1);
    const QJsonObject draft = drafts[0].toObject();
    EXPECT_EQ(draft["subject"].toString(), QString::fromUtf8("Grüße 😀"));
    const QJsonArray sent = draft["attachments"].toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["name"].toString(), QString::fromUtf8("Zoë.pdf"));
    EXPECT_EQ(sent[0].toObject()["sha256"].toString(), Sha256(file));
    // Discovery reported its steps to the same dialog.
    bool discoveryStep = false;
    // The OR keeps the flag set once any entry is a BeforeSend step, wherever it appears in the
    // recording.
    for (const auto& entry : recorder.entries)
        discoveryStep |= entry.code == DiscoveryProgress::BeforeSend;
    EXPECT_TRUE(discoveryStep);
}

// Test names come from each case's name, for example
// FrontEnds/BuildWithDiscovery.MakesTheDraftWithItsAttachment/Office365.
INSTANTIATE_TEST_SUITE_P(FrontEnds, BuildWithDiscovery,
                         ::testing::Values(
                             // clang-format off
        DiscoveryCase{.name = "Owa2003Forms", .arguments = {"--frontend", "owa2003"}, .exchangeVersion = ExchangeVersion::Exchange2003},
        DiscoveryCase{.name = "Owa2007Build81", .arguments = {"--frontend", "owa2007-8.1"}, .exchangeVersion = ExchangeVersion::Exchange2007},
        DiscoveryCase{.name = "Owa2010", .arguments = {"--frontend", "owa2010"}, .exchangeVersion = ExchangeVersion::Exchange2010},
        DiscoveryCase{.name = "Owa2010BehindIsa2006", .arguments = {"--frontend", "owa2010", "--isa", "2006"}, .exchangeVersion = ExchangeVersion::Exchange2010},
        DiscoveryCase{.name = "Office365", .arguments = {"--frontend", "o365"}, .exchangeVersion = ExchangeVersion::Exchange2010, .redirected = true},
        DiscoveryCase{.name = "Waymark", .arguments = {"--frontend", "waymark"}, .exchangeVersion = ExchangeVersion::Exchange2010}),
                         // clang-format on
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
