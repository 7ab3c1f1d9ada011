// The build 15 front end: the EWS conversation a draft needs, what the endpoint refuses,
// the EWS faults a test can ask for, and the OWA read form whose Send closes the window.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>

#include "Flows.h"

namespace kptest {
namespace {

// EWS is spoken as SOAP 1.1 with this content type; a request sent as application/soap+xml is
// expected to get 415.
constexpr char kXml[] = "text/xml; charset=utf-8";

// Wraps an operation in a SOAP envelope with the messages (m) and types (t) namespaces. An empty
// version leaves the header empty, which the "no RequestServerVersion" case relies on.
QByteArray envelope(const QByteArray& operation, const QByteArray& version = "Exchange2013") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
           "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
           "<soap:Header>" +
           (version.isEmpty() ? QByteArray()
                              : "<t:RequestServerVersion Version=\"" + version + "\"/>") +
           "</soap:Header><soap:Body>" + operation + "</soap:Body></soap:Envelope>";
}

// Saves a message to the drafts folder, SaveOnly by default. Inside the message, Subject must
// precede Body: the "body before subject" case expects the reversed order to be refused.
QByteArray createItem(const QByteArray& disposition = "SaveOnly",
                      const QByteArray& message =
                          "<t:Subject>Caf\xc3\xa9 &amp; more</t:Subject>"
                          "<t:Body BodyType=\"HTML\">&lt;p&gt;Hi&lt;/p&gt;</t:Body>"
                          "<t:ToRecipients><t:Mailbox><t:EmailAddress>"
                          "bob@example.com</t:EmailAddress></t:Mailbox>"
                          "</t:ToRecipients>") {
    return envelope("<m:CreateItem MessageDisposition=\"" + disposition +
                    "\"><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"drafts\"/>"
                    "</m:SavedItemFolderId><m:Items><t:Message>" +
                    message + "</t:Message></m:Items></m:CreateItem>");
}

// The ChangeKey attribute is left out when no key is given, as in the GetItem call below.
QByteArray itemIds(const QByteArray& id, const QByteArray& changeKey = {}) {
    return "<m:ItemIds><t:ItemId Id=\"" + id + "\"" +
           (changeKey.isEmpty() ? QByteArray() : " ChangeKey=\"" + changeKey + "\"") +
           "/></m:ItemIds>";
}

// Sends the item and keeps a copy in sentitems; the change key must be the item's current one.
QByteArray sendItem(const QByteArray& id, const QByteArray& changeKey) {
    return envelope("<m:SendItem SaveItemToFolder=\"true\">" + itemIds(id, changeKey) +
                    "<m:SavedItemFolderId><t:DistinguishedFolderId Id=\"sentitems\"/>"
                    "</m:SavedItemFolderId></m:SendItem>");
}

// Finds the first element with that name followed by a space, then reads the named attribute from
// there onward. It gives an empty value when the element is absent.
QByteArray attribute(const QByteArray& body, const QByteArray& element, const QByteArray& name) {
    const int at = body.indexOf("<" + element + " ");
    return at < 0 ? QByteArray() : between(body.mid(at), name + "=\"", "\"");
}

// Bundles an owa2016 simulator that has a signature set with the browser that calls it. Extra
// arguments go before the account arguments.
class Ews {
public:
    explicit Ews(QStringList extra = {})
        : sim(QStringList{"--frontend", "owa2016", "--signature-html", "<b>Alice</b>"} + extra +
              account()) {}
    // Basic credentials are set before starting. The request-limit test calls sim.start() directly
    // so that its first call stays anonymous.
    bool start() {
        b.setBasicAuth(kUser, kPassword);
        return sim.start();
    }
    // The SOAPAction names the operation in the messages namespace; an action that contradicts the
    // body is expected to get 400.
    Answer call(const QByteArray& op, const QByteArray& body) {
        return b.post(
            sim.origin() + "/EWS/Exchange.asmx", body, kXml, false,
            {"SOAPAction: \"http://schemas.microsoft.com/exchange/services/2006/messages/" + op +
             "\""});
    }
    OwaSimProcess sim;
    TestBrowser b;
};

// Runs the client's EWS order: user options, CreateItem, read-form query, attachment,
// ResolveNames, then SendItem with the current change key.
TEST(EwsEndpoint, makesAttachesResolvesAndSendsADraftAsTheClientDoes) {
    Ews ews;
    ASSERT_TRUE(ews.start());

    const Answer options = ews.call(
        "GetUserConfiguration",
        envelope("<m:GetUserConfiguration><m:UserConfigurationName Name=\"OWA.UserOptions\">"
                 "<t:DistinguishedFolderId Id=\"root\"/></m:UserConfigurationName>"
                 "<m:UserConfigurationProperties>Dictionary</m:UserConfigurationProperties>"
                 "</m:GetUserConfiguration>"));
    // The user options dictionary must hold the HTML signature, XML-escaped, and the compose font
    // name.
    ASSERT_EQ(options.status, 200) << options.body.toStdString();
    EXPECT_TRUE(
        options.body.contains("<t:Value>signaturehtml</t:Value></t:DictionaryKey>"
                              "<t:DictionaryValue><t:Type>String</t:Type>"
                              "<t:Value>&lt;b&gt;Alice&lt;/b&gt;</t:Value>"));
    EXPECT_TRUE(options.body.contains("<t:Value>composefontname</t:Value>"));

    const Answer created = ews.call("CreateItem", createItem());
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    EXPECT_TRUE(
        created.body.contains("<m:CreateItemResponseMessage ResponseClass=\"Success\">"
                              "<m:ResponseCode>NoError</m:ResponseCode>"));
    // The id and change key come from the first ItemId in the answer.
    const QByteArray id = attribute(created.body, "t:ItemId", "Id");
    const QByteArray firstKey = attribute(created.body, "t:ItemId", "ChangeKey");
    ASSERT_FALSE(id.isEmpty());
    ASSERT_FALSE(firstKey.isEmpty());

    // Asks only for the read-form query string. Its '&' separators come XML-escaped, while the
    // Owa15ReadForm test opens the same query unescaped.
    const Answer readForm =
        ews.call("GetItem", envelope("<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
                                     "<t:AdditionalProperties><t:FieldURI "
                                     "FieldURI=\"item:WebClientReadFormQueryString\"/>"
                                     "</t:AdditionalProperties></m:ItemShape>" +
                                     itemIds(id) + "</m:GetItem>"));
    EXPECT_TRUE(readForm.body.contains("<t:WebClientReadFormQueryString>" +
                                       ews.sim.origin().toUtf8() + "/owa/?ItemID=" + urlEncode(id) +
                                       "&amp;exvsurl=1&amp;viewmodel=ReadMessageItem<"))
        << readForm.body.toStdString();

    // The client streams the content between line breaks; base64 allows the white space.
    const QByteArray data = QByteArray("\x00\x01\xff report ", 11).repeated(5000);
    // The content is 11 bytes (the length is given because the literal holds a NUL) repeated 5000
    // times, 55000 bytes in all, wrapped in CRLFs. The key is a parameter so that the same
    // attachment can be replayed with a stale key.
    const auto attach = [&](const QByteArray& changeKey) {
        return ews.call("CreateAttachment",
                        envelope("<m:CreateAttachment><m:ParentItemId Id=\"" + id +
                                 "\" ChangeKey=\"" + changeKey +
                                 "\"/><m:Attachments><t:FileAttachment><t:Name>r\xc3\xa9port.bin"
                                 "</t:Name><t:ContentType>application/octet-stream</t:ContentType>"
                                 "<t:Content>\r\n" +
                                 data.toBase64() +
                                 "\r\n</t:Content></t:FileAttachment>"
                                 "</m:Attachments></m:CreateAttachment>"));
    };
    const Answer attached = attach(firstKey);
    ASSERT_EQ(attached.status, 200) << attached.body.toStdString();
    // Each attachment changes the item's change key, which comes back as RootItemChangeKey on the
    // AttachmentId.
    const QByteArray secondKey = attribute(attached.body, "t:AttachmentId", "RootItemChangeKey");
    EXPECT_FALSE(secondKey.isEmpty());
    EXPECT_NE(secondKey, firstKey);
    // Replaying with the old key is refused as stale. The dump's single attachment shows that the
    // refused call added nothing.
    EXPECT_TRUE(
        attach(firstKey).body.contains("<m:ResponseCode>ErrorStaleObject</m:ResponseCode>"));

    const Answer resolved =
        ews.call("ResolveNames", envelope("<m:ResolveNames ReturnFullContactData=\"false\">"
                                          "<m:UnresolvedEntry>bob@example.com</m:UnresolvedEntry>"
                                          "</m:ResolveNames>"));
    EXPECT_TRUE(resolved.body.contains("ResponseClass=\"Success\""));

    // Sending with the pre-attachment key is refused; only the key from the attachment answer
    // works.
    EXPECT_TRUE(ews.call("SendItem", sendItem(id, firstKey))
                    .body.contains("<m:ResponseCode>ErrorStaleObject</m:ResponseCode>"));
    const Answer sent = ews.call("SendItem", sendItem(id, secondKey));
    EXPECT_TRUE(sent.body.contains("<m:SendItemResponseMessage ResponseClass=\"Success\">"))
        << sent.body.toStdString();

    const QJsonObject state = ews.sim.state();
    EXPECT_TRUE(state["drafts"].toArray().isEmpty());
    ASSERT_EQ(state["sent"].toArray().size(), 1);
    const QJsonObject mail = state["sent"].toArray()[0].toObject();
    EXPECT_EQ(mail["subject"].toString(), QString::fromUtf8("Caf\xc3\xa9 & more"));
    // The stored body is the unescaped HTML from the CreateItem.
    EXPECT_EQ(mail["body"].toString(), "<p>Hi</p>");
    EXPECT_EQ(mail["to"].toString(), "bob@example.com");
    const QJsonArray files = mail["attachments"].toArray();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].toObject()["name"].toString(), QString::fromUtf8("r\xc3\xa9port.bin"));
    EXPECT_EQ(files[0].toObject()["sha256"].toString(),
              QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    // Each EWS log entry's Authorization must read just "Basic", so the credentials themselves are
    // not logged.
    for (const QJsonObject& entry : logEntries(state, "/EWS/Exchange.asmx"))
        EXPECT_EQ(entry["headers"].toObject()["Authorization"].toString(), "Basic");
}

