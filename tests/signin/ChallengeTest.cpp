// Credentials that do not work: the server's Basic challenge, a forms sign-in refused
// and the OWA password prompt, and a proxy that wants its own credentials.
#include "SimulatorDiscovery.h"

#include <optional>

#include "common/Settings.h"

namespace {

using Kind = CScriptedUserInterface::Kind;
const char* const kWrongPassword = "wrong user name or password";

// The server's Basic challenge: the first 401 only re-creates the session, so that the
// credentials held are offered; the next one asks through the server password prompt.
TEST_F(SimulatorDiscoveryTest, BasicChallengeAsksOnTheSecond401) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        userName.clear();
        password.clear();
        resultCode = DiscoveryCode::Failed;
        const std::size_t asked = ui.Questions().size();
        ASSERT_TRUE(StartSimulator({"--frontend", "owa2003-basic"}));
        ui.QueueHttpCredentials(ok, kSimUser, kSimPassword);

        const int code = Discover();

        ASSERT_EQ(ui.Questions().size(), asked + 1);
        const auto question = ui.Questions().back();
        const HttpCredentialsPrompt& prompt = question.http;
        EXPECT_EQ(question.kind, Kind::HttpCredentials);
        EXPECT_FALSE(prompt.proxy);
        EXPECT_EQ(prompt.host, QStringLiteral("127.0.0.1:%1").arg(sim->port()));
        const auto gets = RequestsOfStep("startpage");
        ASSERT_GE(gets.size(), 2u);
        EXPECT_EQ(gets[0]["status"].toInt(), 401);
        EXPECT_EQ(gets[1]["status"].toInt(), 401);
        if (ok) {
            EXPECT_EQ(code, DiscoveryCode::Done) << errorText.toStdString();
            EXPECT_EQ(kind.sMailboxUrl, sim->origin() + "/exchange/alice/");
            EXPECT_EQ(gets.back()["status"].toInt(), 200);
        } else {
            EXPECT_EQ(code, DiscoveryCode::Cancelled);
            EXPECT_EQ(resultCode, DiscoveryCode::Cancelled);
            EXPECT_EQ(gets.size(), 2u) << "nothing is sent after the prompt was dismissed";
        }
        EXPECT_TRUE(LogText().contains("[IncorrectPassword] Show browser password prompt"));
    }
}

