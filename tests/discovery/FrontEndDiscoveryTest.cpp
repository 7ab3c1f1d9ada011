// Every front end the simulator plays, found and signed in to with the credentials held:
// what discovery leaves in the server kind, what it logged, and what the simulator saw.
#include "SimulatorDiscovery.h"

namespace {

// The simulator listens here; a case whose mailbox host differs swaps it into the configured
// mailbox address before discovery runs.
const char* const kLoopback = "127.0.0.1";

// One front end the simulator plays, and what discovery must leave behind for it. Defaults
// describe a plain HTTP OWA 2003 case on a private computer, so each row sets only what differs.
struct FrontEndCase {
    const char* name;
    QStringList arguments;
    // When set, the test writes <security>1</security> into the settings before the simulator
    // starts.
    bool publicComputer = false;
    const char* mailboxHost = kLoopback;  // host of the configured and the found address
    const char* foundPath = nullptr;      // sMailboxUrl after discovery, after the origin
    int exchangeVersion = ExchangeVersion::Exchange2003;
    // Expected value of kind.bIsE2007or2010 after discovery.
    bool e2007or2010 = false;
    // Expected value of kind.bRetryAfterIsa; set exactly for the rows that pass "--isa".
    bool behindIsa = false;
    const char* signInStep = nullptr;  // the simulator's name of the credentials post, if any
    const char* logLine = nullptr;     // what discovery wrote about the front end, if anything
    bool https = false;                // the simulator serves HTTPS; its certificate is accepted
};

// gtest prints a parameter through PrintTo. Printing only the name keeps failure output to the
// row's label instead of its raw bytes.
void PrintTo(const FrontEndCase& c, std::ostream* os) { *os << c.name; }

const char* const kOwa2003Form = "OWA 2003 Form Based Authentication.";
const char* const kOwaForm = "OWA 2007/2010/2014 Form Based Authentication.";
const char* const kIsa2004Form = "ISA 2004 Form Based Authentication.";
const char* const kIsa2006Form = "ISA 2006 Form Based Authentication.";
const char* const kOffice365Opened = "DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE";
// This line stops before the address, so contains() matches whatever base URL discovery logged
// after it.
const char* const kWaymarkFound = "KP Waymark 2007/2010 base page found. OWA base url is ";

std::vector<FrontEndCase> FrontEnds() {
    // clang-format off
    return {
        {.name = "Owa2003Form", .arguments = {"--frontend", "owa2003"}, .foundPath = "/exchange/alice/", .exchangeVersion = ExchangeVersion::Exchange2003, .signInStep = "signin", .logLine = kOwa2003Form},
        {.name = "Owa2003FormPublic", .arguments = {"--frontend", "owa2003"}, .publicComputer = true, .foundPath = "/exchange/alice/", .exchangeVersion = ExchangeVersion::Exchange2003, .signInStep = "signin", .logLine = kOwa2003Form},
        {.name = "Owa2003Basic", .arguments = {"--frontend", "owa2003-basic"}, .foundPath = "/exchange/alice/", .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "Owa2007_81", .arguments = {"--frontend", "owa2007-8.1"}, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2007, .e2007or2010 = true, .signInStep = "signin", .logLine = kOwaForm},
        {.name = "Owa2007_83Public", .arguments = {"--frontend", "owa2007-8.3"}, .publicComputer = true, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2007, .e2007or2010 = true, .signInStep = "signin", .logLine = kOwaForm},
        {.name = "Owa2010", .arguments = {"--frontend", "owa2010"}, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .signInStep = "signin", .logLine = kOwaForm},
        {.name = "Owa2010Public", .arguments = {"--frontend", "owa2010"}, .publicComputer = true, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .signInStep = "signin", .logLine = kOwaForm},
        {.name = "Isa2004Owa2003", .arguments = {"--frontend", "owa2003", "--isa", "2004"}, .foundPath = "/exchange/alice/", .exchangeVersion = ExchangeVersion::Exchange2003, .behindIsa = true, .signInStep = "isa-signin", .logLine = kIsa2004Form},
        {.name = "Isa2006Owa2003", .arguments = {"--frontend", "owa2003", "--isa", "2006"}, .foundPath = "/exchange/alice/", .exchangeVersion = ExchangeVersion::Exchange2003, .behindIsa = true, .signInStep = "isa-signin", .logLine = kIsa2006Form},
        {.name = "Isa2004Owa2010", .arguments = {"--frontend", "owa2010", "--isa", "2004"}, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .behindIsa = true, .signInStep = "isa-signin", .logLine = kIsa2004Form},
        {.name = "Isa2006Owa2010Public", .arguments = {"--frontend", "owa2010", "--isa", "2006"}, .publicComputer = true, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .behindIsa = true, .signInStep = "isa-signin", .logLine = kIsa2006Form},
        {.name = "Office365", .arguments = {"--frontend", "o365"}, .mailboxHost = "localhost", .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .signInStep = "signin", .logLine = kOffice365Opened},
        {.name = "Waymark", .arguments = {"--frontend", "waymark"}, .foundPath = "/owa/?twwmsubfr=1", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .signInStep = "signin", .logLine = kWaymarkFound},
        {.name = "Owa2003FormHttps", .arguments = {"--frontend", "owa2003"}, .foundPath = "/exchange/alice/", .exchangeVersion = ExchangeVersion::Exchange2003, .signInStep = "signin", .logLine = kOwa2003Form, .https = true},
        {.name = "Isa2006Owa2010Https", .arguments = {"--frontend", "owa2010", "--isa", "2006"}, .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .behindIsa = true, .signInStep = "isa-signin", .logLine = kIsa2006Form, .https = true},
        {.name = "Office365Https", .arguments = {"--frontend", "o365"}, .mailboxHost = "localhost", .foundPath = "/owa/", .exchangeVersion = ExchangeVersion::Exchange2010, .e2007or2010 = true, .signInStep = "signin", .logLine = kOffice365Opened, .https = true},
    };
    // clang-format on
}

// Joins the simulator fixture (sandbox, ui, sim, kind and the recorded logs) with a FrontEndCase
// parameter.
class FrontEndDiscoveryTest : public SimulatorDiscoveryTest,
                              public ::testing::WithParamInterface<FrontEndCase> {};

TEST_P(FrontEndDiscoveryTest, FindsTheFrontEndAndSignsInWithTheHeldCredentials) {
    const FrontEndCase& c = GetParam();
    // The setting is written first, before the simulator and discovery run.
    if (c.publicComputer) sandbox.WriteSettings("<security>1</security>");
    // HTTPS rows add "--https". A failed start ends the test, since nothing after it can be
    // checked.
    ASSERT_TRUE(StartSimulator(c.https ? c.arguments + QStringList{"--https"} : c.arguments));
    // HTTPS brings a question about the simulator's certificate; this queued answer accepts it,
    // and the question check below lets only certificate questions through.
    if (c.https) ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
    const QString origin = QStringLiteral("%1://%2:%3")
                               .arg(c.https ? "https" : "http", c.mailboxHost)
                               .arg(sim->port());
    kind.sMailboxUrl.replace(QLatin1String(kLoopback), QLatin1String(c.mailboxHost));
    // Kept because discovery rewrites kind.sMailboxUrl, and the log must still name the address it
    // started from.
    const QString configured = kind.sMailboxUrl;

    EXPECT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

    EXPECT_EQ(kind.sMailboxUrl, origin + c.foundPath);
    EXPECT_EQ(kind.nExchangeVersion, c.exchangeVersion);
    EXPECT_EQ(kind.bIsE2007or2010, c.e2007or2010);
    EXPECT_EQ(kind.bRetryAfterIsa, c.behindIsa);
    EXPECT_EQ(lastStatus, 200u);
    EXPECT_EQ(resultCode, DiscoveryCode::Failed) << "the mail build settles the result code";
    // Any question other than a certificate one fails the row.
    for (const auto& question : ui.Questions())
        EXPECT_EQ(question.kind, CScriptedUserInterface::Kind::Certificate)
            << "credentials that work are never asked for";
    ASSERT_FALSE(progress.empty());
    // Only the first and last progress values are pinned; the steps between them are not checked.
    EXPECT_EQ(progress.front(), 20);
    EXPECT_EQ(progress.back(), 22);

    // The simulator took every request as a browser's: nothing refused, one credentials
    // post, answered with the session.
    // Basic authentication starts with the server's challenge to a request without
    // credentials, and HTTPS with a handshake the unknown certificate ends; the simulator
    // records both as refused.
    QStringList expected;
    // Only the Basic row, without a sign-in step, allows the refused first request.
    if (!c.signInStep) expected << QStringLiteral("not signed in");
    if (c.https)
        expected << QStringLiteral("TLS handshake failed (certificate refused or not TLS)");
    EXPECT_EQ(Rejections(expected), std::vector<QString>{});
    if (c.signInStep) {
        // Exactly one credentials post is allowed, so a repeated sign-in fails the row.
        const auto posts = RequestsOfStep(c.signInStep);
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0]["method"].toString(), "POST");
        // ISA accepts its form only from the sign-in page it showed.
        if (c.behindIsa) {
            EXPECT_TRUE(posts[0]["headers"].toObject()["Referer"].toString().startsWith(
                origin.left(origin.lastIndexOf(':')) + "/CookieAuth.dll?GetLogon?"));
        }
    }
    const QString log = LogText();
    // The address discovery started from, saved before discovery overwrote it.
    EXPECT_TRUE(log.contains(QLatin1String("URL is ") + configured));
    // Rows without a log line, such as Owa2003Basic, skip this check.
    if (c.logLine) {
        EXPECT_TRUE(log.contains(QLatin1String(c.logLine))) << log.toStdString();
    }
    EXPECT_TRUE(log.contains("End RetrieveUrl"));
    EXPECT_FALSE(log.contains(kSimPassword)) << "the password never reaches the log";
}