// Each case gives the HTTP status the simulator must answer with, and text the answer must
// contain. Schema and version faults come as 500, while item-level errors come inside a 200
// answer.
TEST(EwsEndpoint, refusesWhatARealServerRefuses) {
    struct Case {
        const char* name;
        QByteArray op;
        QByteArray body;
        QByteArray contentType;
        long status;
        QByteArray marker;  // in the answer
    };
    // A well-formed id that names no stored item, in contrast to "not an id", which is malformed.
    const QByteArray unknownId = "AAMkAGQ3ZTk0NzkxLTdkNTAtNGZmZC1iNjZmLTUxMjZkMTg4NDgxMwBGAAA=";
    const QList<Case> cases = {
        {"wrong content type", "CreateItem", createItem(), "application/soap+xml", 415, ""},
        {"not XML", "CreateItem", "<soap:Envelope", kXml, 500,
         "<e:ResponseCode xmlns:e=\"http://schemas.microsoft.com/exchange/services/2006/errors\">"
         "ErrorSchemaValidation</e:ResponseCode>"},
        {"no RequestServerVersion", "CreateItem",
         envelope("<m:CreateItem MessageDisposition=\"SaveOnly\"/>", ""), kXml, 500,
         "ErrorSchemaValidation"},
        {"unknown RequestServerVersion", "CreateItem",
         envelope("<m:CreateItem MessageDisposition=\"SaveOnly\"/>", "Exchange2099"), kXml, 500,
         "<faultcode xmlns:a=\"http://schemas.microsoft.com/exchange/services/2006/types\">"
         "a:ErrorInvalidServerVersion</faultcode>"},
        {"operation in the types namespace", "CreateItem",
         envelope("<t:CreateItem MessageDisposition=\"SaveOnly\"/>"), kXml, 500,
         "ErrorSchemaValidation"},
        {"SOAPAction names another operation", "SendItem", createItem(), kXml, 400, ""},
        {"draft sent at once", "CreateItem", createItem("SendAndSaveCopy"), kXml, 500,
         "ErrorSchemaValidation"},
        {"body before subject", "CreateItem",
         createItem("SaveOnly", "<t:Body BodyType=\"HTML\">x</t:Body><t:Subject>s</t:Subject>"),
         kXml, 500, "out of order"},
        {"unknown item", "SendItem", sendItem(unknownId, "CQAAAA=="), kXml, 200,
         "<m:SendItemResponseMessage ResponseClass=\"Error\"><m:MessageText>The specified object "
         "was not found in the store.</m:MessageText><m:ResponseCode>ErrorItemNotFound"},
        {"malformed item id", "DeleteItem",
         envelope("<m:DeleteItem DeleteType=\"HardDelete\">" + itemIds("not an id") +
                  "</m:DeleteItem>"),
         kXml, 200, "<m:ResponseCode>ErrorInvalidIdMalformed</m:ResponseCode>"},
        {"soft delete of a draft", "DeleteItem",
         envelope("<m:DeleteItem DeleteType=\"SoftDelete\">" + itemIds(unknownId) +
                  "</m:DeleteItem>"),
         kXml, 400, ""},
    };
    // One simulator serves every case, so the empty drafts list at the end shows that no case
    // saved anything.
    Ews ews;
    ASSERT_TRUE(ews.start());
    for (const Case& c : cases) {
        // Failures are labelled with the case name.
        SCOPED_TRACE(c.name);
        // Posted directly instead of through call() because each case sets its own content type.
        const Answer a = ews.b.post(
            ews.sim.origin() + "/EWS/Exchange.asmx", c.body, c.contentType, false,
            {"SOAPAction: \"http://schemas.microsoft.com/exchange/services/2006/messages/" + c.op +
             "\""});
        EXPECT_EQ(a.status, c.status) << a.body.toStdString();
        EXPECT_TRUE(a.body.contains(c.marker)) << a.body.toStdString();
    }
    const QJsonObject state = ews.sim.state();
    EXPECT_TRUE(state["drafts"].toArray().isEmpty());
    // Every EWS request that did not end in 200 must be logged with a reason.
    for (const QJsonObject& entry : logEntries(state, "/EWS/"))
        if (entry["status"].toInt() != 200) {
            EXPECT_FALSE(entry["rejection"].toString().isEmpty());
        }
}

