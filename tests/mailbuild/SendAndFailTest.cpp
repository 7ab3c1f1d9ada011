// Silent sending, failures after the save, cancel, the empty request and the bounds of
// the sequence's open-ended loops.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MailBuildFixture.h"
#include "net/http/CookieJar.h"

namespace {

// A front end named for reports: operator<< prints the name in gtest failures and CaseName turns
// it into the test-name suffix.
struct KindCase {
    const char* name;
    QStringList arguments;
};

std::ostream& operator<<(std::ostream& os, const KindCase& c) { return os << c.name; }

// The "Owa2003" name is compared as a string in EmptyRequestSignsInAndMakesNoDraft, so renaming
// this case changes that test's expectation.
const KindCase kOwa2003{"Owa2003", {"--frontend", "owa2003"}};
const KindCase kOwa2007{"Owa2007Build83", {"--frontend", "owa2007-8.3"}};
const KindCase kOwa2010{"Owa2010", {"--frontend", "owa2010"}};

std::string CaseName(const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; }

// Instantiated over all three KindCase values at the end of this namespace, so each TEST_P on it
// runs once per front end.
class OnBothKinds : public MailBuildTest, public ::testing::WithParamInterface<KindCase> {
protected:
    // Fill leaves attachments and bSilent alone; each test adds those itself.
    void Fill() {
        build.sTo = QStringLiteral("bob@example.com");
        build.sSubject = QStringLiteral("Quarterly figures");
        build.sBody = QStringLiteral("See attached.");
    }
};

// A silent request with one 2000-byte file must end Done with the item in the sent folder,
// bDraftCreated back to false and no draft left behind.
TEST_P(OnBothKinds, SilentRequestLeavesASentItemAndNoDraft) {
    StartSimulator(GetParam().arguments);
    Fill();
    attachments.AddAttachment(MakeFile("figures.csv", 2000));
    build.pAttachments = &attachments;
    build.bSilent = true;

    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    EXPECT_EQ(build.nResultCode, BuildResult::Done);
    EXPECT_TRUE(build.bSilent);
    EXPECT_FALSE(build.bDraftCreated);  // it became the sent mail
    EXPECT_EQ(Rejections(), QStringList());
    EXPECT_EQ(Drafts().size(), 0);
    const QJsonArray sent = Sent();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()["subject"].toString(), "Quarterly figures");
    EXPECT_EQ(sent[0].toObject()["attachments"].toArray().size(), 1);
}

// The simulator is told "nobody" cannot be resolved; the build must then clear bSilent and keep a
// draft whose To line is exactly as given, sending nothing, yet still report success.
TEST_P(OnBothKinds, UnresolvedRecipientTurnsASilentRequestIntoAnOrdinaryOne) {
    QStringList arguments = GetParam().arguments;
    arguments << "--unresolvable"
              << "nobody";
    StartSimulator(arguments);
    Fill();
    build.sTo = QStringLiteral("bob@example.com; nobody");
    build.bSilent = true;

    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    EXPECT_FALSE(build.bSilent);
    EXPECT_EQ(build.nResultCode, BuildResult::Done);
    EXPECT_EQ(Sent().size(), 0);
    ASSERT_EQ(Drafts().size(), 1);
    EXPECT_EQ(Drafts()[0].toObject()["to"].toString(), "bob@example.com; nobody");
}

// `fault` is a simulator fault spec, "step:option"; `silent` decides whether the run goes on to
// the send step, which the SendRefused case needs.
struct FailureCase {
    const char* name;
    QByteArray fault;
    bool silent;
    const char* expectedText;  // the failing step's text
    // The same step's other text, where timing decides which one the client reports.
    const char* otherText = nullptr;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }

class FailureAfterSave : public MailBuildTest,
                         public ::testing::WithParamInterface<std::tuple<KindCase, FailureCase>> {};

