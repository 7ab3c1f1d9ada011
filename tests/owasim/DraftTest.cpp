// The mail build conversation after sign-in: new-message page, save, upload, send and
// delete, and what the state dump shows afterwards.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

#include "Flows.h"

namespace kptest {
namespace {

// Content type for every ev.owa event post in this file; the OWA 2003 form posts below spell out
// the same value as a literal.
constexpr char kEventType[] = "application/x-www-UTF8-encoded";
// Separates the multipart parts of the upload bodies, and is repeated in each Content-Type header.
// It must not occur inside any part, which holds for the all-'x' data and for "hello".
constexpr char kBoundary[] = "_KP20240131-235959007KP_";

// One OWA front end per test instance. frontEnd is passed to the simulator's --frontend, canary
// says whether requests carry the UserContext cookie value, and build is the version prefix that
// the stylesheet link must contain and that picks the signature and delete forms.
struct OwaCase {
    const char* name;
    const char* frontEnd;
    bool canary;
    QByteArray build;
};

// Makes gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const OwaCase& c, std::ostream* os) { *os << c.name; }

// Value-parameterized over the OwaCase values instantiated at the end of the draft tests.
class OwaDraftTest : public ::testing::TestWithParam<OwaCase> {};

// For cases without a canary this gives a null QByteArray rather than the cookie. uploadBody tests
// isNull, so for owa2007_81 the hidcanary field is left out entirely.
QByteArray canaryElement(const OwaCase& c, TestBrowser& b) {
    return c.canary ? b.cookie("UserContext") : QByteArray();
}

// Builds the attach-file dialog's form: item id, change key and two fixed fields, an optional
// canary, then three file fields of which only file1 carries data.
QByteArray uploadBody(const QByteArray& id, const QByteArray& ck, const QByteArray& canary,
                      const QByteArray& fileName, const QByteArray& data) {
    QList<QPair<QByteArray, QByteArray>> parts = {{formPart("mId"), id},
                                                  {formPart("mCK"), ck},
                                                  {formPart("iT"), "1"},
                                                  {formPart("sFldId"), ""}};
    // The hidcanary part sits between sFldId and the first file field, and only when the case
    // supplies a canary.
    if (!canary.isNull()) parts.append({formPart("hidcanary"), canary});
    parts.append({filePart("file1", fileName, "application/octet-stream"), data});
    parts.append({filePart("file2", "", "application/octet-stream"), ""});
    parts.append({filePart("file3", "", "application/octet-stream"), ""});
    return multipartBody(kBoundary, parts);
}

// Walks the client's order for one front end: new-message page, save, upload, open, send, a second
// save and its delete, then checks the state dump for each result.
TEST_P(OwaDraftTest, saveUploadSendAndDeleteAsTheClientDoes) {
    const OwaCase& c = GetParam();
    OwaSimProcess sim(QStringList{"--frontend", c.frontEnd, "--signature-html", "<b>Alice</b>"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    // Every later request depends on the session cookies that this sign-in leaves in b.
    ASSERT_EQ(signInOwa(b, sim).status, 200);
    // The event and dialog paths below are appended to this mailbox URL.
    const QString owa = sim.mailboxUrl();

    const Answer newMail = b.get(owa + "?ae=Item&a=New&t=IPM.Note");
    ASSERT_EQ(newMail.status, 200);
    // For owa2007_83 the stylesheet href must begin with "8.3.".
    EXPECT_TRUE(
        newMail.body.contains("<link type=\"text/css\" rel=\"stylesheet\" href=\"" + c.build));
    EXPECT_TRUE(newMail.body.contains("var a_fTxt = 0;"));
    EXPECT_TRUE(newMail.body.contains("var a_iT = 1;"));
    EXPECT_TRUE(newMail.body.contains("<textarea id=\"txtBdy\""));
    // OWA 2007 hands the signature to the page's script; OWA 2010 keeps it for ClientCache.
    EXPECT_EQ(newMail.body.contains("var a_sSigHtml = \"<b\\>Alice<\\/b\\>\";"),
              c.build.startsWith("8."));

    // Read once and reused for the save, upload, send, second save and delete, so all of them
    // present the same canary.
    const QByteArray canary = canaryElement(c, b);
    // The subject carries an HTML entity and a UTF-8 é, and the dump check at the end expects both
    // decoded.
    const Answer saved =
        b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
               saveParams("Caf\xc3\xa9 &amp; more", "bob@example.com", canary), kEventType, false,
               {"Referer: " + (owa + "?ae=Item&a=New&t=IPM.Note").toUtf8()});
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    // The item id and change key come from the save answer's divs. Both go back with the upload,
    // which must present the key current at that point.
    const QByteArray id = between(saved.body, "<div id=itemId>", "</div>");
    const QByteArray ck = between(saved.body, "<div id=ck>", "</div>");
    ASSERT_FALSE(id.isEmpty());
    // The id contains '+', '/' and '=', which is why the draft URL below passes it through
    // urlEncode.
    EXPECT_TRUE(id.contains('+') && id.contains('/') && id.contains('='));
    // bob resolves, so the save answer marks him with the resolved span (rwRR) and has no
    // unresolved span (rwUR).
    EXPECT_TRUE(saved.body.contains("<span class=\"rwRR\""));
    EXPECT_FALSE(saved.body.contains("<span class=\"rwUR\""));

    // 100000 bytes. The dump check compares this size and the SHA-256 of these same bytes.
    const QByteArray data(100000, 'x');
    // The boundary in the Content-Type must match the one uploadBody used to build the body.
    const Answer uploaded = b.post(owa + "?ae=Dialog&t=AttachFileDialog",
                                   uploadBody(id, ck, canary, "r\xc3\xa9port.doc", data),
                                   QByteArray("multipart/form-data; boundary=") + kBoundary);
    // On failure the answer body is printed to show the server's reason.
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    // The answer's script escapes '/' as "\/", so the replace restores the raw id before it is
    // compared with the saved one.
    QByteArray newId = between(uploaded.body, "o.sId = \"", "\";").replace("\\/", "/");
    const QByteArray newCk = between(uploaded.body, "o.sCK = \"", "\";").replace("\\/", "/");
    // Uploading keeps the item's id but changes its change key. The send below must therefore use
    // newCk; the old ck would be stale.
    EXPECT_EQ(newId, id);
    EXPECT_NE(newCk, ck);

    // The draft window's page carries a Send button that closes the window.
    const Answer draftPage = b.get(owa + "?ae=Item&a=Open&t=IPM.Note&s=Draft&id=" + urlEncode(id));
    EXPECT_EQ(draftPage.status, 200);
    EXPECT_TRUE(draftPage.body.contains("ev.owa?oeh=1&ns=EditMessage&ev=Send"));
    EXPECT_TRUE(draftPage.body.contains("window.close()"));

    // The send form names the item and its current change key, one To recipient and empty Cc and
    // Bcc items.
    QByteArray send =
        "<params><Id>" + id + "</Id><CK>" + newCk +
        "</CK><To><item><Rcp PND=\"bob@example.com\"></Rcp></item></To><Cc><item><Rcp "
        "PND=\"\"></Rcp></item></Cc><Bcc><item><Rcp PND=\"\"></Rcp></item></Bcc>";
    // The canary element goes after Bcc for the canary builds; owa2007_81 sends none.
    if (c.canary) send += "<canary>" + canary + "</canary>";
    send += "</params>\r\n";
    const Answer sent = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Send", send, kEventType);
    EXPECT_EQ(sent.status, 200);
    // A rejected send still answers 200, so the absence of the err div is what shows it was
    // accepted. The unresolved-recipient test sees that div.
    EXPECT_FALSE(sent.body.contains("<div id=err"));

    // A second draft, deleted the way the draft window's close does it.
    const Answer second = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                 saveParams("Second", "carol@example.com", canary), kEventType);
    // The second save's status is not checked; a missing id would show up as a failed delete or
    // dump count.
    const QByteArray secondId = between(second.body, "<div id=itemId>", "</div>");
    // The 14. build puts the canary before Id. The 2007 builds put Id first and add the canary
    // only when the case has one, so owa2007_81 sends "<params><Id>…</Id></params>".
    const QByteArray del =
        c.build.startsWith("14.")
            ? "<params><canary>" + canary + "</canary><Id>" + secondId + "</Id></params>"
            : "<params><Id>" + secondId + "</Id>" +
                  (c.canary ? "<canary>" + canary + "</canary>" : QByteArray()) + "</params>";
    EXPECT_EQ(
        b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=PermanentDelete", del, kEventType).status,
        200);

    // Drafts must be empty because the first draft was sent and the second deleted; each of sent
    // and deleted holds exactly one item.
    const QJsonObject state = sim.state();
    EXPECT_TRUE(state["drafts"].toArray().isEmpty());
    ASSERT_EQ(state["sent"].toArray().size(), 1);
    ASSERT_EQ(state["deleted"].toArray().size(), 1);
    const QJsonObject mail = state["sent"].toArray()[0].toObject();
    // The saved "&amp;" is stored as a plain '&' next to the decoded é.
    EXPECT_EQ(mail["subject"].toString(), QString::fromUtf8("Caf\xc3\xa9 & more"));
    EXPECT_EQ(mail["to"].toString(), "bob@example.com");
    EXPECT_EQ(mail["body"].toString(), "<HTML><BODY>Hi</BODY></HTML>");
    EXPECT_EQ(mail["bodyFormat"].toString(), "html");
    const QJsonArray attachments = mail["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    // The file name keeps its UTF-8 é through the multipart upload.
    EXPECT_EQ(attachments[0].toObject()["name"].toString(), QString::fromUtf8("r\xc3\xa9port.doc"));
    EXPECT_EQ(attachments[0].toObject()["size"].toInt(), 100000);
    // The hash is compared in hex, matching the dump's string form.
    EXPECT_EQ(attachments[0].toObject()["sha256"].toString(),
              QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(state["deleted"].toArray()[0].toObject()["subject"].toString(), "Second");
}

// Three front ends. owa2007_81 is the only one without a canary, and name becomes the test's
// suffix through the lambda.
INSTANTIATE_TEST_SUITE_P(Versions, OwaDraftTest,
                         ::testing::Values(OwaCase{"owa2007_81", "owa2007-8.1", false, "8.1."},
                                           OwaCase{"owa2007_83", "owa2007-8.3", true, "8.3."},
                                           OwaCase{"owa2010", "owa2010", true, "14."}),
                         [](const auto& info) { return std::string(info.param.name); });

// "nobody" is configured as unresolvable, so the save marks it and a send naming it is refused
// while the draft stays put.
TEST(OwaDraft, unresolvedRecipientIsMarkedAndCannotBeSent) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--unresolvable", "nobody"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    // The sign-in status goes unchecked here; the answers below fail if it did not succeed.
    signInOwa(b, sim);
    const QString owa = sim.mailboxUrl();
    // The new-message page is fetched as the client does, and its answer is ignored.
    b.get(owa + "?ae=Item&a=New&t=IPM.Note");
    const QByteArray canary = b.cookie("UserContext");
    // Two recipients separated by "; ". The save answer marks bob resolved and nobody unresolved.
    const Answer saved = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Save",
                                saveParams("s", "bob@example.com; nobody", canary), kEventType);
    EXPECT_TRUE(saved.body.contains("<span class=\"rwRR\""));
    EXPECT_TRUE(saved.body.contains("<span class=\"rwUR\">nobody</span>"));
    const QByteArray id = between(saved.body, "<div id=itemId>", "</div>");
    const QByteArray ck = between(saved.body, "<div id=ck>", "</div>");
    // No upload came in between, so the change key from the save is still current. The send form
    // has no Cc or Bcc, and puts the canary last.
    const Answer sent = b.post(owa + "ev.owa?oeh=1&ns=EditMessage&ev=Send",
                               "<params><Id>" + id + "</Id><CK>" + ck +
                                   "</CK><To><item><Rcp PND=\"nobody\"></Rcp></item></To><canary>" +
                                   canary + "</canary></params>",
                               kEventType);
    // The refusal comes as status 200 with an error div carrying a message attribute, not as an
    // HTTP error.
    EXPECT_EQ(sent.status, 200);
    EXPECT_TRUE(sent.body.contains("<div id=err _msg=\""));
    // One draft left proves the refused send did not move it to sent.
    EXPECT_EQ(sim.state()["drafts"].toArray().size(), 1);
}

// The OWA 2010 client cache answer holds both signature forms as escaped single-quoted script
// strings.
TEST(OwaDraft, owa2010ClientCacheCarriesBothSignatureForms) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--signature-html", "<div>Al's</div>",
                                  "--signature-text", "Al\nBob"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa(b, sim);
    // Posted with an empty content type, with the canary as the only parameter.
    const Answer cache =
        b.post(sim.mailboxUrl() + "ev.owa?oeh=1&ns=ClientCache&ev=Get",
               "<params><canary>" + b.cookie("UserContext") + "</canary></params>", QByteArray());
    EXPECT_EQ(cache.status, 200);
    // "<div>Al's</div>" becomes '<div\>Al\'s<\/div\>': every '>' gets a backslash, "</" becomes
    // "<\/" and the quote is escaped. Each entry ends with ",\r\n".
    EXPECT_TRUE(cache.body.contains("sSigHtml : '<div\\>Al\\'s<\\/div\\>',\r\n"));
    // The newline in the text signature appears as the two characters backslash and n.
    EXPECT_TRUE(cache.body.contains("sSigTxt : 'Al\\nBob',\r\n"));
}

// With a plain-text mailbox and the automatic signature, the new-message page switches to text
// mode and puts the HTML-escaped text signature inside the textarea.
TEST(OwaDraft, plainTextMailboxServesThePlainTextForm) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--plain-text", "--auto-signature",
                                  "--signature-text", "-- Alice <a@x>"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa(b, sim);
    const Answer page = b.get(sim.mailboxUrl() + "?ae=Item&a=New&t=IPM.Note");
    EXPECT_TRUE(page.body.contains("var a_fTxt = 1;"));
    EXPECT_TRUE(page.body.contains(">-- Alice &lt;a@x&gt;</textarea>"));
}