// Checks an anonymous request, a wrong password and the right one, then a body larger than the
// 100000-byte limit set on the command line.
TEST(EwsEndpoint, asksForBasicCredentialsAndKeepsTheRequestLimit) {
    Ews ews({"--ews-max-request", "100000"});
    ASSERT_TRUE(ews.sim.start());
    const Answer anonymous = ews.call("CreateItem", createItem());
    EXPECT_EQ(anonymous.status, 401);
    // The challenge asks for Basic credentials with the host as realm.
    EXPECT_EQ(anonymous.header("WWW-Authenticate"), "Basic realm=\"127.0.0.1\"");
    ews.b.setBasicAuth(kUser, "wrong");
    EXPECT_EQ(ews.call("CreateItem", createItem()).status, 401);
    ews.b.setBasicAuth(kUser, kPassword);
    EXPECT_EQ(ews.call("CreateItem", createItem()).status, 200);
    ews.b.setFreshConnections(true);
    // A 100001-character subject alone pushes the body past the limit, so the request must get 413
    // and save nothing.
    const Answer large =
        ews.call("CreateItem",
                 createItem("SaveOnly", "<t:Subject>" + QByteArray(100001, 'x') + "</t:Subject>"));
    EXPECT_EQ(large.status, 413);
    // Only the one successful CreateItem left a draft.
    EXPECT_EQ(ews.sim.state()["drafts"].toArray().size(), 1);
}

