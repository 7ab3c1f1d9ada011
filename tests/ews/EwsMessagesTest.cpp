// The EWS requests as the build writes them: the exact bytes, as a server reads them.
#include "builder/ews/EwsMessages.h"

#include <gtest/gtest.h>

namespace {

// Every request is expected to begin with this envelope: the XML declaration, the soap, m and t
// namespaces, and a RequestServerVersion header.
const QByteArray kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
    "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\" "
    "xmlns:t=\"http://schemas.microsoft.com/exchange/services/2006/types\"><soap:Header>"
    "<t:RequestServerVersion Version=\"Exchange2013\"/></soap:Header><soap:Body>";
const QByteArray kEnvelopeEnd = "</soap:Body></soap:Envelope>";

// Each builder's output is compared byte for byte with the envelope wrapped around one operation
// element.
TEST(EwsMessages, RequestsAreTheReferenceShapes) {
    struct Case {
        const char* name;
        QByteArray written;
        QByteArray operation;
    };
    // An id containing '+', '/' and '=' must come through unchanged in the Id attributes.
    const QByteArray id = "AAMkADk0+/5Q=";
    // In the draft, the subject's markup characters and quotes are escaped and é is written as its
    // two UTF-8 bytes. The HTML body is escaped as text, and "Name <address>" entries split into
    // Name and EmailAddress. The comma inside the quoted "Doe, J" does not split the entry, and
    // the empty fourth argument produces no recipients element.
    const QList<Case> cases = {
        {"user options", EwsMessages::GetUserOptions(),
         "<m:GetUserConfiguration><m:UserConfigurationName Name=\"OWA.UserOptions\">"
         "<t:DistinguishedFolderId Id=\"root\"/></m:UserConfigurationName>"
         "<m:UserConfigurationProperties>Dictionary</m:UserConfigurationProperties>"
         "</m:GetUserConfiguration>"},
        {"draft",
         EwsMessages::CreateDraft("Caf\u00e9 <&> \"q\"", "<p>Hi</p>",
                                  "Bob Example <bob@example.com>; carol@example.com", "",
                                  "\"Doe, J\" <jd@example.com>"),
         "<m:CreateItem MessageDisposition=\"SaveOnly\"><m:SavedItemFolderId>"
         "<t:DistinguishedFolderId Id=\"drafts\"/></m:SavedItemFolderId><m:Items><t:Message>"
         "<t:Subject>Caf\xc3\xa9 &lt;&amp;&gt; &quot;q&quot;</t:Subject>"
         "<t:Body BodyType=\"HTML\">&lt;p&gt;Hi&lt;/p&gt;</t:Body>"
         "<t:ToRecipients><t:Mailbox><t:Name>Bob Example</t:Name><t:EmailAddress>bob@example.com"
         "</t:EmailAddress></t:Mailbox><t:Mailbox><t:EmailAddress>carol@example.com"
         "</t:EmailAddress></t:Mailbox></t:ToRecipients>"
         "<t:BccRecipients><t:Mailbox><t:Name>Doe, J</t:Name><t:EmailAddress>jd@example.com"
         "</t:EmailAddress></t:Mailbox>"
         "</t:BccRecipients></t:Message></m:Items></m:CreateItem>"},
        {"read form", EwsMessages::GetReadForm(id),
         "<m:GetItem><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
         "<t:FieldURI FieldURI=\"item:WebClientReadFormQueryString\"/></t:AdditionalProperties>"
         "</m:ItemShape><m:ItemIds><t:ItemId Id=\"AAMkADk0+/5Q=\"/></m:ItemIds></m:GetItem>"},
        {"resolve", EwsMessages::ResolveName("bob@example.com"),
         "<m:ResolveNames ReturnFullContactData=\"false\" SearchScope=\"ActiveDirectoryContacts\">"
         "<m:UnresolvedEntry>bob@example.com</m:UnresolvedEntry></m:ResolveNames>"},
        {"send", EwsMessages::SendDraft(id, "CQAA+1"),
         "<m:SendItem SaveItemToFolder=\"true\"><m:ItemIds><t:ItemId Id=\"AAMkADk0+/5Q=\" "
         "ChangeKey=\"CQAA+1\"/></m:ItemIds><m:SavedItemFolderId><t:DistinguishedFolderId "
         "Id=\"sentitems\"/></m:SavedItemFolderId></m:SendItem>"},
        {"delete", EwsMessages::DeleteDraft(id),
         "<m:DeleteItem DeleteType=\"HardDelete\"><m:ItemIds><t:ItemId Id=\"AAMkADk0+/5Q=\"/>"
         "</m:ItemIds></m:DeleteItem>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written, kEnvelopeStart + c.operation + kEnvelopeEnd);
    }
    // SoapAction gives the messages namespace plus the operation name, wrapped in double quotes.
    EXPECT_EQ(EwsMessages::SoapAction("DeleteItem"),
              "\"http://schemas.microsoft.com/exchange/services/2006/messages/DeleteItem\"");
}

// The attachment request is split at the Content element: head ends with <t:Content> and tail
// starts with </t:Content>, so the encoded file can be streamed between them.
TEST(EwsMessages, AttachmentRequestLeavesRoomForTheStreamedContent) {
    const EwsMessages::SAttachmentRequest r = EwsMessages::CreateAttachment(
        "AAMk=", "CQAA", "r\u00e9sum\u00e9 & co.pdf", "application/pdf");
    EXPECT_EQ(r.head, kEnvelopeStart +
                          "<m:CreateAttachment><m:ParentItemId Id=\"AAMk=\" ChangeKey=\"CQAA\"/>"
                          "<m:Attachments><t:FileAttachment><t:Name>r\xc3\xa9sum\xc3\xa9 &amp; "
                          "co.pdf</t:Name><t:ContentType>application/pdf</t:ContentType>"
                          "<t:Content>");
    EXPECT_EQ(r.tail, "</t:Content></t:FileAttachment></m:Attachments></m:CreateAttachment>" +
                          kEnvelopeEnd);
    // Base64Length gives 4 × ceil(n / 3). So 0 gives 0, and 1 and 3 both give 4. 20 MiB, that is
    // 20971520 bytes, makes 6990507 groups and 27962028 characters, checked against Qt's own
    // encoding.
    EXPECT_EQ(EwsMessages::Base64Length(0), 0);
    EXPECT_EQ(EwsMessages::Base64Length(1), 4);
    EXPECT_EQ(EwsMessages::Base64Length(3), 4);
    EXPECT_EQ(EwsMessages::Base64Length(20LL * 1024 * 1024),
              QByteArray(20 * 1024 * 1024, 'x').toBase64().size());
}

// XmlText drops control characters other than tab, CR and LF, and writes CR as &#13;. The literal
// is split after \x01 so that 'b' is not read into the hex escape.
TEST(EwsMessages, TextThatXmlCannotCarryNeverBreaksTheRequest) {
    EXPECT_EQ(EwsMessages::XmlText(QString::fromUtf8("a\x01"
                                                     "b\tc\r\nd\x1f")),
              "ab\tc&#13;\nd");
    // Both ',' and ';' separate entries, and blank entries are skipped, so " ; ," yields none.
    EXPECT_EQ(EwsMessages::SplitRecipients(" ; ,").size(), 0);
    // The list keeps input order, and "B <b@y>" gives name B with address b@y.
    const auto list = EwsMessages::SplitRecipients("a@x, B <b@y>;c@z");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1].sName, "B");
    EXPECT_EQ(list[1].sAddress, "b@y");
    EXPECT_EQ(list[2].sAddress, "c@z");
}

}  // namespace