// The OWA 2003 WebDAV flow: PROPFIND for the drafts folder and options, a form save, checknames,
// attach, open, a refused send and a DELETE.
TEST(Owa2003Draft, propfindSaveCheckNamesAttachSendAndDelete) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2003", "--signature-html", "<i>A & B</i>",
                                  "--unresolvable", "ghost"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const Answer base = signInOwa2003(b, sim);
    // The sign-in page's BASE href is the mailbox root that every later URL is built from.
    const QByteArray root = between(base.body, "<BASE href=\"", "\">");
    ASSERT_EQ(root, sim.origin().toUtf8() + "/exchange/alice/");

    // Asks for the drafts folder URL, the HTML signature and the four compose-font properties.
    const QByteArray propfind =
        "<?xml version='1.0'?><d:propfind xmlns:d='DAV:' xmlns:e='urn:schemas:httpmail:' "
        "xmlns:f='http://schemas.microsoft.com/exchange/'><d:prop><e:drafts/><f:signaturehtml/>"
        "<f:composefontname/><f:composefontsize/><f:composefontcolor/><f:composefontflags/>"
        "</d:prop></d:propfind>\r\n";
    // Depth 0 limits the PROPFIND to the root itself; the expected 207 is a multistatus answer.
    const Answer dav = b.request("PROPFIND", QString::fromUtf8(root), propfind,
                                 {"Depth: 0", "Content-Type: text/xml"}, false);
    ASSERT_EQ(dav.status, 207) << dav.body.toStdString();
    EXPECT_TRUE(dav.body.contains("<a:status>HTTP/1.1 200 OK</a:status>"));
    // The marker starts at the colon, so the check does not depend on which namespace prefix the
    // answer gives the drafts element.
    const QByteArray drafts = between(dav.body, ":drafts>", "</");
    EXPECT_EQ(drafts, root + "Drafts");
    // The signature is XML-escaped inside the property: "<i>A & B</i>" becomes "&lt;i&gt;A &amp;
    // B&lt;/i&gt;".
    EXPECT_TRUE(dav.body.contains(":signaturehtml>&lt;i&gt;A &amp; B&lt;/i&gt;</c:signaturehtml>"));
    EXPECT_TRUE(dav.body.contains("<c:composefontsize b:dt=\"int\">2</c:composefontsize>"));

    // The compose page is opened before saving, as the client does.
    EXPECT_EQ(b.get(QString::fromUtf8(drafts) + "/?Cmd=new").status, 200);
    // Fields are newline-separated name=value lines and are not URL-encoded. The subject keeps
    // "Q&A = fun" as is, and the dump check expects the body's inner newline kept.
    const QByteArray save =
        "Cmd=save\nMsgTo=bob@example.com; "
        "ghost\nMsgCc=\nMsgBcc=\nurn:schemas:httpmail:importance=1\n"
        "http://schemas.microsoft.com/exchange/sensitivity-long=\nurn:schemas:httpmail:subject=Q&A "
        "= fun\n"
        "urn:schemas:httpmail:htmldescription=<HTML><BODY>line1\nline2</BODY></HTML>\r\n";
    const Answer saved = b.post(QString::fromUtf8(drafts), save, "application/x-www-UTF8-encoded");
    // A save answers with a redirect whose Location is the new .EML item under the drafts folder.
    ASSERT_EQ(saved.status, 302) << saved.body.toStdString();
    const QByteArray location = saved.header("Location");
    EXPECT_TRUE(location.endsWith(".EML"));
    EXPECT_TRUE(location.startsWith(drafts + "/"));

    // This takes from the second-to-last '/' onward. For ".../alice/Drafts/X.EML" the inner
    // lastIndexOf finds the slash before "X.EML", and the outer one the slash before "Drafts",
    // giving "/Drafts/X.EML".
    const QByteArray msgId = location.mid(location.lastIndexOf('/', location.lastIndexOf('/') - 1));
    // checknames is posted to the item itself, and the unresolvable "ghost" comes back in the
    // error span.
    const Answer names = b.post(QString::fromUtf8(location),
                                "Cmd=checknames\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=" + msgId,
                                "application/x-www-UTF8-encoded");
    EXPECT_EQ(names.status, 200);
    EXPECT_TRUE(names.body.contains("<span id=\"error\">ghost</span>"));

    // The attachment is added to the saved item through a multipart post; its text/plain type is
    // checked in the dump.
    const Answer attached =
        b.post(QString::fromUtf8(location) + "/?Cmd=addattach&Target=",
               multipartBody(kBoundary, {{filePart("attachFile", "a.txt", "text/plain"), "hello"}}),
               QByteArray("multipart/form-data; boundary=") + kBoundary);
    EXPECT_EQ(attached.status, 200);

    // The opened draft's page must offer the send command and close its window.
    const Answer open = b.get(QString::fromUtf8(location) + "?Cmd=open");
    EXPECT_TRUE(open.body.contains("Cmd=send"));
    EXPECT_TRUE(open.body.contains("window.close()"));

    // Names that do not resolve keep the draft from being sent.
    const QByteArray sendPost =
        "Cmd=send\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=" + msgId +
        "\nhttp://schemas.microsoft.com/exchange/sensitivity-long=\n"
        "urn:schemas:httpmail:subject=Q&A = fun\nurn:schemas:httpmail:htmldescription="
        "<HTML><BODY><DIV>x</DIV></BODY></HTML>";
    // The answer is ignored; the refusal is read from the state below.
    b.post(QString::fromUtf8(location), sendPost, "application/x-www-UTF8-encoded");
    QJsonObject state = sim.state();
    ASSERT_EQ(state["drafts"].toArray().size(), 1);
    const QJsonObject draft = state["drafts"].toArray()[0].toObject();
    // The draft keeps the saved subject and body, not the send's "<DIV>x</DIV>", since the send
    // was refused.
    EXPECT_EQ(draft["subject"].toString(), "Q&A = fun");
    EXPECT_EQ(draft["body"].toString(), "<HTML><BODY>line1\nline2</BODY></HTML>");
    EXPECT_EQ(draft["attachments"].toArray()[0].toObject()["contentType"].toString(), "text/plain");
    // The last logged request carries a rejection reason that mentions the unresolved names.
    EXPECT_TRUE(logEntries(state, "").last()["rejection"].toString().contains("unresolved"));

    // Deleting the item URL removes the draft and records it under deleted.
    EXPECT_EQ(b.request("DELETE", QString::fromUtf8(location), QByteArray(), {}, false).status,
              200);
    state = sim.state();
    EXPECT_TRUE(state["drafts"].toArray().isEmpty());
    EXPECT_EQ(state["deleted"].toArray().size(), 1);
}