// Asks for a server-busy fault on CreateItem and a quota fault limited to one use, and turns the
// user options off.
TEST(EwsEndpoint, playsTheEwsFaultsATestAsksFor) {
    Ews ews({"--ews-fault", "CreateItem:ErrorServerBusy", "--ews-fault",
             "CreateItem:ErrorQuotaExceeded:times=1", "--no-user-options"});
    ASSERT_TRUE(ews.start());
    // The expected order is a busy SOAP fault with a back-off hint, then the one quota error
    // inside a 200, then success.
    const Answer busy = ews.call("CreateItem", createItem());
    EXPECT_EQ(busy.status, 500);
    EXPECT_TRUE(
        busy.body.contains("<faultcode xmlns:a=\"http://schemas.microsoft.com/exchange/"
                           "services/2006/types\">a:ErrorServerBusy</faultcode>"));
    EXPECT_TRUE(busy.body.contains("<t:Value Name=\"BackOffMilliseconds\">"));
    const Answer quota = ews.call("CreateItem", createItem());
    EXPECT_EQ(quota.status, 200);
    EXPECT_TRUE(quota.body.contains("ResponseClass=\"Error\""));
    EXPECT_TRUE(quota.body.contains("<m:ResponseCode>ErrorQuotaExceeded</m:ResponseCode>"));
    EXPECT_TRUE(ews.call("CreateItem", createItem()).body.contains("ResponseClass=\"Success\""));
    const Answer options = ews.call(
        "GetUserConfiguration",
        envelope("<m:GetUserConfiguration><m:UserConfigurationName Name=\"OWA.UserOptions\">"
                 "<t:DistinguishedFolderId Id=\"root\"/></m:UserConfigurationName>"
                 "<m:UserConfigurationProperties>Dictionary</m:UserConfigurationProperties>"
                 "</m:GetUserConfiguration>"));
    // With user options turned off, the configuration lookup reports the item as not found.
    EXPECT_TRUE(options.body.contains("<m:ResponseCode>ErrorItemNotFound</m:ResponseCode>"));
    // Only the third CreateItem saved a draft.
    EXPECT_EQ(ews.sim.state()["drafts"].toArray().size(), 1);
}

