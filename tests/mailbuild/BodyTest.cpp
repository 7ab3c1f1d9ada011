// The draft's body as the server stores it: compose font, signature, plain-text and HTML
// forms, with and without the application's text.
#include "MailBuildFixture.h"

namespace {

// One row of the table below: simulator arguments, the three build switches, the expected stored
// bodyFormat ("html" or "text"), the substrings the stored body must and must not contain, and
// whether the simulator should log a "clientcache" step.
struct BodyCase {
    const char* name;
    // Must contain "--config" followed by an empty slot; the test writes the settings file's path
    // into the element after it.
    QStringList arguments;
    bool useOwaFont;
    bool insertSignature;
    bool insertFileName;
    const char* bodyFormat;  // as the simulator stores it
    QStringList present;     // texts the stored body must hold
    // Checked by plain substring search, so "FONT" in this list rules out a font tag anywhere in
    // the body.
    QStringList absent;      // texts it must not hold
    bool clientCacheAsked;   // OWA 2010 asked for the signature separately
};

// Lets gtest print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const BodyCase& c) { return os << c.name; }

// Fixture that pairs the mailbox test base with one BodyCase row; the simulator, build and files
// members it uses come from MailBuildTest.
class DraftBody : public MailBuildTest, public ::testing::WithParamInterface<BodyCase> {
protected:
    // The mailbox's compose font and signatures, for the simulator's --config.
    QString WriteAccountSettings() {
        // Each call rewrites the same account.json in the fixture's files directory.
        const QString path = files.filePath("account.json");
        QFile file(path);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; if the open fails, the failure is recorded and the path is still returned.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Both signature forms carry an en dash and "ë", so a wrong encoding anywhere between the
        // settings and the stored body breaks the expected substrings.
        file.write(QString::fromUtf8(R"({"signatureHtml": "<div><b>Alice</b> – Team Zoë</div>",
            "signatureText": "Alice – Team Zoë",
            "font": {"name": "Verdana", "size": "3", "color": "#112233", "flags": 3}})")
                       .toUtf8());
        return path;
    }
};

TEST_P(DraftBody, IsComposedFromTheUsersOwaSettings) {
    const BodyCase& c = GetParam();
    QStringList arguments = c.arguments;
    // Fills the placeholder after "--config" with the freshly written file, so every case reads
    // the same account settings.
    arguments[arguments.indexOf("--config") + 1] = WriteAccountSettings();
    StartSimulator(arguments);
    build.sTo = QStringLiteral("bob@example.com");
    build.sSubject = QStringLiteral("Body");
    // The newline, the markup and the non-ASCII letter show up in the HTML cases as kText, with
    // the newline turned into "<br>" and the tags left as they are; the plain-text case keeps the
    // "\n".
    build.sBody = QString::fromUtf8("Hello & <b>welcome</b>\nZoë");
    build.bUseOwaFont = c.useOwaFont;
    build.bInsertSignature = c.insertSignature;
    build.bInsertFileName = c.insertFileName;

    // A return value of 1 means the draft was made; otherwise the build's error text is printed.
    ASSERT_EQ(build.CreateMailWithAttachment(), 1) << build.sErrorText.toStdString();
    const QJsonArray drafts = Drafts();
    ASSERT_EQ(drafts.size(), 1);
    const QString body = drafts[0].toObject()["body"].toString();
    EXPECT_EQ(drafts[0].toObject()["bodyFormat"].toString(), c.bodyFormat);
    for (const QString& text : c.present)
        EXPECT_TRUE(body.contains(text))
            << "missing " << text.toStdString() << " in " << body.toStdString();
    for (const QString& text : c.absent)
        EXPECT_FALSE(body.contains(text))
            << "unexpected " << text.toStdString() << " in " << body.toStdString();
    // For example, Owa2010SignatureInThePage passes "--auto-signature" and expects no clientcache
    // step, while the other Owa2010 cases expect one.
    EXPECT_EQ(Steps().contains("clientcache"), c.clientCacheAsked);
    // An empty list means the simulator rejected none of the build's requests.
    EXPECT_EQ(Rejections(), QStringList());
}

