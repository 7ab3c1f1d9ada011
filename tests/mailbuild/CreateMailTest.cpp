// CreateMailWithAttachment against the OWA simulator: what the server ends up holding.
#include <algorithm>

#include "MailBuildFixture.h"

namespace {

// A subject that needs every escape: markup characters, a non-ASCII letter and an emoji
// (a character outside the Basic Multilingual Plane).
const QString kSubject = QString::fromUtf8("Q3 <report> & \"notes\" für Zoë 😀");
const QString kTo = QStringLiteral("bob@example.com; carol@example.com");

struct FrontEndCase {
    const char* name;
    QStringList arguments;
    bool owa2003 = false;
};

std::ostream& operator<<(std::ostream& os, const FrontEndCase& c) { return os << c.name; }

class DraftOnEveryFrontEnd : public MailBuildTest,
                             public ::testing::WithParamInterface<FrontEndCase> {};

TEST_P(DraftOnEveryFrontEnd, HoldsRecipientsSubjectBodyAndEveryAttachmentByteForByte) {
    StartSimulator(GetParam().arguments);
    build.sTo = kTo;
    build.sCc = QStringLiteral("dave@example.com");
    build.sSubject = kSubject;
    build.sBody = QStringLiteral("Hello\nWorld");
    // One attachment named by its alias, one by its base name (the local folder must not
    // reach the server), one larger than a file piece.
    const QString aliased = MakeFile("scan-0001.bin", 5000, "\xFF\xFE");
    const QString plain = MakeFile(QString::fromUtf8("Grüße 😀.txt"), 1234);
    const QString large = MakeFile("large.pdf", 100000);
    attachments.AddAttachment(aliased, QString::fromUtf8("Scan für Zoë.bin"));
    attachments.AddAttachment(plain);
    attachments.AddAttachment(large);
    build.pAttachments = &attachments;

    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    EXPECT_EQ(build.nResultCode, BuildResult::Done);
    EXPECT_EQ(Rejections(), QStringList());
    EXPECT_TRUE(build.bDraftCreated);

    const QJsonArray drafts = Drafts();
    ASSERT_EQ(drafts.size(), 1);
    const QJsonObject draft = drafts[0].toObject();
    EXPECT_EQ(draft["to"].toString(), kTo);
    EXPECT_EQ(draft["cc"].toString(), "dave@example.com");
    EXPECT_EQ(draft["subject"].toString(), kSubject);
    EXPECT_TRUE(draft["body"].toString().contains("Hello<br>World"))
        << draft["body"].toString().toStdString();

    const QJsonArray sent = draft["attachments"].toArray();
    ASSERT_EQ(sent.size(), 3);
    const QStringList names = {QString::fromUtf8("Scan für Zoë.bin"),
                               QString::fromUtf8("Grüße 😀.txt"), "large.pdf"};
    const QStringList paths = {aliased, plain, large};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject attachment = sent[i].toObject();
        EXPECT_EQ(attachment["name"].toString(), names[i]);
        EXPECT_EQ(attachment["sha256"].toString(), Sha256(paths[i])) << names[i].toStdString();
        EXPECT_EQ(qint64(attachment["size"].toDouble()), QFileInfo(paths[i]).size());
    }
    EXPECT_EQ(sent[2].toObject()["contentType"].toString(), "application/pdf");

    if (GetParam().owa2003) {
        EXPECT_TRUE(build.sNewMailLocation.endsWith(".EML"));
        EXPECT_TRUE(build.sDraftUrl.isEmpty());
    } else {
        EXPECT_EQ(build.sDraftUrl, build.sMailboxUrl + "?ae=Item&a=Open&t=IPM.Note&s=Draft&id=" +
                                       QUrl::toPercentEncoding(draft["id"].toString()));
        // The last upload's answer names the draft from then on.
        EXPECT_EQ(QString::fromLatin1(build.sChangeKey), draft["changeKey"].toString());
    }

    // Every progress step in order, each attachment announced by its shown name.
    std::vector<int> stages;
    QStringList announced;
    for (const auto& entry : recorder.entries) {
        if (entry.code <= BuildProgress::UploadRead && entry.code != BuildProgress::AttachmentStart)
            stages.push_back(entry.code);
        if (entry.code == BuildProgress::AttachmentStart) announced << entry.text;
    }
    EXPECT_EQ(announced, names);
    // Each file announced its size and then streamed exactly that many bytes.
    QList<qint64> announcedSizes, streamed;
    for (const auto& entry : recorder.entries) {
        if (entry.code == kProgressFileStart) {
            announcedSizes << entry.param;
            streamed << 0;
        }
        if (entry.code == kProgressPieceWritten && !streamed.isEmpty())
            streamed.last() += entry.param;
    }
    EXPECT_EQ(streamed, announcedSizes);
    // An authentication round trip (Basic) streams a file a second time; it is the same
    // file at the same size.
    announcedSizes.erase(std::unique(announcedSizes.begin(), announcedSizes.end()),
                         announcedSizes.end());
    const QList<qint64> sizes = {5000, 1234, 100000};
    EXPECT_EQ(announcedSizes, sizes);
    using namespace BuildProgress;
    const std::vector<int> upload = {UploadPrepared, UploadSent, UploadRead};
    std::vector<int> expected = {NewMailPrepared, NewMailSent, NewMailRead,
                                 SavePrepared,    SaveSent,    SaveRead};
    for (int file = 0; file < 3; ++file)
        expected.insert(expected.end(), upload.begin(), upload.end());
    EXPECT_EQ(stages, expected);
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnds, DraftOnEveryFrontEnd,
    ::testing::Values(
        // clang-format off
        FrontEndCase{.name = "Owa2003Forms", .arguments = {"--frontend", "owa2003"}, .owa2003 = true},
        FrontEndCase{.name = "Owa2003Basic", .arguments = {"--frontend", "owa2003-basic"}, .owa2003 = true},
        FrontEndCase{.name = "Owa2003BehindIsa2004", .arguments = {"--frontend", "owa2003", "--isa", "2004"}, .owa2003 = true},
        FrontEndCase{.name = "Owa2007Build81", .arguments = {"--frontend", "owa2007-8.1"}},
        FrontEndCase{.name = "Owa2007Build83", .arguments = {"--frontend", "owa2007-8.3"}},
        FrontEndCase{.name = "Owa2010", .arguments = {"--frontend", "owa2010"}},
        FrontEndCase{.name = "Owa2010BehindIsa2006", .arguments = {"--frontend", "owa2010", "--isa", "2006"}}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