// A send without unresolved names moves the draft into sent; here the drafts URL is built from the
// mailbox URL instead of through PROPFIND.
TEST(Owa2003Draft, sendMovesTheDraftToSentItems) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2003"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa2003(b, sim);
    const QString drafts = sim.mailboxUrl() + "alice/Drafts";
    const Answer saved =
        b.post(drafts,
               "Cmd=save\nMsgTo=bob@example.com\nMsgCc=\nMsgBcc=\nurn:schemas:httpmail:subject=Hi\n"
               "urn:schemas:httpmail:htmldescription=<HTML></HTML>",
               "application/x-www-UTF8-encoded");
    const QByteArray location = saved.header("Location");
    // The item's file name follows its subject, so subject "Hi" gives ".../Drafts/Hi.EML".
    ASSERT_TRUE(location.endsWith("/Drafts/Hi.EML")) << location.toStdString();
    // MsgID is the same "/Drafts/Hi.EML" path that the Location ends with.
    const Answer sent = b.post(
        QString::fromUtf8(location),
        "Cmd=send\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=/Drafts/Hi.EML\n"
        "urn:schemas:httpmail:subject=Hi\nurn:schemas:httpmail:htmldescription=<DIV>b</DIV>\r\n",
        "application/x-www-UTF8-encoded");
    EXPECT_EQ(sent.status, 200);
    const QJsonObject state = sim.state();
    ASSERT_EQ(state["sent"].toArray().size(), 1);
    EXPECT_EQ(state["sent"].toArray()[0].toObject()["to"].toString(), "bob@example.com");
}

// Stopping the simulator writes the dump. It must list the requests, yet hold neither the password
// (checked in URL-encoded form) nor the session or UserContext cookie values.
TEST(StateDump, writtenOnExitWithoutSecrets) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    signInOwa(b, sim);
    const QByteArray session = b.cookie("sessionid");
    ASSERT_FALSE(session.isEmpty());
    // The dump file is read only after stop() reports success.
    ASSERT_TRUE(sim.stop());
    QFile file(sim.dumpFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray dump = file.readAll();
    EXPECT_FALSE(QJsonDocument::fromJson(dump).object()["requests"].toArray().isEmpty());
    EXPECT_FALSE(dump.contains(urlEncode(kPassword)));
    EXPECT_FALSE(dump.contains("s3cret"));
    EXPECT_FALSE(dump.contains(session));
    EXPECT_FALSE(dump.contains(b.cookie("UserContext")));
}

}  // namespace
}  // namespace kptest