// The 300000-byte file is large enough that ResetMidUpload's reset after 100000 bytes strikes
// while the body is still being written.
TEST_P(FailureAfterSave, LeavesNoDraftAndKeepsTheFailingStepsText) {
    const auto& [kind, failure] = GetParam();
    StartSimulator(kind.arguments);
    ASSERT_TRUE(sim->addFault(failure.fault));
    build.sTo = QStringLiteral("bob@example.com");
    build.sSubject = QStringLiteral("Will not arrive");
    attachments.AddAttachment(MakeFile("big.bin", 300000));
    build.pAttachments = &attachments;
    build.bSilent = failure.silent;

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Failed);
    // The alternative text is accepted only for cases that set otherText; the rest must show
    // expectedText.
    EXPECT_TRUE(
        build.sErrorText.contains(QString::fromUtf8(failure.expectedText)) ||
        (failure.otherText && build.sErrorText.contains(QString::fromUtf8(failure.otherText))))
        << build.sErrorText.toStdString();
    // The build's error text must be the HTTP client's last error text unchanged.
    EXPECT_EQ(build.oHttp.lastErrorText(), build.sErrorText);
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Sent().size(), 0);
    // One deleted item shows that the draft saved before the failing step was removed.
    EXPECT_EQ(Deleted().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailureAfterSave,
    ::testing::Combine(
        ::testing::Values(kOwa2003, kOwa2010),
        ::testing::Values(
            // clang-format off
            FailureCase{.name = "Upload500", .fault = "upload:status=500", .silent = false, .expectedText = "An error has occurred attempting to upload the file.\n\nStatus Code: 500"},
            // libcurl sends once more on a fresh connection when a kept-alive one dies
            // before any answer; the reset strikes every attempt. Whether the client
            // sees it while it still writes the file or only when it waits for the
            // answer is a matter of timing.
            FailureCase{.name = "ResetMidUpload", .fault = "upload:reset-after=100000:times=0", .silent = false, .expectedText = "Context: Error Sending Request", .otherText = "Context: HTTP file write error"},
            FailureCase{.name = "SendRefused", .fault = "send:status=500", .silent = true, .expectedText = "An error has occurred attempting to send a new message.\n\nStatus Code: 500"})),
    // clang-format on
    [](const auto& info) {
        // Gives names such as "Owa2003_Upload500".
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Files of 40000, 200000 and 40000 bytes; the 200000-byte second file gives the cancel time to
// land mid-body.
TEST_P(OnBothKinds, CancelDuringTheSecondOfThreeUploadsDeletesTheDraft) {
    StartSimulator(GetParam().arguments);
    Fill();
    attachments.AddAttachment(MakeFile("one.bin", 40000));
    attachments.AddAttachment(MakeFile("two.bin", 200000));
    attachments.AddAttachment(MakeFile("three.bin", 40000));
    build.pAttachments = &attachments;
    int announced = 0;
    // The callback runs inside the build's own progress posting, so the cancel is set on the
    // worker thread between two written pieces. Counting AttachmentStart finds the second file;
    // announced staying at 2 shows the third never began.
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == BuildProgress::AttachmentStart) ++announced;
        // The user presses Cancel while the second file is on its way.
        if (code == kProgressPieceWritten && announced == 2) build.oHttp.cancelEvent().Set();
    };

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Cancelled);
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Deleted().size(), 1);
    // The deletion went out once, and the third file never did. The second upload is cut
    // off mid-body, so whether the simulator got far enough to record it is timing.
    EXPECT_EQ(Steps().count("delete"), 1);
    EXPECT_GE(Steps().count("upload"), 1);
    EXPECT_LE(Steps().count("upload"), 2);
}

// The cancel lands while the save is on the wire, after the last check of its send: the
// server makes the draft, and the build must still learn of it and remove it.
TEST_P(OnBothKinds, CancelWhileTheSaveIsSentDeletesTheDraftItMade) {
    // savePrepared gates the cancel, so segment headers written before the save is prepared do not
    // trigger it; the first one after SavePrepared does.
    StartSimulator(GetParam().arguments);
    Fill();
    bool savePrepared = false;
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == BuildProgress::SavePrepared) savePrepared = true;
        if (code == kProgressSegmentHeader && savePrepared) build.oHttp.cancelEvent().Set();
    };
    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Cancelled);
    EXPECT_EQ(Steps().count("save"), 1);
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Deleted().size(), 1);
}

// With no attachments, SaveRead comes after the last server step of the build, so the cancel must
// still lead to exactly one deletion.
TEST_P(OnBothKinds, CancelAfterTheLastStepStillDeletesTheDraft) {
    StartSimulator(GetParam().arguments);
    Fill();
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == BuildProgress::SaveRead) build.oHttp.cancelEvent().Set();
    };
    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Cancelled);
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Steps().count("delete"), 1);
}