// The signature as the mailbox keeps it is wrapped in a <div>; OWA 2010's client cache
// hands it over with that wrapper's opening tag already cut away.
const QString kSignature = QString::fromUtf8("<b>Alice</b> – Team Zoë");
// The 2010 client-cache case expects only kSignature after the four line breaks, while the other
// signature cases expect this wrapped form.
const QString kWrapped = "<div>" + kSignature + "</div>";
// The body as it appears in HTML drafts: the "\n" of sBody becomes "<br>".
const QString kText = QString::fromUtf8("Hello & <b>welcome</b><br>Zoë");

// The name generator gives readable test names such as
// Settings/DraftBody.IsComposedFromTheUsersOwaSettings/Owa2010PlainText. For example,
// Owa2003WithoutTextOrFont expects "&nbsp;" where the text would be, and the last case expects the
// stored text body to hold at least a single space.
INSTANTIATE_TEST_SUITE_P(
    Settings, DraftBody,
    ::testing::Values(
        // clang-format off
        BodyCase{.name = "Owa2003FontAndSignature", .arguments = {"--frontend", "owa2003", "--config", ""}, .useOwaFont = true, .insertSignature = true, .insertFileName = true, .bodyFormat = "html", .present = {"<STRONG><EM><FONT face=\"Verdana\" color=#112233 size=\"3\">" + kText + "<BR /><BR /><BR /><BR />" + kWrapped + "</FONT></EM></STRONG>"}, .absent = {}, .clientCacheAsked = false},
        BodyCase{.name = "Owa2003WithoutTextOrFont", .arguments = {"--frontend", "owa2003", "--config", ""}, .useOwaFont = false, .insertSignature = true, .insertFileName = false, .bodyFormat = "html", .present = {"<BODY>&nbsp;<BR /><BR /><BR /><BR />" + kWrapped + "</BODY>"}, .absent = {"Hello", "FONT"}, .clientCacheAsked = false},
        BodyCase{.name = "Owa2010HtmlSignatureFromClientCache", .arguments = {"--frontend", "owa2010", "--config", ""}, .useOwaFont = true, .insertSignature = true, .insertFileName = true, .bodyFormat = "html", .present = {"font-family:Verdana", kText + "<BR /><BR /><BR /><BR />" + kSignature}, .absent = {}, .clientCacheAsked = true},
        BodyCase{.name = "Owa2010SignatureOff", .arguments = {"--frontend", "owa2010", "--config", ""}, .useOwaFont = false, .insertSignature = false, .insertFileName = true, .bodyFormat = "html", .present = {"<BODY ocsi=\"1\">" + kText + "</BODY>"}, .absent = {"Alice", "font-family"}, .clientCacheAsked = true},
        BodyCase{.name = "Owa2010SignatureInThePage", .arguments = {"--frontend", "owa2010", "--config", "", "--auto-signature"}, .useOwaFont = false, .insertSignature = true, .insertFileName = false, .bodyFormat = "html", .present = {"<BODY ocsi=\"1\"><BR /><BR /><BR /><BR />" + kWrapped + "</BODY>"}, .absent = {"Hello"}, .clientCacheAsked = false},
        BodyCase{.name = "Owa2007ScriptSignature", .arguments = {"--frontend", "owa2007-8.3", "--config", ""}, .useOwaFont = false, .insertSignature = true, .insertFileName = true, .bodyFormat = "html", .present = {kText + "<BR /><BR /><BR /><BR />" + kWrapped}, .absent = {}, .clientCacheAsked = false},
        BodyCase{.name = "Owa2010PlainText", .arguments = {"--frontend", "owa2010", "--config", "", "--plain-text"}, .useOwaFont = false, .insertSignature = true, .insertFileName = true, .bodyFormat = "text", .present = {QString::fromUtf8("Hello & <b>welcome</b>\nZoë\n\n\n\nAlice – Team Zoë")}, .absent = {"<br>"}, .clientCacheAsked = true},
        BodyCase{.name = "Owa2007PlainTextWithoutTextOrSignature", .arguments = {"--frontend", "owa2007-8.1", "--config", "", "--plain-text"}, .useOwaFont = false, .insertSignature = false, .insertFileName = false, .bodyFormat = "text", .present = {" "}, .absent = {"Hello", "Alice"}, .clientCacheAsked = false}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
