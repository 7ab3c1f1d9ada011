#include "builder/body/MessageBody.h"
#include "builder/exchange2003/Exchange2003Drafts.h"

#include <QRegularExpression>

#include "PageFixture.h"

using namespace Exchange2003Drafts;

namespace {

const QString kMailbox = "http://mail.example.com/exchange/anna/";
const QString kDrafts = "http://mail.example.com/exchange/anna/Drafts";
const QString kLocation = "http://mail.example.com/exchange/anna/Drafts/Hello.EML";

}  // namespace

TEST(Exchange2003Drafts, PropfindAsksForDraftsSignatureAndFont) {
    EXPECT_EQ(DraftsFolderPropfind(),
              QByteArray("<?xml version='1.0'?><d:propfind xmlns:d='DAV:' "
                         "xmlns:e='urn:schemas:httpmail:' "
                         "xmlns:f='http://schemas.microsoft.com/exchange/'><d:prop><e:drafts/>"
                         "<f:signaturehtml/><f:composefontname/><f:composefontsize/>"
                         "<f:composefontcolor/><f:composefontflags/></d:prop></d:propfind>"));
}

TEST(Exchange2003Drafts, PropfindAnswerByOptions) {
    const QString answer = QString::fromUtf8(LoadPage("exchange2003-propfind-207.xml"));
    const QString font =
        "<DIV dir=ltr><STRONG><EM><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT></EM>"
        "</STRONG></DIV>";
    struct Case {
        bool insertSignature, useOwaFont;
        QString signature, fontTemplate;
    };
    const Case cases[] = {
        {true, true, "<DIV>Anna &amp; Bo</DIV>", font},
        {false, true, "", font},
        {true, false, "<DIV>Anna &amp; Bo</DIV>", ""},
        {false, false, "", ""},
    };
    for (const Case& c : cases) {
        SDraftsFolderAnswer read;
        EXPECT_TRUE(ReadDraftsFolderAnswer(answer, c.insertSignature, c.useOwaFont, read));
        EXPECT_EQ(read.sDraftsFolderUrl, kDrafts);
        EXPECT_EQ(read.sSignatureHtml, c.signature);
        EXPECT_EQ(read.sFontTemplate, c.fontTemplate);
    }

    SDraftsFolderAnswer read;
    EXPECT_FALSE(ReadDraftsFolderAnswer(
        QString::fromUtf8(LoadPage("exchange2003-propfind-nodrafts.xml")), true, true, read));
    EXPECT_TRUE(read.sDraftsFolderUrl.isEmpty());
    // A drafts property without a 200 status does not count.
    EXPECT_FALSE(ReadDraftsFolderAnswer(
        "<a:r><a:status>HTTP/1.1 404 Not Found</a:status><d:drafts>" + kDrafts + "</d:drafts>",
        false, false, read));
    EXPECT_FALSE(ReadDraftsFolderAnswer(
        "<a:status>HTTP/1.1 200 OK</a:status><d:drafts> </d:drafts>", false, false, read));
}

TEST(Exchange2003Drafts, SaveFormCarriesValuesUnchanged) {
    SMailTexts texts;
    texts.sTo = "a&b=c@example.com";
    texts.sCc = "cc@example.com";
    texts.sBcc = "";
    texts.sSubject = QString::fromUtf8("Q&A = \xC3\xA9");
    texts.sBody = "line1\nline2";
    const QString form =
        SaveFormBody(texts, "<DIV>%s</DIV>", "<b>Sig</b>", CMessageBody(true, true, true));
    EXPECT_EQ(form, QString::fromUtf8(
                        "Cmd=save\nMsgTo=a&b=c@example.com\nMsgCc=cc@example.com\nMsgBcc=\n"
                        "urn:schemas:httpmail:importance=1\n"
                        "http://schemas.microsoft.com/exchange/sensitivity-long=\n"
                        "urn:schemas:httpmail:subject=Q&A = \xC3\xA9\n"
                        "urn:schemas:httpmail:htmldescription="
                        "<!DOCTYPE HTML PUBLIC \"-//W3C/DTD HTML 4.0 Transitional//EN\">"
                        "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                        "charset=utf-8\"> </HEAD><BODY><DIV>line1<br>line2<BR /><BR /><BR /><BR />"
                        "<b>Sig</b></DIV></BODY></HTML>"));

    // No compose font read and an empty body: "%s" and an empty paragraph.
    texts.sBody.clear();
    EXPECT_TRUE(SaveFormBody(texts, "", "", CMessageBody(true, false, false))
                    .endsWith("</HEAD><BODY>&nbsp;</BODY></HTML>"));
}

