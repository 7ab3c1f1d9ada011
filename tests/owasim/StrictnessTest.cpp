// Requests a real server would refuse are refused, with the reason in the request log.
#include <gtest/gtest.h>

#include "Flows.h"

namespace kptest {
namespace {

// Content type every event post below carries. The malformed-Save rows replace it once to hit the
// Content-Type check.
constexpr char kEventType[] = "application/x-www-UTF8-encoded";
// Multipart boundary used by the upload tests. The framing rows cut or splice this exact text in
// the bodies, so it has to match the boundary named in the Content-Type built from it.
constexpr char kBoundary[] = "_KP20240131-235959007KP_";

// Returns the rejection text of the newest request-log entry whose target contains the given
// fragment. It returns an empty string when no entry matches or the entry has no rejection. Tests
// call it right after the request they check.
QString lastRejection(const OwaSimProcess& sim, const QString& target) {
    const auto entries = logEntries(sim.state(), target);
    return entries.isEmpty() ? QString() : entries.last()["rejection"].toString();
}

// Canary rule: OWA 2007 before SP3 (8.1) knows no canary; 8.3 and 2010 demand the
// UserContext cookie's value in every Save, Send, delete and upload.
struct CanaryCase {
    const char* name;
    const char* frontEnd;
    // None sends no canary. Right sends the UserContext cookie this browser got at sign-in. Wrong
    // sends a fixed 16-character value, which the owa2007-8.3 case expects to be logged as not
    // matching.
    enum Kind { None, Right, Wrong } canary;
    // Expected HTTP status of the Save: 200 when accepted, 500 for every canary refusal in the
    // table.
    int status;
    const char* reason;  // part of the logged rejection, empty when accepted
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's raw bytes.
void PrintTo(const CanaryCase& c, std::ostream* os) { *os << c.name; }

class CanaryRule : public ::testing::TestWithParam<CanaryCase> {};

TEST_P(CanaryRule, saveAnswersByTheBuildsRule) {
    const CanaryCase& c = GetParam();
    // The front end passed here selects which canary rule the simulator applies to the Save.
    OwaSimProcess sim(QStringList{"--frontend", c.frontEnd} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa(b, sim);
    // For Right the value comes from this browser's own jar after signInOwa, so it belongs to the
    // same session as the request.
    const QByteArray canary = c.canary == CanaryCase::None    ? QByteArray()
                              : c.canary == CanaryCase::Right ? b.cookie("UserContext")
                                                              : QByteArray("0123456789abcdef");
    const Answer a = b.post(sim.mailboxUrl() + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                            saveParams("s", "bob@example.com", canary), kEventType);
    EXPECT_EQ(a.status, c.status);
    // The itemId div appears only in an accepted answer. For example, owa83_right has an empty
    // reason, so the div must be there; owa83_wrong has "does not match", so it must be absent.
    EXPECT_EQ(a.body.contains("<div id=itemId>"), QByteArray(c.reason).isEmpty());
    // The streamed text shows the logged rejection in full when the expected fragment is not found
    // in it.
    EXPECT_TRUE(lastRejection(sim, "ev=Save").contains(c.reason))
        << lastRejection(sim, "ev=Save").toStdString();
    // Every 500 row in the table is a canary refusal, and each one must also name the canary in
    // the X-OWA-Error header.
    if (c.status == 500) {
        EXPECT_TRUE(a.header("X-OWA-Error").contains("Canary"));
    }
}

// Seven cases over three front ends. On owa2007-8.1 the rule is inverted: sending the right cookie
// is refused with "has none". The last argument names each generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Builds, CanaryRule,
    ::testing::Values(
        CanaryCase{"owa81_without", "owa2007-8.1", CanaryCase::None, 200, ""},
        CanaryCase{"owa81_with", "owa2007-8.1", CanaryCase::Right, 500, "has none"},
        CanaryCase{"owa83_without", "owa2007-8.3", CanaryCase::None, 500, "canary missing"},
        CanaryCase{"owa83_wrong", "owa2007-8.3", CanaryCase::Wrong, 500, "does not match"},
        CanaryCase{"owa83_right", "owa2007-8.3", CanaryCase::Right, 200, ""},
        CanaryCase{"owa2010_without", "owa2010", CanaryCase::None, 500, "canary missing"},
        CanaryCase{"owa2010_right", "owa2010", CanaryCase::Right, 200, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixture on the owa2010 front end. Each test starts with a running simulator, a signed-in
// browser, that session's canary and the mailbox URL.
class OwaStrictness : public ::testing::Test {
protected:
    // The canary is read only after signInOwa, because the tests treat the UserContext cookie left
    // in b's jar as this session's canary.
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        signInOwa(b, sim);
        canary = b.cookie("UserContext");
        owa = sim.mailboxUrl();
    }
    // Built with the fixture but started in SetUp, so a failed start stops the test through
    // ASSERT_TRUE.
    OwaSimProcess sim{QStringList{"--frontend", "owa2010"} + account()};
    TestBrowser b;
    QByteArray canary;
    QString owa;
};

TEST_F(OwaStrictness, malformedSaveRequestsAreRefused) {
    // Each row changes one thing in an otherwise valid Save. The first three rows alter the
    // content type or an element. The last three break the params text itself: two through the
    // first argument of saveParams, one by dropping the closing </params> tag.
    const struct {
        QByteArray body, contentType, reason;
    } rows[] = {
        {saveParams("s", "b", canary), "text/xml", "Content-Type"},
        {saveParams("s", "b", canary).replace("<Text>0</Text>", ""), kEventType,
         "Save without <Text>"},
        {saveParams("s", "b", canary).replace("<Imp>1</Imp>", "<Importance>1</Importance>"),
         kEventType, "unexpected element <Importance>"},
        {saveParams("a&nbsp;b", "b", canary), kEventType, "malformed params"},
        {saveParams("a <b", "b", canary), kEventType, "malformed params"},
        {saveParams("s", "b", canary).replace("</params>", ""), kEventType, "malformed params"},
    };
    // Every row must get 400, and the newest Save log entry must carry that row's own reason, so a
    // row refused for another cause fails.
    for (const auto& row : rows) {
        const Answer a =
            b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save", row.body, row.contentType);
        EXPECT_EQ(a.status, 400) << row.reason.toStdString();
        EXPECT_TRUE(lastRejection(sim, "ev=Save").contains(QString::fromUtf8(row.reason)))
            << lastRejection(sim, "ev=Save").toStdString();
    }
    // None of the refused Saves may leave a draft in the simulator's state.
    EXPECT_TRUE(sim.state()["drafts"].toArray().isEmpty());
}

// A second browser signs in to obtain a different session's UserContext value.
TEST_F(OwaStrictness, canaryCookieOfAnotherSessionDoesNotCount) {
    TestBrowser other;
    signInOwa(other, sim);
    const QByteArray foreign = other.cookie("UserContext");
    // A fresh browser has an empty jar, so only the hand-written Cookie header goes out. It pairs
    // this fixture's sessionid and cadata with the other session's canary.
    TestBrowser mixed;
    const Answer a = mixed.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                saveParams("s", "b", foreign), kEventType, false,
                                {"Cookie: sessionid=" + b.cookie("sessionid") +
                                 "; cadata=" + b.cookie("cadata") + "; UserContext=" + foreign});
    // A canary that is well formed but bound to another session is treated as a canary refusal
    // (500), not as a missing cookie.
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(lastRejection(sim, "ev=Save").contains("does not belong to this session"));
}

TEST_F(OwaStrictness, unknownSessionCookieGetsTheSignInPageOrLoginTimeout) {
    TestBrowser stranger;
    // Invented cookie values that no sign-in produced.
    const QList<QByteArray> cookies = {"Cookie: sessionid=feedface; cadata=0123"};
    const Answer page =
        stranger.request("GET", owa + "?ae=Item&a=New&t=IPM.Note", QByteArray(), cookies, false);
    EXPECT_EQ(page.status, 302);
    EXPECT_TRUE(page.header("Location").contains("/owa/auth/logon.aspx"));
    // The same unknown session is answered differently on an event: 440 instead of a redirect,
    // with this exact logged reason.
    const Answer event = stranger.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                       saveParams("s", "b", canary), kEventType, false, cookies);
    EXPECT_EQ(event.status, 440);
    EXPECT_EQ(lastRejection(sim, "ev=Save"), "unknown or expired session cookie");
}

TEST_F(OwaStrictness, draftPageNeedsTheItemIdUrlEncoded) {
    const Answer saved = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                saveParams("s", "b@x", canary), kEventType);
    // The id is cut from the Save answer between its div tags.
    const QByteArray id = between(saved.body, "<div id=itemId>", "</div>");
    // In a query string a raw '+' reads as a space, so without a '+' in the id the unencoded
    // request would not exercise the encoding rule.
    ASSERT_TRUE(id.contains('+'));
    const Answer raw =
        b.get(owa + "?ae=Item&a=Open&t=IPM.Note&s=Draft&id=" + QString::fromLatin1(id));
    // The refusal is an error page with class err rather than an error status, so the body is
    // checked.
    EXPECT_TRUE(raw.body.contains("<body class=\"err\">"));
    EXPECT_TRUE(lastRejection(sim, "a=Open").contains("URL-encoded"));
    const Answer encoded = b.get(owa + "?ae=Item&a=Open&t=IPM.Note&s=Draft&id=" + urlEncode(id));
    // Once percent-encoded ('+' becomes %2B), the same id opens the draft's edit page with its
    // send button.
    EXPECT_TRUE(encoded.body.contains("btnSend"));
}

// good is a valid attachment upload for the draft just saved. Each row breaks one framing rule,
// and afterwards good itself must be accepted. That shows every row failed only because of its
// change.
TEST_F(OwaStrictness, badMultipartFramingIsRefused) {
    const Answer saved = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                saveParams("s", "b@x", canary), kEventType);
    const QByteArray id = between(saved.body, "<div id=itemId>", "</div>");
    // Change key of the saved draft, taken from the Save answer. A wrong one is tested separately
    // below.
    const QByteArray ck = between(saved.body, "<div id=ck>", "</div>");
    const QByteArray good = multipartBody(
        kBoundary, {{formPart("mId"), id},
                    {formPart("mCK"), ck},
                    {formPart("iT"), "1"},
                    {formPart("sFldId"), ""},
                    {formPart("hidcanary"), canary},
                    {filePart("file1", "a.bin", "application/octet-stream"), "DATA"}});
    const QByteArray type = QByteArray("multipart/form-data; boundary=") + kBoundary;
    QByteArray noBlankLine = good;
    // Removes one of the two CRLFs after the iT part's header, so that header block is not closed
    // by an empty line.
    noBlankLine.replace("name=\"iT\"\r\n\r\n", "name=\"iT\"\r\n");
    // Worked example for the first two rows: good ends with "--B--\r\n". chopped(2) leaves "--B--"
    // without its CRLF, while left(lastIndexOf) drops the whole closing line. "boundary=other"
    // makes the body's first line a mismatch. The last row renames the required sFldId part.
    const struct {
        QByteArray body, contentType, reason;
    } rows[] = {
        {good.chopped(2), type, "closing boundary not ended by CRLF"},
        {good.left(good.lastIndexOf("--" + QByteArray(kBoundary) + "--")), type,
         "closing boundary missing"},
        {good + "trailing", type, "data after the closing boundary"},
        {"preamble\r\n" + good, type, "does not start with the boundary"},
        {good, "multipart/form-data; boundary=other", "does not start with the boundary"},
        {good, "multipart/form-data", "without a usable boundary"},
        {good, "application/octet-stream", "not multipart/form-data"},
        {noBlankLine, type, "not ended by an empty line"},
        {QByteArray(good).replace("name=\"sFldId\"", "name=\"folder\""), type,
         "without part sFldId"},
    };
    // Each framing fault must give 400 and its reason in the newest AttachFileDialog entry. The
    // stream prints both the expected and the logged text.
    for (const auto& row : rows) {
        const Answer a = b.post(owa + "?ae=Dialog&t=AttachFileDialog", row.body, row.contentType);
        EXPECT_EQ(a.status, 400) << row.reason.toStdString();
        EXPECT_TRUE(lastRejection(sim, "AttachFileDialog").contains(QString::fromUtf8(row.reason)))
            << row.reason.toStdString() << " / "
            << lastRejection(sim, "AttachFileDialog").toStdString();
    }
    const Answer a = b.post(owa + "?ae=Dialog&t=AttachFileDialog", good, type);
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.contains("o.sCK = \""));
}