// Test names come from the name field, so each row keeps a stable name such as
// FrontEnds/FrontEndDiscoveryTest.Waymark/0.
INSTANTIATE_TEST_SUITE_P(FrontEnds, FrontEndDiscoveryTest, ::testing::ValuesIn(FrontEnds()),
                         [](const auto& info) { return std::string(info.param.name); });

// The Office 365 sign-in ends on the mailbox host: the client's connection goes there,
// and the session cookies belong to it, not to the sign-in host.
TEST_F(SimulatorDiscoveryTest, Office365ReconnectsToTheMailboxHost) {
    ASSERT_TRUE(StartSimulator({"--frontend", "o365"}));
    kind.sMailboxUrl.replace(QLatin1String(kLoopback), QLatin1String("localhost"));
    // Discover() must succeed here; the host checks after it mean nothing otherwise.
    ASSERT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

    // The client's connection ends on "localhost", the mailbox host written into the configured
    // address.
    EXPECT_EQ(http.serverName(), "localhost");
    const auto credentials = RequestsOfStep("signin");
    ASSERT_EQ(credentials.size(), 1u);
    // The port is read back from the address discovery found; both hosts share the simulator's
    // port.
    const QString port = QStringLiteral(":%1").arg(QUrl(kind.sMailboxUrl).port());
    // The credentials post goes to the sign-in host, the loopback address.
    EXPECT_EQ(credentials[0]["headers"].toObject()["Host"].toString(), kLoopback + port);
    const auto token = RequestsOfStep("signin-token");
    ASSERT_EQ(token.size(), 1u);
    // The token step goes to the mailbox host and is answered with a redirect (302).
    EXPECT_EQ(token[0]["headers"].toObject()["Host"].toString(), "localhost" + port);
    EXPECT_EQ(token[0]["status"].toInt(), 302);
}

}  // namespace
