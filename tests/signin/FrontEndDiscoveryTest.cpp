// Every front end the simulator plays, found and signed in to with the credentials held:
// what discovery leaves in the server kind, what it logged, and what the simulator saw.
#include "SimulatorDiscovery.h"

namespace {

// Fields are positional: FrontEnds() fills them in this order, so a field inserted here shifts
// every row; https is last and defaulted so only the HTTPS rows set it.
struct FrontEndCase {
    const char* name;
    QStringList arguments;
    // When set, the test writes <security>1</security> to the settings before the simulator
    // starts.
    bool publicComputer;
    const char* mailboxHost;  // host of the configured and the found address
    const char* foundPath;    // sMailboxUrl after discovery, after the origin
    int exchangeVersion;
    bool e2007or2010;
    // Expected value of kind.bRetryAfterIsa; it also switches on the Referer check for the
    // credentials post.
    bool behindIsa;
    const char* signInStep;  // the simulator's name of the credentials post, if any
    const char* logLine;     // what discovery wrote about the front end, if anything
    bool https = false;      // the simulator serves HTTPS; its certificate is accepted
};

// gtest prints a parameter by its name only, so a failure shows Owa2010Public rather than the
// struct's bytes.
void PrintTo(const FrontEndCase& c, std::ostream* os) { *os << c.name; }

// Log lines matched as substrings of the discovery log; several rows share each one.
const char* const kOwa2003Form = "OWA 2003 Form Based Authentication.";
const char* const kOwaForm = "OWA 2007/2010/2014 Form Based Authentication.";
const char* const kIsa2004Form = "ISA 2004 Form Based Authentication.";
const char* const kIsa2006Form = "ISA 2006 Form Based Authentication.";
// The host of the configured address; replacing it with itself leaves the address as it was.
const char* const kLoopback = "127.0.0.1";

// Each HTTPS row repeats the values of a plain-HTTP row with https set, so the same front end is
// checked again through a certificate question.
std::vector<FrontEndCase> FrontEnds() {
    return {
        {"Owa2003Form",
         {"--frontend", "owa2003"},
         false,
         kLoopback,
         "/exchange/alice/",
         ExchangeVersion::Exchange2003,
         false,
         false,
         "signin",
         kOwa2003Form},
        {"Owa2003FormPublic",
         {"--frontend", "owa2003"},
         true,
         kLoopback,
         "/exchange/alice/",
         ExchangeVersion::Exchange2003,
         false,
         false,
         "signin",
         kOwa2003Form},
        {"Owa2003Basic",
         {"--frontend", "owa2003-basic"},
         false,
         kLoopback,
         "/exchange/alice/",
         ExchangeVersion::Exchange2003,
         false,
         false,
         nullptr,
         nullptr},
        {"Owa2007_81",
         {"--frontend", "owa2007-8.1"},
         false,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2007,
         true,
         false,
         "signin",
         kOwaForm},
        {"Owa2007_83Public",
         {"--frontend", "owa2007-8.3"},
         true,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2007,
         true,
         false,
         "signin",
         kOwaForm},
        {"Owa2010",
         {"--frontend", "owa2010"},
         false,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         false,
         "signin",
         kOwaForm},
        {"Owa2010Public",
         {"--frontend", "owa2010"},
         true,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         false,
         "signin",
         kOwaForm},
        {"Isa2004Owa2003",
         {"--frontend", "owa2003", "--isa", "2004"},
         false,
         kLoopback,
         "/exchange/alice/",
         ExchangeVersion::Exchange2003,
         false,
         true,
         "isa-signin",
         kIsa2004Form},
        {"Isa2006Owa2003",
         {"--frontend", "owa2003", "--isa", "2006"},
         false,
         kLoopback,
         "/exchange/alice/",
         ExchangeVersion::Exchange2003,
         false,
         true,
         "isa-signin",
         kIsa2006Form},
        {"Isa2004Owa2010",
         {"--frontend", "owa2010", "--isa", "2004"},
         false,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         true,
         "isa-signin",
         kIsa2004Form},
        {"Isa2006Owa2010Public",
         {"--frontend", "owa2010", "--isa", "2006"},
         true,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         true,
         "isa-signin",
         kIsa2006Form},
        {"Office365",
         {"--frontend", "o365"},
         false,
         "localhost",
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         false,
         "signin",
         "DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE"},
        {"Waymark",
         {"--frontend", "waymark"},
         false,
         kLoopback,
         "/owa/?twwmsubfr=1",
         ExchangeVersion::Exchange2010,
         true,
         false,
         "signin",
         "KP Waymark 2007/2010 base page found. OWA base url is "},
        {"Owa2003FormHttps",
         {"--frontend", "owa2003"},
         false,
         kLoopback,
         "/exchange/alice/",
         ExchangeVersion::Exchange2003,
         false,
         false,
         "signin",
         kOwa2003Form,
         true},
        {"Isa2006Owa2010Https",
         {"--frontend", "owa2010", "--isa", "2006"},
         false,
         kLoopback,
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         true,
         "isa-signin",
         kIsa2006Form,
         true},
        {"Office365Https",
         {"--frontend", "o365"},
         false,
         "localhost",
         "/owa/",
         ExchangeVersion::Exchange2010,
         true,
         false,
         "signin",
         "DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE",
         true},
    };
}

class FrontEndDiscoveryTest : public SimulatorDiscoveryTest,
                              public ::testing::WithParamInterface<FrontEndCase> {};

TEST_P(FrontEndDiscoveryTest, FindsTheFrontEndAndSignsInWithTheHeldCredentials) {
    const FrontEndCase& c = GetParam();
    if (c.publicComputer) sandbox.WriteSettings("<security>1</security>");
    // HTTPS rows pass the same arguments plus --https, so only the transport changes.
    ASSERT_TRUE(StartSimulator(c.https ? c.arguments + QStringList{"--https"} : c.arguments));
    // Discovery meets an unknown certificate; the queued answer accepts it for this run, and it is
    // the only kind of question the loop below lets through.
    if (c.https) ui.QueueCertificateDecision(CertificateDecision::AcceptForThisRun);
    const QString origin = QStringLiteral("%1://%2:%3")
                               .arg(c.https ? "https" : "http", c.mailboxHost)
                               .arg(sim->port());
    // Only the Office 365 rows change anything here, moving the configured address to localhost.
    kind.sMailboxUrl.replace(QLatin1String(kLoopback), QLatin1String(c.mailboxHost));
    // Copied before Discover() rewrites sMailboxUrl, for the "URL is" check on the log.
    const QString configured = kind.sMailboxUrl;

    EXPECT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

    // The found address is origin plus the row's path, e.g. origin + /owa/ for Owa2010; the
    // Waymark row keeps its query ?twwmsubfr=1.
    EXPECT_EQ(kind.sMailboxUrl, origin + c.foundPath);
    EXPECT_EQ(kind.nExchangeVersion, c.exchangeVersion);
    EXPECT_EQ(kind.bIsE2007or2010, c.e2007or2010);
    EXPECT_EQ(kind.bRetryAfterIsa, c.behindIsa);
    EXPECT_EQ(lastStatus, 200u);
    EXPECT_EQ(resultCode, DiscoveryCode::Failed) << "the mail build settles the result code";
    // An empty question list passes too; any credentials question fails the row.
    for (const auto& question : ui.Questions())
        EXPECT_EQ(question.kind, CScriptedUserInterface::Kind::Certificate)
            << "credentials that work are never asked for";
    // Asserted first because front() and back() on an empty vector are undefined; every row must
    // report 20 first and 22 last.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 20);
    EXPECT_EQ(progress.back(), 22);

    // The simulator took every request as a browser's: nothing refused, one credentials
    // post, answered with the session.
    // Basic authentication starts with the server's challenge to a request without
    // credentials, and HTTPS with a handshake the unknown certificate ends; the simulator
    // records both as refused.
    QStringList expected;
    // Rejections(expected) must return nothing: the only refusals allowed are the Basic row's
    // unauthenticated first request, which has no sign-in step, and the handshake that each HTTPS
    // row's certificate question ends.
    if (!c.signInStep) expected << QStringLiteral("not signed in");
    if (c.https)
        expected << QStringLiteral("TLS handshake failed (certificate refused or not TLS)");
    EXPECT_EQ(Rejections(expected), std::vector<QString>{});
    if (c.signInStep) {
        // Exactly one POST under the row's step name; a second post would mean discovery signed in
        // again.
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
    // Discovery logs the configured address, so the copy taken before Discover() is what is
    // searched for.
    EXPECT_TRUE(log.contains(QLatin1String("URL is ") + configured));
    if (c.logLine) {
        // The whole log is printed on failure to show what discovery wrote instead.
        EXPECT_TRUE(log.contains(QLatin1String(c.logLine))) << log.toStdString();
    }
    EXPECT_TRUE(log.contains("End RetrieveUrl"));
    EXPECT_FALSE(log.contains(kSimPassword)) << "the password never reaches the log";
}

// Test names come from the case names, which gtest accepts only as letters, digits and
// underscores; hence Owa2007_81 rather than a dotted name.
INSTANTIATE_TEST_SUITE_P(FrontEnds, FrontEndDiscoveryTest, ::testing::ValuesIn(FrontEnds()),
                         [](const auto& info) { return std::string(info.param.name); });

// The Office 365 sign-in ends on the mailbox host: the client's connection goes there,
// and the session cookies belong to it, not to the sign-in host.
TEST_F(SimulatorDiscoveryTest, Office365ReconnectsToTheMailboxHost) {
    ASSERT_TRUE(StartSimulator({"--frontend", "o365"}));
    kind.sMailboxUrl.replace(QLatin1String(kLoopback), QLatin1String("localhost"));
    ASSERT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

    EXPECT_EQ(http.serverName(), "localhost");
    const auto credentials = RequestsOfStep("signin");
    ASSERT_EQ(credentials.size(), 1u);
    EXPECT_EQ(credentials[0]["headers"].toObject()["Host"].toString(), kLoopback);
    // The token step is sent to localhost, the mailbox host, and is answered with a redirect
    // status.
    const auto token = RequestsOfStep("signin-token");
    ASSERT_EQ(token.size(), 1u);
    EXPECT_EQ(token[0]["headers"].toObject()["Host"].toString(), "localhost");
    EXPECT_EQ(token[0]["status"].toInt(), 302);
}

}  // namespace