// Signs in through the OWA 15 forms, opens the draft's read form and sends it through service.svc.
// The send needs the X-OWA-CANARY header: 449 without it, 200 with it.
TEST(Owa15ReadForm, opensTheDraftAndItsSendNeedsTheCanary) {
    Ews ews;
    ASSERT_TRUE(ews.start());
    const QByteArray created = ews.call("CreateItem", createItem()).body;
    const QByteArray id = attribute(created, "t:ItemId", "Id");
    const QByteArray changeKey = attribute(created, "t:ItemId", "ChangeKey");

    // A separate browser without Basic credentials, so the form sign-in is what authenticates it.
    TestBrowser browser;
    const Answer logon = browser.get(ews.sim.mailboxUrl());
    EXPECT_TRUE(logon.body.contains("href=\"/owa/auth/15.1.2507.6/themes/resources/logon.css\""));
    EXPECT_TRUE(logon.body.contains("<form action=\"/owa/auth.owa\" method=\"POST\""));
    const Answer start =
        browser.post(ews.sim.origin() + "/owa/auth.owa", owaSignInBody(ews.sim.mailboxUrl()),
                     "application/x-www-form-urlencoded", true);
    ASSERT_EQ(start.status, 200);
    EXPECT_TRUE(start.body.contains("/owa/prem/15.1.2507.6/"));
    EXPECT_EQ(start.header("X-OWA-Version"), "15.1.2507.6");

    // The same query string that GetItem reports, here unescaped, with the id URL-encoded.
    const Answer page = browser.get(ews.sim.mailboxUrl() + "?ItemID=" + urlEncode(id) +
                                    "&exvsurl=1&viewmodel=ReadMessageItem");
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<button id=\"btnSend\" onclick=\"send()\">Send</button>"));
    EXPECT_TRUE(page.body.contains("if (x.status == 200) window.close();"));

    const QByteArray json = "{\"ItemId\":\"" + id + "\",\"ChangeKey\":\"" + changeKey + "\"}";
    const QString service = ews.sim.mailboxUrl() + "service.svc?action=SendItem";
    // Without the canary header the send is refused with 449, and the draft stays unsent.
    EXPECT_EQ(browser.post(service, json, "application/json; charset=utf-8").status, 449);
    EXPECT_EQ(browser
                  .post(service, json, "application/json; charset=utf-8", false,
                        {"X-OWA-CANARY: " + browser.cookie("X-OWA-CANARY")})
                  .status,
              200);
    // Exactly one mail in sent shows that only the send carrying the canary went through.
    EXPECT_EQ(ews.sim.state()["sent"].toArray().size(), 1);
}

}  // namespace
}  // namespace kptest