// Nothing is filled in: the build must succeed at once without a draft, leave sNewMailLocation at
// the mailbox address and post EmptyRequest as its very first progress code.
TEST_P(OnBothKinds, EmptyRequestSignsInAndMakesNoDraft) {
    StartSimulator(GetParam().arguments);
    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    EXPECT_EQ(build.nResultCode, BuildResult::Done);
    EXPECT_FALSE(build.bDraftCreated);
    EXPECT_EQ(build.sNewMailLocation, build.sMailboxUrl);
    EXPECT_EQ(Drafts().size(), 0);
    ASSERT_FALSE(recorder.entries.empty());
    EXPECT_EQ(recorder.entries.front().code, BuildProgress::EmptyRequest);
    // OWA 2003 still reads the drafts folder; nothing asks for a new message.
    EXPECT_EQ(Steps().contains("propfind"), GetParam().name == std::string("Owa2003"));
    EXPECT_FALSE(Steps().contains("newmail"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnBothKinds, ::testing::Values(kOwa2003, kOwa2007, kOwa2010),
                         CaseName);

// The path is never created in the temporary folder, so opening it fails before any upload request
// is made.
TEST_F(MailBuildTest, UnreadableAttachmentFailsBeforeItsUploadAndRemovesTheDraft) {
    StartSimulator({"--frontend", "owa2010"});
    build.sTo = QStringLiteral("bob@example.com");
    attachments.AddAttachment(files.filePath("missing.doc"));
    build.pAttachments = &attachments;

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_TRUE(build.sErrorText.startsWith("Context: Opening upload file missing.doc\n\n"))
        << build.sErrorText.toStdString();
    // The text names only the file, never the private folder it sits in.
    EXPECT_FALSE(build.sErrorText.contains(files.path()));
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_FALSE(Steps().contains("upload"));
}

// With "times=0" the 302 answer is repeated on every propfind, so the count is the first query
// plus one per allowed redirect before the build gives up.
TEST_F(MailBuildTest, DraftsFolderQueryThatKeepsRedirectingEndsWithAClearText) {
    StartSimulator({"--frontend", "owa2003-basic"});
    ASSERT_TRUE(sim->addFault("propfind:status=302:times=0"));
    build.sTo = QStringLiteral("bob@example.com");

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Failed);
    EXPECT_TRUE(build.sErrorText.contains("redirection 6 times")) << build.sErrorText.toStdString();
    EXPECT_EQ(Steps().count("propfind"), 1 + CBuildOwaMail::kMaxDraftsFolderRedirects);
    EXPECT_EQ(Drafts().size(), 0);
}

// Nothing needs to listen at this address, since the callback stands in for discovery and never
// touches the network. Each call asks for an ISA restart with status 0 and return 3, so the calls
// counted are the first plus kMaxIsaRestarts restarts, four in all to match the text.
TEST_F(MailBuildTest, DiscoveryBehindIsaWithoutAnswerRestartsThreeTimesThenGivesUp) {
    InstallStringTable(KpcomposeStringTable());
    int calls = 0;
    build.sMailboxUrl = QStringLiteral("http://127.0.0.1:9/owa/");
    build.sTo = QStringLiteral("bob@example.com");
    build.setRetrieveUrl([&](CBuildOwaMail& b, CHttpClient&, quint32& status) {
        ++calls;
        b.bRetryAfterIsa = true;
        status = 0;
        return 3;
    });

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(calls, 1 + CBuildOwaMail::kMaxIsaRestarts);
    EXPECT_EQ(build.nResultCode, BuildResult::Failed);
    EXPECT_TRUE(build.sErrorText.contains("did not answer after 4 attempts"))
        << build.sErrorText.toStdString();
}

// A fresh build per code keeps result state from leaking between iterations. The callback sets
// nResultCode itself for every code but Cancelled, so for Cancelled the build must set the code on
// its own.
TEST_F(MailBuildTest, DiscoveryOutcomesEndTheBuildWithTheirCode) {
    for (const int code :
         {DiscoveryCode::Cancelled, DiscoveryCode::LanguageSelection, DiscoveryCode::OwaErrorPage,
          DiscoveryCode::LightOnly, DiscoveryCode::BrowserTooOld}) {
        CBuildOwaMail local;
        local.sMailboxUrl = QStringLiteral("http://127.0.0.1:9/owa/");
        local.sTo = QStringLiteral("bob@example.com");
        local.setRetrieveUrl([code](CBuildOwaMail& b, CHttpClient&, quint32& status) {
            status = 200;
            if (code != DiscoveryCode::Cancelled) b.nResultCode = code;
            return code;
        });
        EXPECT_EQ(local.CreateMailWithAttachment(), 0) << code;
        EXPECT_EQ(local.nResultCode, code);
    }
}

}  // namespace