TEST(Exchange2003Drafts, LineBreaksInHeaderFieldsCannotAddLines) {
    SMailTexts texts;
    texts.sTo = "ann@example.com\nMsgBcc=evil@example.com";
    texts.sCc = "cc@example.com\r\nurn:schemas:httpmail:importance=2";
    texts.sBcc = "dan@example.com\r";
    texts.sSubject = "Hi\r\nMsgBcc=evil@example.com";
    texts.sBody = "line1\nline2";
    const QString save = SaveFormBody(texts, "", "", CMessageBody(false, false, false));
    const QString send = SendFormBody(kLocation, texts.sSubject, "a");
    for (const QString& form : {save, send}) {
        // Every line up to the HTML description is one of the post's own.
        const QString head = form.left(form.indexOf("urn:schemas:httpmail:htmldescription="));
        for (const QString& line : head.split(u'\n', Qt::SkipEmptyParts)) {
            EXPECT_FALSE(line.contains(u'\r')) << line.toStdString();
            EXPECT_TRUE(QRegularExpression("^(Cmd|MsgTo|MsgCc|MsgBcc|MsgID|urn:schemas:httpmail:"
                                           "(importance|subject)|http://schemas.microsoft.com/"
                                           "exchange/sensitivity-long)=")
                            .match(line)
                            .hasMatch())
                << line.toStdString();
        }
        EXPECT_EQ(head.count("\nMsgBcc="), 1) << form.toStdString();
        EXPECT_TRUE(head.contains("\nurn:schemas:httpmail:subject=Hi MsgBcc=evil@example.com\n"))
            << form.toStdString();
    }
    EXPECT_TRUE(
        save.contains("\nMsgTo=ann@example.com MsgBcc=evil@example.com\nMsgCc=cc@example.com "
                      "urn:schemas:httpmail:importance=2\nMsgBcc=dan@example.com \n"))
        << save.toStdString();
}

TEST(Exchange2003Drafts, Addresses) {
    EXPECT_EQ(NewMailUrl(kDrafts, kMailbox), kDrafts + "/?Cmd=new");
    EXPECT_EQ(NewMailUrl("", kMailbox), kMailbox + "Drafts/?Cmd=new");
    EXPECT_EQ(DraftsFolder("", kMailbox), kMailbox + "Drafts");
    EXPECT_EQ(AddAttachUrl(kLocation), kLocation + "/?Cmd=addattach&Target=");
}

TEST(Exchange2003Drafts, NewMailLocationFromTheSaveAnswer) {
    struct Case {
        const char* headers;
        bool ok;
        const char* location;
    };
    const Case cases[] = {
        // clang-format off
        {.headers = "HTTP/1.1 302 Moved\r\nLocation: http://mail.example.com/exchange/anna/Drafts/Hello.EML\r\nContent-Length: 0\r\n\r\n", .ok = true, .location = "http://mail.example.com/exchange/anna/Drafts/Hello.EML"},
        {.headers = "HTTP/1.1 302 Moved\r\nLocation:\thttp://h/x/Drafts/A-2.EML?Cmd=edit\r\n", .ok = true, .location = "http://h/x/Drafts/A-2.EML"},
        {.headers = "HTTP/1.1 302 Moved\r\nLocation: http://h/x/Drafts/\r\n", .ok = false, .location = ""},
        {.headers = "HTTP/1.1 302 Moved\r\nContent-Length: 0\r\n", .ok = false, .location = ""},
        {.headers = "HTTP/1.1 302 Moved\r\nLocation: .EML\r\n", .ok = true, .location = ".EML"},
        // clang-format on
    };
    for (const Case& c : cases) {
        QString location = "stale";
        EXPECT_EQ(GetNewMailLocation(c.headers, location), c.ok) << c.headers;
        EXPECT_EQ(location, QString(c.location)) << c.headers;
    }
}

TEST(Exchange2003Drafts, MsgIdIsTheLastTwoSegments) {
    struct Case {
        const char* location;
        const char* msgId;
    };
    const Case cases[] = {
        {"http://mail.example.com/exchange/anna/Drafts/Hello.EML", "/Drafts/Hello.EML"},
        {"/Drafts/Hello.EML", "/Drafts/Hello.EML"},
        {"Drafts/Hello.EML", "Drafts/Hello.EML"},
        {"Hello.EML", "Hello.EML"},
        {"/Hello.EML", "/Hello.EML"},
    };
    for (const Case& c : cases) EXPECT_EQ(MsgId(c.location), QString(c.msgId)) << c.location;
}

TEST(Exchange2003Drafts, CheckNamesAndSendForms) {
    EXPECT_EQ(CheckNamesFormBody(kLocation),
              QString("Cmd=checknames\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=/Drafts/Hello.EML"));
    EXPECT_TRUE(AllNamesResolved("<html><SPAN ID=\"ERROR\"></SPAN></html>"));
    EXPECT_FALSE(AllNamesResolved("<span id=\"error\">bo@nowhere could not be resolved</span>"));

    EXPECT_EQ(SendFormBody(kLocation, "Q&A", "a\nb"),
              QString("Cmd=send\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=/Drafts/Hello.EML\n"
                      "http://schemas.microsoft.com/exchange/sensitivity-long=\n"
                      "urn:schemas:httpmail:subject=Q&A\nurn:schemas:httpmail:htmldescription="
                      "<!DOCTYPE HTML PUBLIC \"-//W3C/DTD HTML 4.0 Transitional//EN\">"
                      "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                      "charset=utf-8\"></HEAD><BODY><DIV>a\nb</DIV></BODY></HTML>"));
    EXPECT_TRUE(SendFormBody(kLocation, "", "").contains("<DIV>&nbsp;</DIV>"));
}

TEST(Exchange2003Drafts, AttachPartHeaders) {
    EXPECT_EQ(AttachPartHeaders(QString::fromUtf8("\xC3\xA5r.txt"), "text/plain"),
              QByteArray("Content-Disposition: form-data; name=\"attachFile\"; "
                         "filename=\"\xC3\xA5r.txt\"\r\nContent-Type: text/plain\r\n"));
}
