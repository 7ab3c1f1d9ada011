// Pages and answers that end discovery without a usable mailbox, the retries of answers
// without a status, the redirection question, and a cancel through the progress report.
#include "SimulatorDiscovery.h"

#include "common/Language.h"
#include "common/Settings.h"

namespace {

struct EndPageCase {
    const char* name;
    const char* option;
    int code;
    int textId;           // 0: discovery leaves no text
    const char* logLine;  // what discovery wrote about the page, if anything
};

void PrintTo(const EndPageCase& c, std::ostream* os) { *os << c.name; }

class EndPageTest : public SimulatorDiscoveryTest,
                    public ::testing::WithParamInterface<EndPageCase> {};

TEST_P(EndPageTest, EndsWithTheCodeAndTextThePageCalls) {
    const EndPageCase& c = GetParam();
    ASSERT_TRUE(StartSimulator({"--frontend", "owa2010", c.option}));

    EXPECT_EQ(Discover(), c.code);

    EXPECT_EQ(resultCode, c.code);
    if (c.textId != 0) {
        EXPECT_EQ(errorText, LoadText(c.textId));
        EXPECT_EQ(http.lastErrorText(), LoadText(c.textId));
    }
    if (c.logLine) {
        EXPECT_TRUE(LogText().contains(QLatin1String(c.logLine)));
    }
    EXPECT_EQ(RequestsOfStep("signin").size(), 1u);
    EXPECT_EQ(Rejections(), std::vector<QString>{});
}

INSTANTIATE_TEST_SUITE_P(
    Pages, EndPageTest,
    ::testing::Values(EndPageCase{"Light", "--light", DiscoveryCode::LightOnly, 242,
                                  "OWA 2010 Light. OWA Light is not supported!"},
                      EndPageCase{"LanguageSelection", "--first-logon",
                                  DiscoveryCode::LanguageSelection, 0, nullptr},
                      EndPageCase{"ErrorPage", "--error-page", DiscoveryCode::OwaErrorPage, 241,
                                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The first GET of the mailbox address answered 500 a number of times: each answer
// without success is asked again on a new session, at most twice.
TEST_F(SimulatorDiscoveryTest, ServerErrorsAreAskedTwiceMoreThenFail) {
    const struct {
        int failures;
        int code;
        std::size_t gets;
    } rows[] = {{2, DiscoveryCode::Done, 3}, {3, DiscoveryCode::Failed, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failures);
        progress.clear();
        errorText.clear();
        ASSERT_TRUE(
            StartSimulator({"--frontend", "owa2010", "--fault",
                            QStringLiteral("startpage:status=500:times=%1").arg(row.failures)}));
        EXPECT_EQ(Discover(), row.code);
        const auto gets = RequestsOfStep("startpage");
        ASSERT_GE(gets.size(), row.gets);
        for (int i = 0; i < row.failures; ++i) EXPECT_EQ(gets[i]["status"].toInt(), 500);
        if (row.code == DiscoveryCode::Failed) {
            EXPECT_EQ(gets.size(), row.gets) << "no fourth GET";
            EXPECT_EQ(lastStatus, 500u);
            EXPECT_TRUE(errorText.contains("500")) << errorText.toStdString();
            EXPECT_TRUE(RequestsOfStep("signin").empty());
        } else {
            EXPECT_EQ(kind.nExchangeVersion, ExchangeVersion::Exchange2010);
        }
    }
}

// Answers that fail discovery outright: a status it does not handle leaves the raw
// headers as the error text without asking again; a sign-in post that cannot be made, or
// that is answered with an error, fails with the reason rather than an empty message.
TEST_F(SimulatorDiscoveryTest, FailedAnswersLeaveTheirReasonAsTheErrorText) {
    const struct {
        const char* fault;
        const char* errorPart;
        std::size_t gets;
        std::size_t posts;
        std::size_t mostPosts;
    } rows[] = {{"startpage:status=403", "HTTP/1.1 403", 1, 0, 0},
                {"signin:status=500", "HTTP/1.1 500", 2, 1, 1},
                // libcurl sends once more by itself when a kept connection dies before
                // any answer; whether the post went out on a kept one is timing.
                {"signin:reset:times=2", nullptr, 2, 1, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        errorText.clear();
        http.setLastErrorText(QString());
        ASSERT_TRUE(StartSimulator({"--frontend", "owa2010", "--fault", row.fault}));

        EXPECT_EQ(Discover(), DiscoveryCode::Failed);

        const QString expected = row.errorPart ? QString::fromLatin1(row.errorPart) : LoadText(11);
        EXPECT_TRUE(errorText.contains(expected)) << errorText.toStdString();
        EXPECT_EQ(http.lastErrorText(), errorText);
        EXPECT_EQ(RequestsOfStep("startpage").size() + RequestsOfStep("signin-page").size(),
                  row.gets);
        EXPECT_GE(RequestsOfStep("signin").size(), row.posts);
        EXPECT_LE(RequestsOfStep("signin").size(), row.mostPosts);
        EXPECT_TRUE(ui.Questions().empty());
    }
}

// The Office 365 token post that cannot be sent (the mailbox host drops the connection)
// fails with the client's reason, not with the headers of the sign-in host's earlier
// answer, which said nothing was wrong.
TEST_F(SimulatorDiscoveryTest, Office365TokenPostThatCannotBeSentLeavesTheReason) {
    ASSERT_TRUE(StartSimulator({"--frontend", "o365", "--fault", "signin-token:reset:times=2"}));

    EXPECT_EQ(Discover(), DiscoveryCode::Failed);

    // The client's text of a failed network operation, whichever write it names.
    EXPECT_TRUE(errorText.contains("System Text:")) << errorText.toStdString();
    EXPECT_FALSE(errorText.contains("HTTP/1.1")) << errorText.toStdString();
    EXPECT_EQ(RequestsOfStep("signin").size(), 1u);
    EXPECT_TRUE(LogText().contains("DoFormBasedAuth_Office365 sendRequest failed"));
    EXPECT_TRUE(ui.Questions().empty());
}

// Nothing answers at the address: the send fails, nothing is retried, and the client's
// text says why.
TEST_F(SimulatorDiscoveryTest, NoServerFailsAtOnce) {
    ASSERT_TRUE(StartSimulator({"--frontend", "owa2010"}));
    sim->stop();

    EXPECT_EQ(Discover(), DiscoveryCode::Failed);

    EXPECT_EQ(progress, (std::vector<int>{20, 21}));
    EXPECT_TRUE(http.lastErrorText().contains(LoadText(11)));
    EXPECT_EQ(lastStatus, 0u);
}

// OWA answered from another host than the configured one: the user is asked whether to
// keep the new scheme and host with the configured path, and Yes stores it.
TEST_F(SimulatorDiscoveryTest, RedirectToAnotherHostAsksAndYesStoresTheAddress) {
    const struct {
        int answer;
        bool stored;
    } rows[] = {{MessageBoxResult::Yes, true}, {MessageBoxResult::No, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        SetMailboxURL(QString());
        const std::size_t asked = ui.Questions().size();
        ASSERT_TRUE(
            StartSimulator({"--frontend", "owa2003-basic", "--redirect-to", "http://localhost"}));
        const QString configured = kind.sMailboxUrl;
        const QString offered = QStringLiteral("http://localhost:%1/exchange/").arg(sim->port());
        ui.QueueMessageAnswer(row.answer);

        ASSERT_EQ(Discover(), DiscoveryCode::Done) << errorText.toStdString();

        EXPECT_EQ(kind.sMailboxUrl,
                  QStringLiteral("http://localhost:%1/exchange/alice/").arg(sim->port()));
        ASSERT_EQ(ui.Questions().size(), asked + 1);
        const auto question = ui.Questions().back();
        EXPECT_EQ(question.kind, CScriptedUserInterface::Kind::Message);
        EXPECT_EQ(question.text, LoadText(130) + "\n      " + offered + "\n\n" + LoadText(131));
        EXPECT_EQ(question.flags, MessageBoxFlags::YesNo | MessageBoxFlags::IconInformation);
        QString stored;
        GetMailboxURL(stored);
        EXPECT_EQ(stored, row.stored ? offered : QString());
        EXPECT_NE(configured, offered);
    }
}

// A cancel reported by the progress dialog at each discovery step stops discovery at
// once: nothing more goes to the server and the cancel is the result.
TEST_F(SimulatorDiscoveryTest, CancelThroughTheProgressReportStopsAtEachStep) {
    const struct {
        int step;
        std::size_t requests;  // what the simulator saw before the cancel took effect
    } rows[] = {{20, 0}, {21, 2}, {22, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        progress.clear();
        resultCode = DiscoveryCode::Failed;
        keepGoing = [&](int code) { return code != row.step; };
        ASSERT_TRUE(StartSimulator({"--frontend", "owa2010"}));

        EXPECT_EQ(Discover(), DiscoveryCode::Cancelled);

        EXPECT_EQ(resultCode, DiscoveryCode::Cancelled);
        EXPECT_EQ(progress.back(), row.step);
        EXPECT_EQ(std::size_t(Requests().size()), row.requests);
        EXPECT_FALSE(LogText().contains("End RetrieveUrl"));
    }
}

}  // namespace
