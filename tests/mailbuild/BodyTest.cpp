// The draft's body as the server stores it: compose font, signature, plain-text and HTML
// forms, with and without the application's text.
#include "MailBuildFixture.h"

namespace {

struct BodyCase {
    const char* name;
    QStringList arguments;
    bool useOwaFont;
    bool insertSignature;
    bool insertFileName;
    const char* bodyFormat;  // as the simulator stores it
    QStringList present;     // texts the stored body must hold
    QStringList absent;      // texts it must not hold
    bool clientCacheAsked;   // OWA 2010 asked for the signature separately
};

std::ostream& operator<<(std::ostream& os, const BodyCase& c) { return os << c.name; }

class DraftBody : public MailBuildTest, public ::testing::WithParamInterface<BodyCase> {
protected:
    // The mailbox's compose font and signatures, for the simulator's --config.
    QString WriteAccountSettings() {
        const QString path = files.filePath("account.json");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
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
    arguments[arguments.indexOf("--config") + 1] = WriteAccountSettings();
    StartSimulator(arguments);
    build.sTo = QStringLiteral("bob@example.com");
    build.sSubject = QStringLiteral("Body");
    build.sBody = QString::fromUtf8("Hello & <b>welcome</b>\nZoë");
    build.bUseOwaFont = c.useOwaFont;
    build.bInsertSignature = c.insertSignature;
    build.bInsertFileName = c.insertFileName;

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
    EXPECT_EQ(Steps().contains("clientcache"), c.clientCacheAsked);
    EXPECT_EQ(Rejections(), QStringList());
}

// The signature as the mailbox keeps it is wrapped in a <div>; OWA 2010's client cache
// hands it over with that wrapper's opening tag already cut away.
const QString kSignature = QString::fromUtf8("<b>Alice</b> – Team Zoë");
const QString kWrapped = "<div>" + kSignature + "</div>";
const QString kText = QString::fromUtf8("Hello & <b>welcome</b><br>Zoë");

INSTANTIATE_TEST_SUITE_P(
    Settings, DraftBody,
    ::testing::Values(
        BodyCase{"Owa2003FontAndSignature",
                 {"--frontend", "owa2003", "--config", ""},
                 true,
                 true,
                 true,
                 "html",
                 {"<STRONG><EM><FONT face=\"Verdana\" color=#112233 size=\"3\">" + kText +
                  "<BR /><BR /><BR /><BR />" + kWrapped + "</FONT></EM></STRONG>"},
                 {},
                 false},
        BodyCase{"Owa2003WithoutTextOrFont",
                 {"--frontend", "owa2003", "--config", ""},
                 false,
                 true,
                 false,
                 "html",
                 {"<BODY>&nbsp;<BR /><BR /><BR /><BR />" + kWrapped + "</BODY>"},
                 {"Hello", "FONT"},
                 false},
        BodyCase{"Owa2010HtmlSignatureFromClientCache",
                 {"--frontend", "owa2010", "--config", ""},
                 true,
                 true,
                 true,
                 "html",
                 {"font-family:Verdana", kText + "<BR /><BR /><BR /><BR />" + kSignature},
                 {},
                 true},
        BodyCase{"Owa2010SignatureOff",
                 {"--frontend", "owa2010", "--config", ""},
                 false,
                 false,
                 true,
                 "html",
                 {"<BODY ocsi=\"1\">" + kText + "</BODY>"},
                 {"Alice", "font-family"},
                 true},
        BodyCase{"Owa2010SignatureInThePage",
                 {"--frontend", "owa2010", "--config", "", "--auto-signature"},
                 false,
                 true,
                 false,
                 "html",
                 {"<BODY ocsi=\"1\"><BR /><BR /><BR /><BR />" + kWrapped + "</BODY>"},
                 {"Hello"},
                 false},
        BodyCase{"Owa2007ScriptSignature",
                 {"--frontend", "owa2007-8.3", "--config", ""},
                 false,
                 true,
                 true,
                 "html",
                 {kText + "<BR /><BR /><BR /><BR />" + kWrapped},
                 {},
                 false},
        BodyCase{"Owa2010PlainText",
                 {"--frontend", "owa2010", "--config", "", "--plain-text"},
                 false,
                 true,
                 true,
                 "text",
                 {QString::fromUtf8("Hello & <b>welcome</b>\nZoë\n\n\n\nAlice – Team Zoë")},
                 {"<br>"},
                 true},
        BodyCase{"Owa2007PlainTextWithoutTextOrSignature",
                 {"--frontend", "owa2007-8.1", "--config", "", "--plain-text"},
                 false,
                 false,
                 false,
                 "text",
                 {" "},
                 {"Hello", "Alice"},
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
