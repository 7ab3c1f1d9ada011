#include "builder/exchange2003/Exchange2003Answers.h"
#include "builder/owa/OwaAnswers.h"

#include "PageFixture.h"
#include "net/discovery/DiscoveryCodes.h"
#include "resources/StringTables.h"

namespace {

const QString kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
const QString kMailbox = "https://mail.example.com/owa/";

class Answers : public ::testing::Test {
protected:
    void SetUp() override { InstallStringTable(KpcomposeStringTable()); }
};

}  // namespace

TEST_F(Answers, OwaNewMailPage) {
    struct Case {
        const char* page;
        unsigned long status;
        bool ok;
        QString firstLine;
    };
    const QString overQuota = QString::fromUtf8(
        "An error has occurred attempting to create a new message: The item couldn't be saved: "
        "<Mailbox> is over its \"quota\" & full. Größe\n\n");
    const Case cases[] = {
        // clang-format off
        {.page = "owa2010-newmail-html.html", .status = 200, .ok = true, .firstLine = "Successfully create a new mail.\n\nStatus Code: 200\n\n"},
        {.page = "owa2010-newmail-html.html", .status = 440, .ok = false, .firstLine = "An error has occurred attempting to create a new message.\n\nStatus Code: 440\n\n"},
        {.page = "owa-errorpage.html", .status = 200, .ok = false, .firstLine = overQuota},
        {.page = "owa2010-newmail-nobox.html", .status = 200, .ok = false, .firstLine = "An error has occurred attempting to create a new message.\n\n"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        OwaAnswers::SNewMailPage page;
        const SAnswerVerdict verdict = OwaAnswers::NewMail(ExchangeVersion::Exchange2010, c.status,
                                                           kHeaders, LoadPage(c.page), page);
        EXPECT_EQ(verdict.bOk, c.ok);
        EXPECT_EQ(verdict.sErrorText, c.firstLine + "Headers:\n" + kHeaders);
        EXPECT_EQ(verdict.sLastErrorText.has_value(), !c.ok);
        if (c.ok) {
            EXPECT_FALSE(page.bPlainText);
            EXPECT_EQ(page.sOwaVersion, QByteArray("14.3.123.4"));
        } else {
            EXPECT_EQ(verdict.sLastErrorText.value_or(""), verdict.sErrorText);
        }
    }
    OwaAnswers::SNewMailPage page;
    EXPECT_FALSE(OwaAnswers::NewMail(ExchangeVersion::Exchange2003, 200, kHeaders, "", page).bOk);
}

TEST_F(Answers, OwaSaveAnswer) {
    SMailTexts texts;
    texts.sTo = "anna@example.com";
    const QByteArray body = LoadPage("owa2010-save-answer.html");

    OwaAnswers::SSavedDraft draft;
    SAnswerVerdict verdict = OwaAnswers::Save(ExchangeVersion::Exchange2010, 200, kHeaders, body,
                                              kMailbox, texts, draft);
    EXPECT_TRUE(verdict.bOk);
    EXPECT_EQ(draft.sItemId, QByteArray("RgAAAAD+kl/Mx9Ja=="));
    EXPECT_EQ(draft.sChangeKey, QByteArray("CQAAABYAAAD1"));
    EXPECT_TRUE(draft.bRecipientsResolved);
    EXPECT_EQ(draft.sDraftUrl, kMailbox +
                                   "?ae=Item&a=Open&t=IPM.Note&s=Draft&id="
                                   "RgAAAAD%2Bkl%2FMx9Ja%3D%3D");
    EXPECT_EQ(verdict.sErrorText,
              "Successfully save a new mail.\n\nStatus Code: 200\n\nHeaders:\n" + kHeaders +
                  "Body:\n" + QString::fromUtf8(body));

    // Resolved marks but no recipient at all: nothing to send silently.
    draft = {};
    EXPECT_TRUE(OwaAnswers::Save(ExchangeVersion::Exchange2010, 200, kHeaders, body, kMailbox,
                                 SMailTexts(), draft)
                    .bOk);
    EXPECT_FALSE(draft.bRecipientsResolved);

    draft = {};
    verdict = OwaAnswers::Save(ExchangeVersion::Exchange2007, 200, kHeaders,
                               LoadPage("owa2010-save-unresolved.html"), kMailbox, texts, draft);
    EXPECT_TRUE(verdict.bOk);
    EXPECT_FALSE(draft.bRecipientsResolved);

    // No ids: "Data transfer error"; the user's copy has the headers but not the body.
    verdict = OwaAnswers::Save(ExchangeVersion::Exchange2010, 200, kHeaders, "<html>nothing</html>",
                               kMailbox, texts, draft);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_EQ(verdict.sLastErrorText.value_or(""), "Data transfer error.\n\nHeaders:\n" + kHeaders);
    EXPECT_TRUE(verdict.sErrorText.endsWith("Body:\n<html>nothing</html>"));
}

TEST_F(Answers, OwaUploadAnswerReplacesTheIds) {
    QByteArray itemId = "old-id", changeKey = "old-ck";
    SAnswerVerdict verdict = OwaAnswers::Upload(
        4, 200, kHeaders, LoadPage("owa2010-attach-answer.html"), itemId, changeKey);
    EXPECT_TRUE(verdict.bOk);
    EXPECT_EQ(itemId, QByteArray("RgAAAAD+kl/Mx9Jb\"=="));
    EXPECT_EQ(changeKey, QByteArray("CQAAABYAAAD2"));

    itemId = "keep";
    verdict = OwaAnswers::Upload(ExchangeVersion::Exchange2007, 200, kHeaders, "o.sCK = \"x\";",
                                 itemId, changeKey);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_EQ(itemId, QByteArray("keep"));
    EXPECT_EQ(
        verdict.sLastErrorText.value_or(""),
        "An error has occurred attempting to upload the file" + QString("Headers:\n") + kHeaders);

    verdict =
        OwaAnswers::Upload(ExchangeVersion::Exchange2010, 500, kHeaders, "", itemId, changeKey);
    EXPECT_TRUE(verdict.sLastErrorText.value_or("").startsWith(
        "An error has occurred attempting to upload the file.\n\nStatus Code: 500\n\n"));
}

TEST_F(Answers, OwaDeleteAndSendAnswers) {
    const QByteArray errorPage = LoadPage("owa-errorpage.html");
    SAnswerVerdict verdict =
        OwaAnswers::Delete(ExchangeVersion::Exchange2010, 200, kHeaders, "<html>ok</html>");
    EXPECT_TRUE(verdict.bOk);
    EXPECT_TRUE(verdict.sErrorText.startsWith("Successfully delete new mail.\n\nStatus Code: 200"));
    verdict = OwaAnswers::Delete(ExchangeVersion::Exchange2010, 200, kHeaders, errorPage);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_TRUE(verdict.sErrorText.startsWith(
        "An error has occurred attempting to delete cancelled message: The item couldn't"));

    verdict = OwaAnswers::Send(ExchangeVersion::Exchange2007, 200, kHeaders, "<html>sent</html>");
    EXPECT_TRUE(verdict.bOk);
    EXPECT_TRUE(verdict.sErrorText.isEmpty());
    verdict = OwaAnswers::Send(ExchangeVersion::Exchange2007, 200, kHeaders, errorPage);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_TRUE(verdict.sLastErrorText.value_or("").startsWith(
        "An error has occurred attempting to send a new message: The item couldn't"));
    EXPECT_TRUE(verdict.sLastErrorText.value_or("").endsWith("Headers:\n" + kHeaders));
    verdict = OwaAnswers::Send(ExchangeVersion::Exchange2010, 503, kHeaders, "");
    EXPECT_EQ(verdict.sLastErrorText.value_or(""),
              "An error has occurred attempting to send a new message.\n\nStatus Code: 503\n\n"
              "Headers:\n" +
                  kHeaders);
}

TEST_F(Answers, Exchange2003Answers) {
    Exchange2003Drafts::SDraftsFolderAnswer folder;
    SAnswerVerdict verdict = Exchange2003Answers::DraftsFolder(
        207, QString::fromUtf8(LoadPage("exchange2003-propfind-207.xml")), false, false, folder);
    EXPECT_TRUE(verdict.bOk);
    EXPECT_EQ(folder.sDraftsFolderUrl, QString("http://mail.example.com/exchange/anna/Drafts"));
    verdict = Exchange2003Answers::DraftsFolder(200, "", true, true, folder);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_EQ(verdict.sErrorText, QString("Error getting response"));

    const QString redirect =
        "HTTP/1.1 302 Moved\r\nLocation: http://h/exchange/anna/Drafts/Hi.EML\r\n\r\n";
    QString location;
    verdict = Exchange2003Answers::Save(302, redirect, location);
    EXPECT_TRUE(verdict.bOk);
    EXPECT_EQ(location, QString("http://h/exchange/anna/Drafts/Hi.EML"));
    EXPECT_EQ(
        verdict.sErrorText,
        "Successfully save a new mail.\n\nStatus Code: 302\n\nHeaders:\n" + redirect + "Body:\n");

    verdict = Exchange2003Answers::Save(302, "HTTP/1.1 302 Moved\r\n\r\n", location);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_EQ(verdict.sLastErrorText.value_or(""), QString("Data transfer error"));
    verdict = Exchange2003Answers::Save(200, kHeaders, location);
    EXPECT_FALSE(verdict.bOk);
    EXPECT_EQ(verdict.sLastErrorText.value_or(""),
              "An error has occurred attempting to save a new message.\n\nStatus Code: 200\n\n"
              "Headers:\n" +
                  kHeaders);

    EXPECT_TRUE(Exchange2003Answers::NewMailProbe(200, kHeaders).bOk);
    EXPECT_FALSE(Exchange2003Answers::NewMailProbe(404, kHeaders).bOk);
    EXPECT_TRUE(Exchange2003Answers::Upload(200, kHeaders).bOk);
    EXPECT_FALSE(Exchange2003Answers::Delete(500, kHeaders).bOk);
    EXPECT_TRUE(Exchange2003Answers::Send(200, kHeaders).sErrorText.isEmpty());
    EXPECT_TRUE(Exchange2003Answers::CheckNames(200, "<span id=\"error\"></span>"));
    EXPECT_FALSE(Exchange2003Answers::CheckNames(500, "<span id=\"error\"></span>"));
}
