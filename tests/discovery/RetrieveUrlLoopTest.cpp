/*
 * Drives CRetrieveUrlLoop, which turns each answer of a URL retrieval (a discovery code and an
 * HTTP status) into the next step. The steps are: recreate the session, prompt for credentials,
 * ask again at another URL, finish, or return. The loop keeps counters across calls, so the order
 * of answers fed to one loop decides the steps. Tests that need a clean count build a fresh loop.
 * StepsFor replays a whole sequence on one loop and collects only the steps.
 */
#include "net/discovery/RetrieveUrlLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Passed with every answer. The Waymark sub-frame step replaces its query: "?x=1" becomes
// "?twwmsubfr=1".
const QString kWaymarkUrl = "https://mail.example.com/owa/?x=1";

// The code is a plain int so rows can hold raw codes as well as DiscoveryCode values.
struct Answer {
    int code;
    unsigned status;
};

// One loop serves the whole sequence, so its counters carry from answer to answer.
std::vector<RetrieveUrlNext> StepsFor(const std::vector<Answer>& answers) {
    CRetrieveUrlLoop loop;
    std::vector<RetrieveUrlNext> steps;
    for (const Answer& a : answers) steps.push_back(loop.Next(a.code, a.status, kWaymarkUrl).next);
    return steps;
}

using N = RetrieveUrlNext;

// Three 500 answers give two session rebuilds, then Finish with the code passed through and no
// redirection check. The mixed sequence shows that a status of 0 and the later answer draw on the
// same two retries.
TEST(RetrieveUrlLoop, ServerErrorsAreAskedTwiceMoreThenFail) {
    CRetrieveUrlLoop loop;
    EXPECT_EQ(loop.Next(3, 500, kWaymarkUrl).next, N::RecreateSession);
    EXPECT_EQ(loop.Next(3, 500, kWaymarkUrl).next, N::RecreateSession);
    const CRetrieveUrlDecision last = loop.Next(3, 500, kWaymarkUrl);
    EXPECT_EQ(last.next, N::Finish);
    EXPECT_EQ(last.nCode, 3);
    EXPECT_FALSE(last.bCheckRedirection);
    // Answers without a status share the same two retries.
    EXPECT_EQ(StepsFor({{3, 0}, {9, 200}, {9, 0}}),
              (std::vector<N>{N::RecreateSession, N::RecreateSession, N::Finish}));
}

// Only the first 401 rebuilds the session; every later one prompts. Both take the address that
// answered.
TEST(RetrieveUrlLoop, FirstChallengeRecreatesTheSessionLaterOnesPrompt) {
    CRetrieveUrlLoop loop;
    const CRetrieveUrlDecision first = loop.Next(3, 401, kWaymarkUrl);
    EXPECT_EQ(first.next, N::RecreateSession);
    EXPECT_TRUE(first.bTakeAnsweredUrl);
    const CRetrieveUrlDecision second = loop.Next(3, 401, kWaymarkUrl);
    EXPECT_EQ(second.next, N::Prompt);
    EXPECT_TRUE(second.bTakeAnsweredUrl);
    EXPECT_EQ(loop.Next(3, 401, kWaymarkUrl).next, N::Prompt);
}

// A 407 always prompts and resets the 401 count. In the sequence 401, 407, 401, 401, the second
// 401 rebuilds the session again and only the third prompts.
TEST(RetrieveUrlLoop, ProxyChallengePromptsAndRearmsTheServerChallenge) {
    CRetrieveUrlLoop loop;
    const CRetrieveUrlDecision proxy = loop.Next(3, 407, kWaymarkUrl);
    EXPECT_EQ(proxy.next, N::Prompt);
    EXPECT_EQ(proxy.sLogLine, "Proxy authentication is required.");
    EXPECT_EQ(StepsFor({{3, 401}, {3, 407}, {3, 401}, {3, 401}}),
              (std::vector<N>{N::RecreateSession, N::Prompt, N::RecreateSession, N::Prompt}));
}

// The sub-frame is fetched once. Answering code 23 again from the sub-frame address finishes with
// code 3 instead of looping.
TEST(RetrieveUrlLoop, WaymarkSubFrameIsAskedOnce) {
    CRetrieveUrlLoop loop;
    const CRetrieveUrlDecision frame = loop.Next(23, 200, kWaymarkUrl);
    EXPECT_EQ(frame.next, N::AskAgain);
    EXPECT_EQ(frame.sNextUrl, "https://mail.example.com/owa/?twwmsubfr=1");
    const CRetrieveUrlDecision again =
        loop.Next(23, 200, "https://mail.example.com/owa/?twwmsubfr=1");
    EXPECT_EQ(again.next, N::Finish);
    EXPECT_EQ(again.nCode, 3);
}

// Each row uses a fresh loop, so no retry count interferes. Done finishes and checks for
// redirection. Failed finishes and copies the error text whatever the status. The other codes
// return as they came.
TEST(RetrieveUrlLoop, OutcomesThatEndDiscovery) {
    struct Case {
        Answer answer;
        N next;
        int code;
        bool checkRedirection = false;
        bool copyErrorText = false;
    } cases[] = {
        // clang-format off
        {.answer = {DiscoveryCode::Done, 200},              .next = N::Finish, .code = DiscoveryCode::Done, .checkRedirection = true},
        {.answer = {DiscoveryCode::Failed, 404},            .next = N::Finish, .code = DiscoveryCode::Failed, .copyErrorText = true},
        {.answer = {DiscoveryCode::Failed, 200},            .next = N::Finish, .code = DiscoveryCode::Failed, .copyErrorText = true},
        {.answer = {DiscoveryCode::Cancelled, 200},         .next = N::Return, .code = DiscoveryCode::Cancelled},
        {.answer = {DiscoveryCode::LanguageSelection, 200}, .next = N::Return, .code = DiscoveryCode::LanguageSelection},
        {.answer = {DiscoveryCode::OwaErrorPage, 200},      .next = N::Return, .code = DiscoveryCode::OwaErrorPage},
        {.answer = {DiscoveryCode::LightOnly, 200},         .next = N::Return, .code = DiscoveryCode::LightOnly},
        {.answer = {DiscoveryCode::BrowserTooOld, 200},     .next = N::Return, .code = DiscoveryCode::BrowserTooOld},
        // A cancelled prompt ends discovery whatever status the sign-in's post had.
        {.answer = {DiscoveryCode::Cancelled, 401},         .next = N::Return, .code = DiscoveryCode::Cancelled},
        // clang-format on
    };
    for (const Case& c : cases) {
        CRetrieveUrlLoop loop;
        const CRetrieveUrlDecision d = loop.Next(c.answer.code, c.answer.status, kWaymarkUrl);
        EXPECT_EQ(d.next, c.next) << c.answer.code << "/" << c.answer.status;
        EXPECT_EQ(d.nCode, c.code) << c.answer.code << "/" << c.answer.status;
        EXPECT_EQ(d.bCheckRedirection, c.checkRedirection) << c.answer.code;
        EXPECT_EQ(d.bCopyErrorText, c.copyErrorText) << c.answer.code;
    }
}

}  // namespace
