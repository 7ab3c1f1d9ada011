/*
 * Tests the judges that read the server's answer to a sign-in post and decide what discovery does
 * next: finish with a DiscoveryCode, make another attempt, or sign in to an OWA form found behind
 * ISA. Each judge is given a status, headers or a page fixture, for most the address the answer
 * came from, and a COwaServerKind it may update in place. Rows check the verdict's action, code,
 * log lines and error text, then the mailbox address and version flags left in the kind;
 * ExpectOutcome holds the checks the tables share. Office365FollowUpUrl, which reads the Location
 * of a 302, is checked last.
 */
#include "net/signin/SignInAnswers.h"

#include <gtest/gtest.h>

#include "PageFixtures.h"

namespace {

// The configured address every kind starts with; an outcome whose mailboxUrl is still kMailbox
// means the judge left the address alone.
const QString kMailbox = "https://mail.example.com/owa";
// The address the answer came from; accepted OWA 2007/2010 start pages and Waymark pages leave it
// as the mailbox address.
const QString kAnswered = "https://mail.example.com/owa/?bO=1";
// Headers of a plain success; the Office 365 judge hands them back as sErrorText whatever the
// page.
const QString kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
// Passed only with status 500, so the OWA 2003 table can check that they come back as sErrorText.
const QString kFailedHeaders = "HTTP/1.1 500 Internal Server Error\r\n\r\n";

// Expected outcome: the action, the code when finished, and the mailbox address after.
struct Outcome {
    AnswerAction action;
    int code = DiscoveryCode::Done;  // read only when the action is Finish
    // Expected sMailboxUrl after the call, compared for every action.
    QString mailboxUrl;
};

// The code is compared only for Finish because other actions leave nCode unread; the name is
// attached to each failure so it identifies its row.
void ExpectOutcome(const CAnswerVerdict& verdict, const COwaServerKind& kind,
                   const Outcome& expected, const char* name) {
    EXPECT_EQ(verdict.action, expected.action) << name;
    if (expected.action == AnswerAction::Finish) {
        EXPECT_EQ(verdict.nCode, expected.code) << name;
    }
    EXPECT_EQ(kind.sMailboxUrl, expected.mailboxUrl) << name;
}

TEST(Owa2003SignInAnswer, MailboxPageFormAgainOrFailure) {
    struct Case {
        const char* name;
        unsigned status;
        const char* page;
        Outcome outcome;
        // Left empty, the row expects the verdict to carry no error text.
        std::optional<QString> errorText = {};
    } cases[] = {
        // clang-format off
        {.name = "mailbox page", .status = 200, .page = "owa2003-mailbox.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = "https://mail.example.com/exchange/jdoe/"}},
        {.name = "mailbox page with an empty base", .status = 200, .page = "owa2003-mailbox-empty-base.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = kMailbox}},
        // The sign-in page again carries no base tag: the password was refused.
        {.name = "form again", .status = 200, .page = "owa2003-logon.html", .outcome = {.action = AnswerAction::NextAttempt, .mailboxUrl = kMailbox}},
        {.name = "no status", .status = 0, .page = "owa2003-mailbox.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::NoStatus, .mailboxUrl = kMailbox}},
        {.name = "server error", .status = 500, .page = "owa2003-mailbox.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Failed, .mailboxUrl = kMailbox}, .errorText = kFailedHeaders},
        // clang-format on
    };
    // A fresh kind per row, so an address set by one row cannot leak into the next.
    for (const Case& c : cases) {
        COwaServerKind kind{kMailbox};
        // The headers depend on the status so the 500 row's error text can be told apart from the
        // ordinary headers.
        const CAnswerVerdict verdict = JudgeOwa2003SignInAnswer(
            c.status, c.status == 500 ? kFailedHeaders : kHeaders, LoadPage(c.page), kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(verdict.sErrorText, c.errorText) << c.name;
    }
}

// OWA 2007/2010: the judge sorts the page after the post into a finished code, another attempt, or
// the 2003 mailbox served through a 2007 front end, and sets the version it saw.
TEST(Owa2007or2010SignInAnswer, PagesAfterThePost) {
    // Two MS-WebStorage headers; with them a 2003 mailbox page is accepted and a 2010 start page
    // counts as refused.
    const QString legacy =
        "HTTP/1.1 200 OK\r\nMS-WebStorage: 6.5.7638.1\r\nMS-WebStorage: 08.01.0240.003\r\n\r\n";
    struct Case {
        const char* name;
        unsigned status;
        QString headers;
        const char* page;
        bool ie7OrLater;
        Outcome outcome;
        int exchangeVersion;  // Exchange2003 also where the page settles no version
    } cases[] = {
        // clang-format off
        {.name = "2010 premium, current browser", .status = 200, .headers = kHeaders, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = kAnswered}, .exchangeVersion = ExchangeVersion::Exchange2010},
        {.name = "2010 premium, IE 6", .status = 200, .headers = kHeaders, .page = "owa2010-premium-start.html", .ie7OrLater = false, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::BrowserTooOld, .mailboxUrl = kAnswered}, .exchangeVersion = ExchangeVersion::Exchange2010},
        {.name = "2007 premium, IE 6", .status = 200, .headers = kHeaders, .page = "owa2007-premium-start.html", .ie7OrLater = false, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = kAnswered}, .exchangeVersion = ExchangeVersion::Exchange2007},
        {.name = "2010 Light", .status = 200, .headers = kHeaders, .page = "owa2010-basic-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::LightOnly, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2010},
        {.name = "Waymark page", .status = 200, .headers = kHeaders, .page = "waymark-embed.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::WaymarkPage, .mailboxUrl = kAnswered}, .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "language selection", .status = 200, .headers = kHeaders, .page = "owa2010-language-selection.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::LanguageSelection, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "error page", .status = 200, .headers = kHeaders, .page = "owa-error.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::OwaErrorPage, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "form again", .status = 200, .headers = kHeaders, .page = "owa2010-logon.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::NextAttempt, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2003},
        // An Exchange 2007 front end serving an Exchange 2003 mailbox answers with its page.
        {.name = "2003 mailbox behind 2007", .status = 200, .headers = legacy, .page = "owa2003-mailbox.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = "https://mail.example.com/exchange/jdoe/"}, .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "2003 mailbox behind 2007, refused", .status = 200, .headers = legacy, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::NextAttempt, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "no status", .status = 0, .headers = kHeaders, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::NoStatus, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2003},
        {.name = "redirect not followed", .status = 302, .headers = kHeaders, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Failed, .mailboxUrl = kMailbox}, .exchangeVersion = ExchangeVersion::Exchange2003},
        // clang-format on
    };
    // Each kind starts as Exchange 2007 with bIsE2007or2010 set, so a row expecting Exchange2003,
    // such as language selection, shows the judge resetting both.
    for (const Case& c : cases) {
        COwaServerKind kind{.sMailboxUrl = kMailbox,
                            .nExchangeVersion = ExchangeVersion::Exchange2007,
                            .bIsE2007or2010 = true};
        // ie7OrLater is passed in as an argument: the 2010 premium page with false still takes
        // kAnswered as the mailbox but finishes BrowserTooOld, while the 2007 premium page with
        // false finishes Done.
        const CAnswerVerdict verdict = JudgeOwa2007or2010SignInAnswer(
            c.status, c.headers, LoadPage(c.page), kAnswered, c.ie7OrLater, kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(kind.nExchangeVersion, c.exchangeVersion) << c.name;
        // The flag must follow the version: true for 2007 and 2010, false for 2003.
        EXPECT_EQ(kind.bIsE2007or2010, c.exchangeVersion != ExchangeVersion::Exchange2003)
            << c.name;
    }
}

// When the page after the ISA post is an OWA form, the verdict asks for a sign-in to that form,
// giving its kind and one log line naming it.
TEST(IsaSignInAnswer, OwaSignInFormsBehindIsa) {
    // value and formdir are passed by reference; the judge may rewrite them from an ISA form, and
    // these OWA pages are not checked for that.
    QByteArray value = "Z2FowaZ2F", formdir = "3";
    COwaServerKind kind{kMailbox};
    CAnswerVerdict verdict = JudgeIsaSignInAnswer(200, LoadPage("owa2007-logon.html"), kAnswered,
                                                  true, value, formdir, kind);
    EXPECT_EQ(verdict.action, AnswerAction::SignIn);
    EXPECT_EQ(verdict.nSignInKind, OwaPage2007Logon);
    EXPECT_EQ(verdict.logLines, QStringList{"OWA 2007/2010 FBA form."});

    // The same kind and byte arrays are reused; only the form kind and the log line are compared
    // here.
    verdict = JudgeIsaSignInAnswer(200, LoadPage("owa2003-logon.html"), kAnswered, true, value,
                                   formdir, kind);
    EXPECT_EQ(verdict.nSignInKind, OwaPage2003Logon);
    EXPECT_EQ(verdict.logLines, QStringList{"OWA 2003 FBA form."});
}

// The ISA sign-in page again gives NextAttempt, and the values that page carries replace those
// held for the next post.
TEST(IsaSignInAnswer, IsaFormAgainTakesItsNewValues) {
    COwaServerKind kind{kMailbox};
    // ISA 2004 rows pass an empty formdir.
    QByteArray destination = "HTTPS://MAIL.EXAMPLE.COM/EXCHANGE/", none;
    CAnswerVerdict verdict = JudgeIsaSignInAnswer(200, LoadPage("isa2004-logon.html"), kAnswered,
                                                  true, destination, none, kind);
    EXPECT_EQ(verdict.action, AnswerAction::NextAttempt);
    // Only letter case differs: the value stays as it was.
    EXPECT_EQ(destination, "HTTPS://MAIL.EXAMPLE.COM/EXCHANGE/");
    destination = "https://old.example.com/";
    JudgeIsaSignInAnswer(200, LoadPage("isa2004-logon.html"), kAnswered, true, destination, none,
                         kind);
    EXPECT_EQ(destination, "https://mail.example.com/exchange/");

    // The ISA 2006 form carries both values: Z2Fexchange and 1 become Z2FowaZ2F and 3.
    QByteArray curl = "Z2Fexchange", formdir = "1";
    verdict = JudgeIsaSignInAnswer(200, LoadPage("isa2006-logon.html"), kAnswered, true, curl,
                                   formdir, kind);
    EXPECT_EQ(verdict.action, AnswerAction::NextAttempt);
    EXPECT_EQ(curl, "Z2FowaZ2F");
    EXPECT_EQ(formdir, "3");
}

// Pages after an ISA sign-in post: OWA start pages finish, an unknown page gives another attempt,
// and a missing or failing status finishes with NoStatus or Failed.
TEST(IsaSignInAnswer, OwaPagesAfterThePost) {
    struct Case {
        const char* name;
        unsigned status;
        const char* page;
        Outcome outcome;
        QStringList log = {};
    } cases[] = {
        // clang-format off
        {.name = "2010 premium", .status = 200, .page = "owa2010-premium-start.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = kAnswered}, .log = {"Successful. OWA base url is " + kAnswered}},
        {.name = "Waymark sub-frame layout", .status = 200, .page = "waymark-subframe.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::WaymarkPage, .mailboxUrl = kAnswered}, .log = {"KP Waymark 2007/2010 base page found. OWA base url is " + kMailbox}},
        {.name = "language selection", .status = 200, .page = "owa2010-language-selection.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::LanguageSelection, .mailboxUrl = kMailbox}, .log = {"OWA 2007/2010 setup form."}},
        {.name = "error page", .status = 200, .page = "owa-error.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::OwaErrorPage, .mailboxUrl = kMailbox}, .log = {"OWA 2007/2010 error page."}},
        {.name = "2003 mailbox", .status = 200, .page = "owa2003-mailbox.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = "https://mail.example.com/exchange/jdoe/"}, .log = {"Successful. Base url is https://mail.example.com/exchange/jdoe/"}},
        {.name = "2003 mailbox with an empty base", .status = 200, .page = "owa2003-mailbox-empty-base.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = kMailbox}, .log = {"Successful. Base url is " + kMailbox}},
        {.name = "unknown page", .status = 200, .page = "unknown-intranet.html", .outcome = {.action = AnswerAction::NextAttempt, .mailboxUrl = kMailbox}},
        {.name = "no status", .status = 0, .page = "owa2010-premium-start.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::NoStatus, .mailboxUrl = kMailbox}},
        {.name = "forbidden", .status = 403, .page = "owa2010-premium-start.html", .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Failed, .mailboxUrl = kMailbox}},
        // clang-format on
    };
    for (const Case& c : cases) {
        // Reset per row, since the judge can rewrite them.
        QByteArray value = "v", formdir = "3";
        // bRetryAfterIsa starts true and must still be true after every row, failures included.
        COwaServerKind kind{.sMailboxUrl = kMailbox,
                            .nExchangeVersion = ExchangeVersion::Exchange2010,
                            .bIsE2007or2010 = true,
                            .bRetryAfterIsa = true};
        const CAnswerVerdict verdict =
            JudgeIsaSignInAnswer(c.status, LoadPage(c.page), kAnswered, true, value, formdir, kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        // Log lines must match exactly; rows without a log expect none, and the Waymark row logs
        // kMailbox although the kind ends with kAnswered.
        EXPECT_EQ(verdict.logLines, c.log) << c.name;
        EXPECT_TRUE(kind.bRetryAfterIsa) << c.name;
    }
}

// Office 365: only OWA 2010 opening pages finish as signed in; an OWA 2007 start page or the
// embedded Waymark layout gives another attempt.
TEST(Office365SignInAnswer, OnlyOwa2010PagesCount) {
    // Logged first for every 200 page that is not an OWA 2010 opening page, before any line about
    // what the page was.
    const QString falseLine = "DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = FALSE";
    struct Case {
        const char* name;
        unsigned status;
        const char* page;
        bool ie7OrLater;
        Outcome outcome;
        QStringList log = {};
    } cases[] = {
        // clang-format off
        {.name = "premium", .status = 200, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Done, .mailboxUrl = kAnswered}, .log = {"DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE", "Successful. OWA base url is " + kAnswered}},
        {.name = "premium, IE 6", .status = 200, .page = "owa2010-premium-start.html", .ie7OrLater = false, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::BrowserTooOld, .mailboxUrl = kAnswered}, .log = {"DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE", "Successful. OWA base url is " + kAnswered, "IE version is obsolete. OWA 2010 Premium UI requires IE7+."}},
        {.name = "Light", .status = 200, .page = "owa2010-basic-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::LightOnly, .mailboxUrl = kMailbox}, .log = {"DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE", "OWA 2010 Light. OWA Light is not supported!"}},
        // An OWA 2007 start page is not what Office 365 serves: the sign-in goes on.
        {.name = "2007 premium", .status = 200, .page = "owa2007-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::NextAttempt, .mailboxUrl = kMailbox}, .log = {falseLine}},
        {.name = "Waymark sub-frame", .status = 200, .page = "waymark-subframe.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::WaymarkPage, .mailboxUrl = kAnswered}, .log = {falseLine, "KP Waymark 2010 base page found. OWA base url is " + kMailbox}},
        {.name = "Waymark embedded layout", .status = 200, .page = "waymark-embed.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::NextAttempt, .mailboxUrl = kMailbox}, .log = {falseLine}},
        {.name = "language selection", .status = 200, .page = "owa2010-language-selection.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::LanguageSelection, .mailboxUrl = kMailbox}, .log = {falseLine, "OWA 2010 setup form - mailbox is accessed for the first time!"}},
        {.name = "error page", .status = 200, .page = "owa-error.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::OwaErrorPage, .mailboxUrl = kMailbox}, .log = {falseLine, "OWA 2010 error page"}},
        {.name = "no status", .status = 0, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::NoStatus, .mailboxUrl = kMailbox}},
        {.name = "not found", .status = 404, .page = "owa2010-premium-start.html", .ie7OrLater = true, .outcome = {.action = AnswerAction::Finish, .code = DiscoveryCode::Failed, .mailboxUrl = kMailbox}},
        // clang-format on
    };
    for (const Case& c : cases) {
        // Starts with only the mailbox address; the premium rows expect kAnswered afterwards.
        COwaServerKind kind{kMailbox};
        const CAnswerVerdict verdict = JudgeOffice365SignInAnswer(
            c.status, kHeaders, LoadPage(c.page), kAnswered, c.ie7OrLater, kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(verdict.logLines, c.log) << c.name;
        // The last answer's headers are always left for the user.
        EXPECT_EQ(verdict.sErrorText, kHeaders) << c.name;
    }
}

// Office365FollowUpUrl returns true only for a 302 whose Location is absolute, and writes the
// header value to location.
TEST(Office365FollowUpUrl, FollowsAUsableLocationOfA302) {
    const QString redirect =
        "HTTP/1.1 302 Found\r\nLocation: https://outlook.example.net/owa/\r\nContent-Length: "
        "0\r\n\r\n";
    // Output parameter; the 200 call below shows it emptied on a false return.
    QString location;
    EXPECT_TRUE(Office365FollowUpUrl(302, redirect, location));
    // Kept as the header carried it; the HTTP client reads past the blank and line end.
    EXPECT_EQ(location, " https://outlook.example.net/owa/\r");

    // Status 200 with the same headers returns false and empties location, so the earlier value
    // does not remain.
    EXPECT_FALSE(Office365FollowUpUrl(200, redirect, location));
    EXPECT_EQ(location, "");
    // A relative Location is refused.
    EXPECT_FALSE(
        Office365FollowUpUrl(302, "HTTP/1.1 302 Found\r\nLocation: /owa/\r\n\r\n", location));
    // No Location header at all also returns false.
    EXPECT_FALSE(Office365FollowUpUrl(302, "HTTP/1.1 302 Found\r\n\r\n", location));
}

}  // namespace