namespace {

// The progress dialog's Cancel, as the user-interface thread runs it while the worker is
// uploading: delete the draft through the XML-HTTP way, then signal the cancel.
TEST_P(OnBothKinds, CancelFromAnotherThreadWhileUploadingLeavesNoDraft) {
    // Files of 40000 and 400000 bytes: the second one's first written piece parks the worker
    // inside its progress callback until the main thread has deleted the draft and signalled the
    // cancel.
    StartSimulator(GetParam().arguments);
    build.sTo = QStringLiteral("bob@example.com");
    attachments.AddAttachment(MakeFile("one.bin", 40000));
    attachments.AddAttachment(MakeFile("two.bin", 400000));
    build.pAttachments = &attachments;
    std::mutex mutex;
    std::condition_variable uploading;
    bool secondStarted = false;
    bool cancelled = false;
    int announced = 0;
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == BuildProgress::AttachmentStart) ++announced;
        // announced is touched only on the worker thread, so it needs no lock.
        if (code != kProgressPieceWritten || announced != 2) return;
        std::unique_lock lock(mutex);
        secondStarted = true;
        uploading.notify_all();
        // The worker goes on sending until the cancel is signalled.
        uploading.wait(lock, [&] { return cancelled; });
    };

    int result = -1;
    std::thread worker([&] { result = build.CreateMailWithAttachment(); });
    {
        std::unique_lock lock(mutex);
        // The loop's predicate guards against a spurious wakeup or a notify that comes before the
        // wait.
        uploading.wait(lock, [&] { return secondStarted; });
    }
    // false picks the XML-HTTP deletion, as the progress dialog's Cancel does; the single delete
    // expected afterwards shows the worker sent no second one of its own.
    if (build.bDraftCreated) build.DeleteNewMail(false);
    build.oHttp.cancelEvent().Set();
    {
        std::lock_guard lock(mutex);
        cancelled = true;
    }
    // Releases the worker parked in the callback; it then sees the cancel event already set.
    uploading.notify_all();
    worker.join();

    EXPECT_EQ(result, 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Cancelled);
    EXPECT_EQ(Drafts().size(), 0);
    EXPECT_EQ(Steps().count("delete"), 1);
}

}  // namespace

namespace {

// OWA refuses the send with its error page (here: the draft changed under the build);
// the user sees the send's text with OWA's own message, and the draft goes.
TEST_F(MailBuildTest, SilentSendAnsweredByTheOwaErrorPageFailsWithItsMessage) {
    // Once the upload's answer is read, the change key is overwritten with "stale", so the send
    // carries a key the simulator refuses with OWA's error page at status 200; the text must join
    // the send's message, OWA's message and the answer's headers.
    StartSimulator({"--frontend", "owa2010"});
    build.sTo = QStringLiteral("bob@example.com");
    attachments.AddAttachment(MakeFile("a.txt", 100));
    build.pAttachments = &attachments;
    build.bSilent = true;
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == BuildProgress::UploadRead) build.sChangeKey = "stale";
    };

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Failed);
    EXPECT_TRUE(build.sErrorText.startsWith(
        "An error has occurred attempting to send a new message: The item has been changed.\n\n"
        "Headers:\nHTTP/1.1 200"))
        << build.sErrorText.toStdString();
    EXPECT_EQ(Sent().size(), 0);
    EXPECT_EQ(Drafts().size(), 0);
}

}  // namespace

namespace {

// A 500 from the client-cache request must end the build before any save is sent.
TEST_F(MailBuildTest, SignatureRefusedByTheClientCacheFailsBeforeAnyDraft) {
    StartSimulator({"--frontend", "owa2010"});
    ASSERT_TRUE(sim->addFault("clientcache:status=500"));
    build.sTo = QStringLiteral("bob@example.com");

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_EQ(build.nResultCode, BuildResult::Failed);
    EXPECT_TRUE(
        build.sErrorText.startsWith("An error has occurred attempting to retieve OWA 2010 "
                                    "signature settings..\n\nStatus Code: 500"))
        << build.sErrorText.toStdString();
    EXPECT_FALSE(Steps().contains("save"));
    EXPECT_EQ(Drafts().size(), 0);
}

// OWA refuses its events without the canary: with the "UserContext" cookie gone, nothing
// is posted and the build fails.
TEST_F(MailBuildTest, WithoutTheCanaryCookieNoEventIsPosted) {
    // The UserContext cookie is expired as soon as the new-mail page is read, so neither the
    // client-cache request nor the save may go out.
    StartSimulator({"--frontend", "owa2010"});
    build.sTo = QStringLiteral("bob@example.com");
    recorder.onProgress = [&](int code, std::int64_t, const QString&) {
        if (code == BuildProgress::NewMailRead)
            InternetSetCookie(build.sMailboxUrl, {},
                              "UserContext=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT");
    };

    EXPECT_EQ(build.CreateMailWithAttachment(), 0);
    EXPECT_FALSE(Steps().contains("clientcache"));
    EXPECT_FALSE(Steps().contains("save"));
    EXPECT_EQ(Drafts().size(), 0);
}

}  // namespace
