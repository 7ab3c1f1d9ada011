// Faults played per step, from the switch and from the admin endpoint.
#include <gtest/gtest.h>

#include "Flows.h"

namespace kptest {
namespace {

// Multipart boundary for the attachment upload. The body parts and the Content-Type header both
// take it from here, so the two always agree.
constexpr char kBoundary[] = "_KP20240131-235959007KP_";

// One row of the parametrised save-fault test: the fault spec sent to the admin endpoint, and what
// the client and the simulator's recorded state must show afterwards.
struct FaultCase {
    const char* name;
    QByteArray spec;
    CURLcode result;  // what the client sees
    // HTTP status the client reads; 0 when no HTTP response was read, as in the reset and garbage
    // rows.
    long status;
    bool processed;  // whether the save still happened
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class SaveFault : public ::testing::TestWithParam<FaultCase> {};

// The test signs in, installs the fault through the running simulator's admin endpoint and posts
// one Save. It then checks the curl result, the status and the draft count, and that exactly one
// logged Save request names the fault and the step "save".
TEST_P(SaveFault, strikesTheSaveOnceAndIsLogged) {
    const FaultCase& c = GetParam();
    OwaSimProcess sim(QStringList{"--frontend", "owa2010"} + account());
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    TestBrowser b;
    signInOwa(b, sim);
    // A spec the simulator refuses makes addFault return false, and the ASSERT stops the test
    // before any Save is sent.
    ASSERT_TRUE(sim.addFault(c.spec));
    b.setFreshConnections(true);
    const QString save = sim.mailboxUrl() + "ev.owa?oeh=1&ns=EditMessage&ev=Save";
    // The canary is the UserContext cookie set at sign-in; saveParams places it in a canary
    // element after ReadRcpt.
    const QByteArray params = saveParams("s", "b@x", b.cookie("UserContext"));
    const Answer hit = b.post(save, params, "application/x-www-UTF8-encoded");
    EXPECT_EQ(hit.result, c.result);
    EXPECT_EQ(hit.status, c.status);
    const QJsonObject state = sim.state();
    // Rows with processed set expect one draft and the others none. For example, delay=300 still
    // saves (1 draft), while status=503 does not (0 drafts).
    EXPECT_EQ(state["drafts"].toArray().size(), c.processed ? 1 : 0);
    const auto entries = logEntries(state, "ev=Save");
    // An ASSERT rather than an EXPECT, so entries[0] below is never read from an empty list.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]["fault"].toString(), QString::fromUtf8(c.spec));
    EXPECT_EQ(entries[0]["step"].toString(), "save");

    // Once only: the next save is answered normally.
    const Answer next = b.post(save, params, "application/x-www-UTF8-encoded");
    EXPECT_EQ(next.status, 200);
    // The itemId div marks a real Save answer, so a bare 200 carrying some other page would not
    // pass.
    EXPECT_TRUE(next.body.contains("<div id=itemId>"));
}

// Each row's name becomes the test's suffix through the lambda, for example ".../truncate". In the
// truncate row the client sees CURLE_PARTIAL_FILE with status 200, yet the draft exists. In the
// garbage row curl reports CURLE_UNSUPPORTED_PROTOCOL with status 0 and no draft.
INSTANTIATE_TEST_SUITE_P(
    Actions, SaveFault,
    ::testing::Values(FaultCase{"status", "save:status=503", CURLE_OK, 503, false},
                      FaultCase{"reset", "save:reset", CURLE_RECV_ERROR, 0, false},
                      FaultCase{"delay", "save:delay=300", CURLE_OK, 200, true},
                      FaultCase{"truncate", "save:truncate", CURLE_PARTIAL_FILE, 200, true},
                      FaultCase{"garbage", "save:garbage", CURLE_UNSUPPORTED_PROTOCOL, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault comes from --fault at start: reset the upload after 40000 bytes. The file is 4 << 20 =
// 4194304 bytes, so the reset lands mid-upload. The log must show a bodySize of exactly 40000, and
// the draft must have no attachment.
TEST(Faults, resetMidUploadAfterSomeBytesLeavesNoAttachment) {
    OwaSimProcess sim(
        QStringList{"--frontend", "owa2007-8.1", "--fault", "upload:reset-after=40000"} +
        account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa(b, sim);
    // The canary is a null QByteArray, so saveParams adds no canary element. The answer's itemId
    // and ck values are echoed below as mId and mCK.
    const Answer saved =
        b.post(sim.mailboxUrl() + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
               saveParams("s", "b@x", QByteArray()), "application/x-www-UTF8-encoded");
    const QByteArray id = between(saved.body, "<div id=itemId>", "</div>");
    const QByteArray ck = between(saved.body, "<div id=ck>", "</div>");
    b.setFreshConnections(true);
    const QByteArray body = multipartBody(
        kBoundary,
        {{formPart("mId"), id},
         {formPart("mCK"), ck},
         {formPart("iT"), "1"},
         {formPart("sFldId"), ""},
         {filePart("file1", "big.bin", "application/octet-stream"), QByteArray(4 << 20, 'z')}});
    const Answer a = b.post(sim.mailboxUrl() + "?ae=Dialog&t=AttachFileDialog", body,
                            QByteArray("multipart/form-data; boundary=") + kBoundary);
    // Only a failure is demanded; which curl error the reset produces is not pinned.
    EXPECT_NE(a.result, CURLE_OK);
    const QJsonObject state = sim.state();
    // drafts[0] is the draft created by the Save above; it must still have an empty attachments
    // list.
    EXPECT_TRUE(state["drafts"].toArray()[0].toObject()["attachments"].toArray().isEmpty());
    const auto entries = logEntries(state, "AttachFileDialog");
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]["bodySize"].toInt(), 40000);
    EXPECT_EQ(entries[0]["fault"].toString(), "upload:reset-after=40000");
}

// With times=0 the fault is expected on both sends, which both get 500. A checknames post to the
// same item URL still gets 200, so only the Cmd in the body separates the two steps.
TEST(Faults, owa2003SendFaultIsToldApartFromCheckNamesByItsBody) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2003", "--fault", "send:status=500:times=0"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa2003(b, sim);
    const Answer saved =
        b.post(sim.mailboxUrl() + "alice/Drafts",
               "Cmd=save\nMsgTo=b@x\nMsgCc=\nMsgBcc=\nurn:schemas:httpmail:subject=Hi\n"
               "urn:schemas:httpmail:htmldescription=x",
               "application/x-www-UTF8-encoded");
    // The Save answer's Location header names the draft item; the checknames and send posts go to
    // that URL.
    const QString item = QString::fromUtf8(saved.header("Location"));
    EXPECT_EQ(b.post(item, "Cmd=checknames\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=/Drafts/Hi.EML",
                     "application/x-www-UTF8-encoded")
                  .status,
              200);
    const QByteArray send =
        "Cmd=send\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=/Drafts/Hi.EML\n"
        "urn:schemas:httpmail:subject=Hi\nurn:schemas:httpmail:htmldescription=x";
    EXPECT_EQ(b.post(item, send, "application/x-www-UTF8-encoded").status, 500);
    EXPECT_EQ(b.post(item, send, "application/x-www-UTF8-encoded").status, 500);
    // Neither failed send may leave a message in sent.
    EXPECT_EQ(sim.state()["sent"].toArray().size(), 0);
}

// Refused specs: a step with no action, an unknown action, and status=42. Accepted: step any with
// a delay and times=2, and a JSON object with step, action and times. A JSON array holding an
// unknown action is refused.
TEST(Faults, badSpecificationsAreRefused) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010"} + account());
    ASSERT_TRUE(sim.start());
    EXPECT_FALSE(sim.addFault("save"));
    EXPECT_FALSE(sim.addFault("save:explode"));
    EXPECT_FALSE(sim.addFault("save:status=42"));
    EXPECT_TRUE(sim.addFault("any:delay=1:times=2"));
    EXPECT_TRUE(sim.addFault(R"({"step": "save", "action": "status=502", "times": 0})"));
    EXPECT_FALSE(sim.addFault(R"([{"step": "save", "action": "explode"}])"));
}

}  // namespace
}  // namespace kptest