// A well-framed upload carrying a change key that is not the draft's. It is answered with 200
// rather than a transport error; the refusal shows as a page without o.sId and a log reason naming
// the change key.
TEST_F(OwaStrictness, uploadWithAStaleChangeKeyIsAnOwaError) {
    const Answer saved = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                saveParams("s", "b@x", canary), kEventType);
    const QByteArray id = between(saved.body, "<div id=itemId>", "</div>");
    const QByteArray body = multipartBody(
        kBoundary, {{formPart("mId"), id},
                    {formPart("mCK"), "stale"},
                    {formPart("iT"), "1"},
                    {formPart("sFldId"), ""},
                    {formPart("hidcanary"), canary},
                    {filePart("file1", "a.bin", "application/octet-stream"), "DATA"}});
    const Answer a = b.post(owa + "?ae=Dialog&t=AttachFileDialog", body,
                            QByteArray("multipart/form-data; boundary=") + kBoundary);
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.body.contains("o.sId"));
    EXPECT_TRUE(lastRejection(sim, "AttachFileDialog").contains("change key"));
}

// The owa2003 front end takes a draft as a line-based command posted to the Drafts folder, and
// answers PROPFIND on the mailbox folder.
TEST(Owa2003Strictness, commandPostsMustBeWellFormed) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2003"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa2003(b, sim);
    const QString drafts = sim.mailboxUrl() + "alice/Drafts";
    // A valid save command: one name=value line each, separated by bare LF, with MsgCc and MsgBcc
    // present even when empty.
    const QByteArray good =
        "Cmd=save\nMsgTo=a\nMsgCc=\nMsgBcc=\nurn:schemas:httpmail:subject=s\n"
        "urn:schemas:httpmail:htmldescription=x";
    // The rows, in order, test form-urlencoded content type, CRLF line ends, a missing MsgCc line,
    // an unrecognised key, and a trailing 0xff byte, which can never occur in UTF-8.
    const struct {
        QByteArray body, contentType, reason;
    } rows[] = {
        {good, "application/x-www-form-urlencoded", "Content-Type"},
        {QByteArray(good).replace("\n", "\r\n"), "application/x-www-UTF8-encoded", "LF alone"},
        {QByteArray(good).replace("MsgCc=\n", ""), "application/x-www-UTF8-encoded",
         "without MsgCc"},
        {QByteArray(good).replace("MsgTo", "To"), "application/x-www-UTF8-encoded", "unknown line"},
        {QByteArray(good) + "\xff", "application/x-www-UTF8-encoded", "not UTF-8"},
    };
    for (const auto& row : rows) {
        const Answer a = b.post(drafts, row.body, row.contentType);
        EXPECT_EQ(a.status, 400) << row.reason.toStdString();
        EXPECT_TRUE(lastRejection(sim, "/Drafts").contains(QString::fromUtf8(row.reason)))
            << lastRejection(sim, "/Drafts").toStdString();
    }
    // PROPFIND needs both Depth: 0 and Content-Type text/xml. A missing or different Depth gives
    // 400, while a wrong content type gives 415 instead.
    const struct {
        QList<QByteArray> headers;
        int status;
        QByteArray reason;
    } dav[] = {{{"Content-Type: text/xml"}, 400, "Depth: 0"},
               {{"Depth: 1", "Content-Type: text/xml"}, 400, "Depth: 0"},
               {{"Depth: 0", "Content-Type: text/plain"}, 415, "Content-Type"}};
    for (const auto& row : dav) {
        const Answer a =
            b.request("PROPFIND", sim.mailboxUrl() + "alice/", "<x/>", row.headers, false);
        EXPECT_EQ(a.status, row.status);
        EXPECT_TRUE(lastRejection(sim, "/exchange/alice/").contains(QString::fromUtf8(row.reason)));
    }
    // With correct headers, a propfind element in a namespace other than DAV: is still refused.
    const Answer notDav =
        b.request("PROPFIND", sim.mailboxUrl() + "alice/", "<a:propfind xmlns:a='urn:x'/>",
                  {"Depth: 0", "Content-Type: text/xml"}, false);
    EXPECT_EQ(notDav.status, 400);
}

}  // namespace
}  // namespace kptest
