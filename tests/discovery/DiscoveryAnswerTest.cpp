/*
 * Tests JudgeRetrieveUrlAnswer, which takes an answer's status, headers and page, the address that
 * answered, and whether the browser is IE7 or later, and returns a verdict. The verdict either
 * finishes with a code, log lines and perhaps error text, or hands over to a sign-in with a form
 * kind and the values that form posts. The same call also rewrites the COwaServerKind passed in:
 * its Exchange version, its 2007/2010 flag, its ISA retry flag and its mailbox URL. Two
 * parameterized suites load one page fixture per case. Single tests cover the ISA and Office 365
 * post values, the HTTPS rule for Office 365, an ISA form with no destination, a non-200 status,
 * the Waymark subframe address and the choice of failure text.
 */
#include "net/discovery/DiscoveryAnswer.h"

#include <gtest/gtest.h>

#include <ostream>

#include "PageFixtures.h"

namespace {

// kConfigured is the address the kind starts with, and kAnswered is the one the answer came from.
// Each case checks which of them ends up in sMailboxUrl.
const QString kConfigured = "https://mail.example.com/exchange/jdoe";
const QString kAnswered = "https://mail.example.com/owa/?ae=Folder";
const QString kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";

// Expected outcome of one page: the verdict code, the Exchange version and 2007/2010 flag left in
// the kind, the mailbox URL, and the log lines.
struct FinishCase {
    const char* page;
    bool ie7OrLater;
    int code;
    int exchangeVersion;
    bool e2007or2010;
    QString mailboxUrl;
    QStringList log;
};

// Cases are shown by their page (and browser), so that the names CTest lists are the same
// in every build.
void PrintTo(const FinishCase& c, std::ostream* os) {
    *os << c.page << (c.ie7OrLater ? " IE7" : " IE6");
}

class RetrieveUrlFinishTest : public ::testing::TestWithParam<FinishCase> {};

TEST_P(RetrieveUrlFinishTest, SettlesTheFrontEnd) {
    const FinishCase& c = GetParam();
    // The kind starts at version 7 with both flags true, so each expectation proves the verdict
    // overwrote them. For example, an OWA 2003 page leaves version 0 and the ISA retry flag false.
    COwaServerKind kind{kConfigured, 7, true, true};
    const CAnswerVerdict verdict =
        JudgeRetrieveUrlAnswer(200, kHeaders, LoadPage(c.page), kAnswered, c.ie7OrLater, kind);
    EXPECT_EQ(verdict.action, AnswerAction::Finish);
    EXPECT_EQ(verdict.nCode, c.code);
    EXPECT_EQ(kind.nExchangeVersion, c.exchangeVersion);
    EXPECT_EQ(kind.bIsE2007or2010, c.e2007or2010);
    EXPECT_FALSE(kind.bRetryAfterIsa);
    EXPECT_EQ(kind.sMailboxUrl, c.mailboxUrl);
    EXPECT_EQ(verdict.logLines, c.log);
    EXPECT_FALSE(verdict.sErrorText.has_value());
}

// The log line every premium start page writes, naming the answered address.
const QString kBaseFound = "Successful. OWA base url is " + kAnswered;

INSTANTIATE_TEST_SUITE_P(
    Pages, RetrieveUrlFinishTest,
    ::testing::Values(
        // OWA 2003 without a sign-in form: the base href is the OWA address.
        FinishCase{"owa2003-mailbox.html",
                   true,
                   0,
                   0,
                   false,
                   "https://mail.example.com/exchange/jdoe/",
                   {}},
        // A mailbox page with an empty base names no address: the configured one stays.
        FinishCase{"owa2003-mailbox-empty-base.html", true, 0, 0, false, kConfigured, {}},
        FinishCase{"owa2007-premium-start.html", false, 0, 3, true, kAnswered, {kBaseFound}},
        FinishCase{"owa2010-premium-start.html", true, 0, 4, true, kAnswered, {kBaseFound}},
        FinishCase{"owa2010-premium-start.html",
                   false,
                   24,
                   4,
                   true,
                   kAnswered,
                   {kBaseFound, "IE version is obsolete. OWA 2010 Premium UI requires IE7+."}},
        FinishCase{"owa2007-basic-start.html",
                   true,
                   22,
                   3,
                   true,
                   kConfigured,
                   {"OWA 2007 Light. OWA Light is not supported!"}},
        FinishCase{"owa2010-basic-start.html",
                   true,
                   22,
                   4,
                   true,
                   kConfigured,
                   {"OWA 2010 Light. OWA Light is not supported!"}},
        FinishCase{"waymark-embed.html",
                   true,
                   23,
                   0,
                   false,
                   kAnswered,
                   {"KP Waymark 2007/2010 base page found. OWA base url is " + kConfigured}},
        FinishCase{"waymark-subframe.html",
                   true,
                   23,
                   0,
                   false,
                   kAnswered,
                   {"KP Waymark 2007/2010 base page found. OWA base url is " + kConfigured}},
        FinishCase{"owa2010-language-selection.html",
                   true,
                   20,
                   0,
                   false,
                   kConfigured,
                   {"OWA 2007/2010 setup form."}},
        FinishCase{"owa-error.html", true, 21, 0, false, kConfigured, {"OWA 2007 error page."}},
        FinishCase{"unknown-intranet.html",
                   true,
                   3,
                   0,
                   false,
                   kConfigured,
                   {"Failed to find base url."}}));

struct SignInCase {
    const char* page;
    OwaPageKind kind;
    QString log;
};

void PrintTo(const SignInCase& c, std::ostream* os) { *os << c.page; }

class RetrieveUrlSignInTest : public ::testing::TestWithParam<SignInCase> {};

TEST_P(RetrieveUrlSignInTest, HandsTheFormToItsSignIn) {
    // The kind starts cleared here, so the ISA flag can only be set by the page itself.
    COwaServerKind kind{kConfigured, 0, false, false};
    const CAnswerVerdict verdict =
        JudgeRetrieveUrlAnswer(200, kHeaders, LoadPage(GetParam().page), kAnswered, true, kind);
    EXPECT_EQ(verdict.action, AnswerAction::SignIn);
    EXPECT_EQ(verdict.nSignInKind, GetParam().kind);
    EXPECT_EQ(verdict.logLines,
              GetParam().log.isEmpty() ? QStringList() : QStringList{GetParam().log});
    // Only an ISA form marks the address as published through ISA.
    const bool isa =
        GetParam().kind == OwaPageIsa2004Logon || GetParam().kind == OwaPageIsa2006Logon;
    EXPECT_EQ(kind.bRetryAfterIsa, isa);
    // Handing over to a sign-in leaves the mailbox URL at the configured address.
    EXPECT_EQ(kind.sMailboxUrl, kConfigured);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RetrieveUrlSignInTest,
    ::testing::Values(SignInCase{"owa2003-logon.html", OwaPage2003Logon,
                                 "OWA 2003 Form Based Authentication."},
                      SignInCase{"owa2007-logon.html", OwaPage2007Logon,
                                 "OWA 2007/2010/2014 Form Based Authentication."},
                      SignInCase{"owa2010-logon.html", OwaPage2010Logon,
                                 "OWA 2007/2010/2014 Form Based Authentication."},
                      SignInCase{"isa2004-logon.html", OwaPageIsa2004Logon,
                                 "ISA 2004 Form Based Authentication."},
                      SignInCase{"isa2006-logon.html", OwaPageIsa2006Logon,
                                 "ISA 2006 Form Based Authentication."},
                      SignInCase{"o365-login.html", OwaPageOffice365Login, ""}));

TEST(RetrieveUrlAnswer, CarriesTheValuesTheSignInPosts) {
    // One kind is reused across all three calls, since only the verdicts' post values are checked.
    COwaServerKind kind{kConfigured};
    CAnswerVerdict isa2004 = JudgeRetrieveUrlAnswer(200, kHeaders, LoadPage("isa2004-logon.html"),
                                                    kAnswered, true, kind);
    // For ISA 2004 the destination field of the form gives sIsaValue, and there is no formdir.
    EXPECT_EQ(isa2004.sIsaValue, "https://mail.example.com/exchange/");
    EXPECT_TRUE(isa2004.sIsaFormdir.isEmpty());

    // Reached through the GetLogon address without curl: ISA's default return path.
    CAnswerVerdict isa2006 = JudgeRetrieveUrlAnswer(
        200, kHeaders, LoadPage("isa2006-getlogon-script.html"), kConfigured, true, kind);
    EXPECT_EQ(isa2006.nSignInKind, OwaPageIsa2006Logon);
    // For ISA 2006 both values are taken from the page's script as they stand.
    EXPECT_EQ(isa2006.sIsaValue, "Z2FowaZ2F");
    EXPECT_EQ(isa2006.sIsaFormdir, "1");

    CAnswerVerdict o365 =
        JudgeRetrieveUrlAnswer(200, kHeaders, LoadPage("o365-login.html"), kAnswered, true, kind);
    EXPECT_TRUE(o365.office365.IsComplete());
    EXPECT_TRUE(o365.office365.sPostUrl.startsWith("https://login.example.net/ppsecure/post.srf?"));
}

TEST(RetrieveUrlAnswer, Office365PageMustNotMoveCredentialsOffHttps) {
    QString page = LoadPage("o365-login.html");
    // Only the post address changes to http. Answered over https, the page finishes with Failed,
    // while the same page answered from an http address still signs in.
    page.replace("var srf_uPost='https://", "var srf_uPost='http://");
    COwaServerKind kind{kConfigured};
    const CAnswerVerdict verdict =
        JudgeRetrieveUrlAnswer(200, kHeaders, page, kAnswered, true, kind);
    EXPECT_EQ(verdict.action, AnswerAction::Finish);
    EXPECT_EQ(verdict.nCode, DiscoveryCode::Failed);
    // The same page served without encryption signs in as before.
    const CAnswerVerdict plain =
        JudgeRetrieveUrlAnswer(200, kHeaders, page, "http://127.0.0.1:8080/owa/", true, kind);
    EXPECT_EQ(plain.action, AnswerAction::SignIn);
}

TEST(RetrieveUrlAnswer, IsaFormWithoutItsValuesFails) {
    COwaServerKind kind{kConfigured};
    // An ISA-style form whose destination is empty finishes with Failed instead of signing in, and
    // the ISA flag stays false.
    const QString noDestination =
        "<html><form action=\"/CookieAuth.dll?Logon\">"
        "<INPUT type=\"hidden\" name=\"destination\" value=\"\">";
    const CAnswerVerdict verdict =
        JudgeRetrieveUrlAnswer(200, kHeaders, noDestination, kAnswered, true, kind);
    EXPECT_EQ(verdict.action, AnswerAction::Finish);
    EXPECT_EQ(verdict.nCode, DiscoveryCode::Failed);
    EXPECT_FALSE(kind.bRetryAfterIsa);
}

TEST(RetrieveUrlAnswer, StatusOtherThan200FailsWithTheHeaders) {
    const QString headers = "HTTP/1.1 404 Not Found\r\nServer: test\r\n\r\n";
    // The kind starts with version 4 and both flags true, so the checks below show that a non-200
    // answer clears them. The mailbox URL stays as configured, and the headers become the error
    // text verbatim.
    COwaServerKind kind{kConfigured, 4, true, true};
    const CAnswerVerdict verdict = JudgeRetrieveUrlAnswer(
        404, headers, LoadPage("owa2010-premium-start.html"), kAnswered, true, kind);
    EXPECT_EQ(verdict.action, AnswerAction::Finish);
    EXPECT_EQ(verdict.nCode, DiscoveryCode::Failed);
    EXPECT_EQ(verdict.sErrorText, headers);
    // The flags of an earlier answer never survive into this one.
    EXPECT_EQ(kind.nExchangeVersion, 0);
    EXPECT_FALSE(kind.bIsE2007or2010);
    EXPECT_FALSE(kind.bRetryAfterIsa);
    EXPECT_EQ(kind.sMailboxUrl, kConfigured);
}

TEST(WaymarkSubFrameUrl, AsksTheFolderWithTheSubFrameQuery) {
    // The query of the given address is dropped and a trailing slash added when missing before
    // "?twwmsubfr=1" is appended.
    EXPECT_EQ(WaymarkSubFrameUrl("https://m.example.com/owa/?x=1"),
              "https://m.example.com/owa/?twwmsubfr=1");
    EXPECT_EQ(WaymarkSubFrameUrl("https://m.example.com/owa"),
              "https://m.example.com/owa/?twwmsubfr=1");
}

// Traced cases: code 21 gives 241. Code 24 with the third argument false gives 320. Code 22 gives
// 242 when that argument is true, and also for a version-3 server when it is false, but gives 320
// for a version-4 server when it is false. Codes 20 and 3 give 0.
TEST(DiscoveryFailureText, ChoosesTheTextTheUserSees) {
    const COwaServerKind owa2010{"", 4, true, false};
    const COwaServerKind owa2007{"", 3, true, false};
    EXPECT_EQ(DiscoveryFailureTextId(21, owa2010, true), 241);
    EXPECT_EQ(DiscoveryFailureTextId(24, owa2010, false), 320);
    EXPECT_EQ(DiscoveryFailureTextId(22, owa2010, true), 242);
    EXPECT_EQ(DiscoveryFailureTextId(22, owa2010, false), 320);
    EXPECT_EQ(DiscoveryFailureTextId(22, owa2007, false), 242);
    EXPECT_EQ(DiscoveryFailureTextId(20, owa2010, false), 0);
    EXPECT_EQ(DiscoveryFailureTextId(3, owa2010, false), 0);
}

}  // namespace
