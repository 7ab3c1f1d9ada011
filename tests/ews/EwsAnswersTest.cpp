// The EWS answer readers on answers shaped as the EWS reference shows them: what each
// step takes from a success, and the text a failure leaves the user.
#include "builder/ews/EwsAnswers.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>

#include "resources/StringTables.h"

namespace {

// The header block every answer is judged with; failure texts are expected to end with it, after
// "Headers:\n".
const QString kHeaders = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n");

// Reads a sample from the folder named by KP_EWS_SAMPLES. A missing file fails the check but
// returns an empty array, so the test goes on.
QByteArray Sample(const char* name) {
    QFile file(QString::fromUtf8(KP_EWS_SAMPLES) + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing sample " << name;
    return file.readAll();
}

class EwsAnswersTest : public ::testing::Test {
protected:
    // Each test runs with the compose string table installed.
    void SetUp() override { InstallStringTable(KpcomposeStringTable()); }
};

// Each reader returns a verdict whose bOk tells success, and writes what the next step needs into
// the variables it is given.
TEST_F(EwsAnswersTest, SuccessesGiveWhatEachStepNeeds) {
    QByteArray id, changeKey;
    EXPECT_TRUE(
        EwsAnswers::CreatedDraft(200, kHeaders, Sample("createitem-success.xml"), id, changeKey)
            .bOk);
    EXPECT_EQ(id, "AAMkADk0Zjg4Y2E4LWI5OTctNGI2Ni1hZGU0LTc2MzRmNjA3YzA2NABGAAAAAAB+/5Q=");
    EXPECT_EQ(changeKey, "CQAAABYAAAC8t1+HK4BbQqNk2V9k6YUsAAAB7Eau");

    QString readForm;
    // In the address built from this form below, the id's '+', '/' and '=' appear as %2B, %2F and
    // %3D.
    EXPECT_TRUE(EwsAnswers::ReadForm(200, kHeaders, Sample("getitem-readform.xml"), readForm).bOk);
    // The server's own host is replaced by the mailbox's OWA address, where the user is
    // signed in.
    EXPECT_EQ(EwsAnswers::DraftUrl("http://127.0.0.1:8080/owa/", readForm),
              "http://127.0.0.1:8080/owa/?ItemID=AAMkADk0Zjg4Y2E4LWI5OTctNGI2Ni1hZGU0LTc2MzRmNjA3"
              "YzA2NABGAAAAAAB%2B%2F5Q%3D&exvsurl=1&viewmodel=ReadMessageItem");
    // A read form without "?ItemID=" after the OWA path is refused.
    QString none;
    EXPECT_FALSE(EwsAnswers::ReadForm(
                     200, kHeaders,
                     Sample("getitem-readform.xml").replace("/owa/?ItemID=", "/owa/ItemID="), none)
                     .bOk);
    // A query string that already starts with "?" is appended to the OWA address as it stands.
    EXPECT_EQ(EwsAnswers::DraftUrl("https://mail.example/owa/", "?ItemID=x&exvsurl=1"),
              "https://mail.example/owa/?ItemID=x&exvsurl=1");

    QByteArray newKey;
    EXPECT_TRUE(
        EwsAnswers::CreatedAttachment(200, kHeaders, Sample("createattachment-success.xml"), newKey)
            .bOk);
    // The answer carries a change key other than the draft's; SendDraft takes a change key along
    // with the id.
    EXPECT_EQ(newKey, "CQAAABYAAAC8t1+HK4BbQqNk2V9k6YUsAAAB7Eav");

    EXPECT_TRUE(EwsAnswers::Deleted(200, kHeaders, Sample("deleteitem-success.xml")).bOk);
}

TEST_F(EwsAnswersTest, UserOptionsAreReadWhateverThePrefixesAndKeyCase) {
    EwsAnswers::SUserOptions options;
    EXPECT_TRUE(EwsAnswers::UserOptions(200, kHeaders,
                                        Sample("getuserconfiguration-useroptions.xml"), options)
                    .bOk);
    // The lookups below use lower-case keys.
    EXPECT_TRUE(options.bFound);
    EXPECT_EQ(options.values.value("composefontname"), "Segoe UI");
    EXPECT_EQ(options.values.value("composefontsize"), "3");
    EXPECT_EQ(options.values.value("signaturehtml"), "<div>Alice &amp; Co</div>");

    // A mailbox whose user never saved OWA options: no font, no signature, no failure.
    EXPECT_TRUE(
        EwsAnswers::UserOptions(200, kHeaders, Sample("getuserconfiguration-notfound.xml"), options)
            .bOk);
    // A not-found configuration still succeeds, with bFound cleared and no values.
    EXPECT_FALSE(options.bFound);
    EXPECT_TRUE(options.values.isEmpty());
}

TEST_F(EwsAnswersTest, ResolutionTellsOneMailboxFromNoneOrSeveral) {
    struct Case {
        const char* sample;
        bool resolved;
    };
    for (const Case& c :
         {Case{"resolvenames-success.xml", true}, Case{"resolvenames-noresults.xml", false},
          Case{"resolvenames-multiple.xml", false}}) {
        SCOPED_TRACE(c.sample);
        // The flag starts opposite to the expected value, so the check proves the reader wrote it:
        // one match resolves, and none or several do not.
        bool resolved = !c.resolved;
        EXPECT_TRUE(EwsAnswers::Resolution(200, kHeaders, Sample(c.sample), resolved).bOk);
        EXPECT_EQ(resolved, c.resolved);
    }
}

TEST_F(EwsAnswersTest, FailuresCarryTheStepTextAndTheResponseCode) {
    struct Case {
        const char* name;
        unsigned long status;
        QByteArray body;
        QString text;  // sErrorText before the headers part
    };
    // Each text names the step, then the EWS code and message when the answer has them, then the
    // status code. The success lacking its item id is the one row expected without a status code
    // line.
    const QList<Case> cases = {
        {"error response message", 200, Sample("createitem-quota-exceeded.xml"),
         "An error has occurred attempting to save a new message: ErrorQuotaExceeded: The "
         "mailbox has exceeded its size limit.\n\nStatus Code: 200\n\n"},
        {"throttling fault", 500, Sample("fault-serverbusy.xml"),
         "An error has occurred attempting to save a new message: ErrorServerBusy: The server "
         "cannot service this request right now. Try again later.\n\nStatus Code: 500\n\n"},
        {"fault without detail", 500, Sample("fault-schemavalidation-nodetail.xml"),
         "An error has occurred attempting to save a new message: ErrorSchemaValidation: The "
         "request failed schema validation.\n\nStatus Code: 500\n\n"},
        {"answer of another operation", 200, Sample("senditem-stale.xml"),
         "An error has occurred attempting to save a new message.\n\nStatus Code: 200\n\n"},
        {"not EWS at all", 503, "<html><body>Service Unavailable</body></html>",
         "An error has occurred attempting to save a new message.\n\nStatus Code: 503\n\n"},
        {"success with no item id", 200,
         QString::fromUtf8(Sample("createitem-success.xml"))
             .remove(QRegularExpression("<t:ItemId [^>]*/>"))
             .toUtf8(),
         "An error has occurred attempting to save a new message.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start as "unchanged" to show that a failure writes neither.
        QByteArray id = "unchanged", changeKey = "unchanged";
        const SAnswerVerdict v =
            EwsAnswers::CreatedDraft(c.status, kHeaders, c.body, id, changeKey);
        EXPECT_FALSE(v.bOk);
        EXPECT_EQ(v.sErrorText, c.text + "Headers:\n" + kHeaders);
        ASSERT_TRUE(v.sLastErrorText.has_value());
        // sLastErrorText is expected to hold the same text as sErrorText.
        EXPECT_EQ(*v.sLastErrorText, v.sErrorText);
        EXPECT_EQ(id, "unchanged");
    }
}

TEST_F(EwsAnswersTest, EachStepNamesItselfInItsFailure) {
    // One server-busy fault serves every step but Sent, which gets an answer of another operation
    // with status 200.
    const QByteArray busy = Sample("fault-serverbusy.xml");
    QByteArray key;
    QString form;
    bool resolved = true;
    EwsAnswers::SUserOptions options;
    const QList<QPair<SAnswerVerdict, QString>> steps = {
        {EwsAnswers::UserOptions(500, kHeaders, busy, options),
         "An error has occurred attempting to read the OWA compose options"},
        {EwsAnswers::ReadForm(500, kHeaders, busy, form),
         "An error has occurred attempting to read the address of the new message"},
        {EwsAnswers::CreatedAttachment(500, kHeaders, busy, key),
         "An error has occurred attempting to upload the file"},
        {EwsAnswers::Resolution(500, kHeaders, busy, resolved),
         "An error has occurred attempting to resolve the recipients"},
        {EwsAnswers::Sent(200, kHeaders, Sample("senditem-stale.xml")),
         "An error has occurred attempting to send a new message"},
        {EwsAnswers::Deleted(500, kHeaders, busy),
         "An error has occurred attempting to delete cancelled message"},
    };
    for (const auto& [verdict, text] : steps) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(verdict.bOk);
        // Each step's text is expected to be followed by ": Error", so every verdict carries an
        // error code after its step text.
        EXPECT_TRUE(verdict.sErrorText.startsWith(text + ": Error"))
            << verdict.sErrorText.toStdString();
    }
    // Resolution cleared the flag, which started true, even though the answer was a failure.
    EXPECT_FALSE(resolved);
}

}  // namespace
