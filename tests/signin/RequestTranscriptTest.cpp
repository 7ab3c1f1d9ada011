// Discovery and sign-in on each front end as the requests they send, from the configured
// address to the mailbox's start page: method, path, the headers the simulator logs and
// the form bodies (the password masked by the simulator), compared with the committed
// transcripts in transcripts/ (support/RequestTranscript.h says how they are written and
// rewritten).
#include "SimulatorDiscovery.h"
#include "support/RequestTranscript.h"

namespace {

struct SignInTranscript {
    const char* name;  // transcripts/<name>.txt
    QStringList arguments;
    bool publicComputer = false;
    const char* mailboxHost = "127.0.0.1";  // host of the configured address
};

void PrintTo(const SignInTranscript& c, std::ostream* os) { *os << c.name; }

class SignInRequests : public SimulatorDiscoveryTest,
                       public ::testing::WithParamInterface<SignInTranscript> {};

TEST_P(SignInRequests, MatchTheTranscript) {
    const SignInTranscript& c = GetParam();
    if (c.publicComputer) sandbox.WriteSettings("<security>1</security>");
    ASSERT_TRUE(
        StartSimulator(c.arguments + QStringList{"--record-bodies", "--deterministic-tokens"}));
    kind.sMailboxUrl.replace(QLatin1String("127.0.0.1"), QLatin1String(c.mailboxHost));

    ASSERT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

    const QString actual =
        kptest::RenderRequests(Requests(), {.port = sim->port(), .leftOutHeaders = {"User-Agent"}});
    // The form carries the password encoded; its leading letters are the same either way.
    EXPECT_FALSE(actual.contains(kSimPassword.left(6))) << "the simulator masks the password";
    EXPECT_TRUE(kptest::MatchesTranscriptFile(
        actual, QStringLiteral(KP_TRANSCRIPTS) + QString::fromLatin1(c.name) + ".txt"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FrontEnds, SignInRequests,
    ::testing::Values(
        SignInTranscript{.name = "owa2010-forms", .arguments = {"--frontend", "owa2010"}},
        SignInTranscript{.name = "owa2007-8.3-forms-public", .arguments = {"--frontend", "owa2007-8.3"}, .publicComputer = true},
        SignInTranscript{.name = "owa2016-forms", .arguments = {"--frontend", "owa2016"}},
        SignInTranscript{.name = "owa2003-forms", .arguments = {"--frontend", "owa2003"}},
        SignInTranscript{.name = "owa2003-basic", .arguments = {"--frontend", "owa2003-basic"}},
        SignInTranscript{.name = "isa2006-owa2010", .arguments = {"--frontend", "owa2010", "--isa", "2006"}},
        SignInTranscript{.name = "isa2004-owa2003-public", .arguments = {"--frontend", "owa2003", "--isa", "2004"}, .publicComputer = true},
        SignInTranscript{.name = "office365", .arguments = {"--frontend", "o365"}, .mailboxHost = "localhost"}),
    [](const auto& info) {
        return QString::fromLatin1(info.param.name).remove('-').remove('.').toStdString();
    });
// clang-format on

}  // namespace