struct RefusedCase {
    const char* name;
    QStringList arguments;
    const char* mailboxHost;
    const char* refusedStep;  // where the simulator records the refused credentials
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedPasswordTest : public SimulatorDiscoveryTest,
                            public ::testing::WithParamInterface<RefusedCase> {
protected:
    // The address the prompt names: the mailbox address, or the Office 365 page's target.
    QString PromptAddress(const QString& configured) const {
        return std::string(GetParam().name) == "Office365"
                   ? QStringLiteral("http://127.0.0.1:%1/ppsecure/post.srf").arg(sim->port())
                   : configured;
    }
};

// The stored password is refused: the post is made once with it, then the OWA password
// prompt asks, showing the user name held. OK posts what was typed; Cancel gives 1.
TEST_P(RefusedPasswordTest, PromptsAfterTheHeldPasswordIsRefused) {
    const RefusedCase& c = GetParam();
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        userName = kSimUser;
        password = "stale";
        resultCode = DiscoveryCode::Failed;
        const std::size_t asked = ui.Questions().size();
        ASSERT_TRUE(StartSimulator(c.arguments));
        kind.sMailboxUrl.replace(QLatin1String("127.0.0.1"), QLatin1String(c.mailboxHost));
        const QString configured = kind.sMailboxUrl;
        ui.QueueFormCredentials(ok, kSimUser, kSimPassword);

        const int code = Discover();

        ASSERT_EQ(ui.Questions().size(), asked + 1);
        const auto question = ui.Questions().back();
        EXPECT_EQ(question.kind, Kind::FormCredentials);
        EXPECT_TRUE(question.form.address.startsWith(PromptAddress(configured)))
            << question.form.address.toStdString();
        EXPECT_EQ(question.form.userName, kSimUser);
        EXPECT_TRUE(question.form.savingAllowed);
        const auto refused = RequestsOfStep(c.refusedStep);
        ASSERT_GE(refused.size(), 1u);
        EXPECT_EQ(refused[0]["rejection"].toString(), kWrongPassword);
        EXPECT_EQ(Rejections({kWrongPassword}), std::vector<QString>{});
        if (ok) {
            EXPECT_EQ(code, DiscoveryCode::Done) << errorText.toStdString();
            EXPECT_EQ(refused.size(), 2u);
            EXPECT_EQ(password, kSimPassword) << "the typed password is kept for the build";
        } else {
            EXPECT_EQ(code, DiscoveryCode::Cancelled);
            EXPECT_EQ(resultCode, DiscoveryCode::Cancelled);
            EXPECT_EQ(refused.size(), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnds, RefusedPasswordTest,
    ::testing::Values(RefusedCase{"Owa2003", {"--frontend", "owa2003"}, "127.0.0.1", "signin"},
                      RefusedCase{"Owa2010", {"--frontend", "owa2010"}, "127.0.0.1", "signin"},
                      RefusedCase{"Isa2004Owa2003",
                                  {"--frontend", "owa2003", "--isa", "2004"},
                                  "127.0.0.1",
                                  "isa-signin"},
                      RefusedCase{"Isa2006Owa2010",
                                  {"--frontend", "owa2010", "--isa", "2006"},
                                  "127.0.0.1",
                                  "isa-signin"},
                      RefusedCase{"Office365", {"--frontend", "o365"}, "localhost", "signin"},
                      RefusedCase{"Waymark", {"--frontend", "waymark"}, "127.0.0.1", "signin"}),
    [](const auto& info) { return std::string(info.param.name); });

// "Remember me on this computer" ticked: reported to the caller; storing the logon is
// not this step's work, so nothing is written.
TEST_F(SimulatorDiscoveryTest, RememberMeIsReportedAndNothingIsStored) {
    password = "stale";
    ASSERT_TRUE(StartSimulator({"--frontend", "owa2010"}));
    ui.QueueFormCredentials(true, kSimUser, kSimPassword, true);

    ASSERT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

    EXPECT_TRUE(rememberRequested);
    QString storedUser;
    QByteArray storedPassword;
    EXPECT_FALSE(GetLogonInfo(storedUser, storedPassword));
}

// Points libcurl and the client's prompt at the simulator's proxy for one test.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(int port) {
        for (const char* name : kNames) {
            if (qEnvironmentVariableIsSet(name)) m_saved.push_back({name, qgetenv(name)});
            qunsetenv(name);
        }
        qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    }
    ~ProxyEnvironment() {
        for (const char* name : kNames) qunsetenv(name);
        for (const auto& [name, value] : m_saved) qputenv(name, value);
    }

private:
    static constexpr const char* kNames[] = {"http_proxy", "no_proxy", "NO_PROXY"};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

class ProxyChallengeTest : public SimulatorDiscoveryTest,
                           public ::testing::WithParamInterface<bool> {};

// A proxy that wants credentials answers the first GET with 407: discovery logs it and
// asks through the proxy password prompt; OK sends the same GET again, Cancel gives 1.
TEST_P(ProxyChallengeTest, AsksForTheProxyCredentials) {
    const bool ok = GetParam();
    ASSERT_TRUE(StartSimulator({"--frontend", "owa2010", "--proxy-port", "0"}));
    ASSERT_GT(sim->proxyPort(), 0);
    ProxyEnvironment proxy(sim->proxyPort());
    ui.QueueHttpCredentials(ok, kSimUser, kSimPassword);

    const int code = Discover();

    ASSERT_EQ(ui.Questions().size(), 1u);
    const auto question = ui.Questions().back();
    EXPECT_EQ(question.kind, Kind::HttpCredentials);
    EXPECT_TRUE(question.http.proxy);
    EXPECT_EQ(question.http.host, QStringLiteral("127.0.0.1:%1").arg(sim->proxyPort()));
    const QString log = LogText();
    const qsizetype challenge = log.indexOf("Proxy authentication is required.");
    ASSERT_GE(challenge, 0);
    EXPECT_GT(log.indexOf("[IncorrectPassword] Show browser password prompt", challenge),
              challenge);
    const auto proxied = RequestsOfStep("proxy");
    ASSERT_GE(proxied.size(), 1u);
    EXPECT_EQ(proxied[0]["status"].toInt(), 407);
    if (ok) {
        EXPECT_EQ(code, DiscoveryCode::Done) << errorText.toStdString();
        EXPECT_EQ(kind.nExchangeVersion, ExchangeVersion::Exchange2010);
        EXPECT_EQ(RequestsOfStep("signin").size(), 1u);
    } else {
        EXPECT_EQ(code, DiscoveryCode::Cancelled);
        EXPECT_EQ(resultCode, DiscoveryCode::Cancelled);
        EXPECT_TRUE(RequestsOfStep("startpage").empty()) << "nothing got past the proxy";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ProxyChallengeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ok" : "Cancel"; });

}  // namespace
