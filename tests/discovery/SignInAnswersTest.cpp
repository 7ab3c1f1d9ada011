/*
 * Exercises the sign-in answer judges. Each judge reads an HTTP status, a header block and a page,
 * and returns a CAnswerVerdict holding an action, a finishing code, error text and log lines. It
 * also writes into the COwaServerKind it is handed. The table tests load each page with LoadPage,
 * give every row a fresh kind and compare through ExpectOutcome, so a row's expected mailbox
 * address shows whether the judge changed it. JudgeIsaSignInAnswer also rewrites the form values
 * passed to it by reference, and those updates are checked on the caller's variables.
 */
#include "net/signin/SignInAnswers.h"

#include <gtest/gtest.h>

#include "PageFixtures.h"

namespace {

// Every kind starts with this address, so rows that still expect it show the judge left
// sMailboxUrl alone.
const QString kMailbox = "https://mail.example.com/owa";
// Passed to the judges as the address that answered the post; rows expecting it as the mailbox
// address show the judge adopted it.
const QString kAnswered = "https://mail.example.com/owa/?bO=1";
const QString kHeaders = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
// Sent only with status 500 in the 2003 test, where the judge is expected to hand it back as the
// error text.
const QString kFailedHeaders = "HTTP/1.1 500 Internal Server Error\r\n\r\n";

// Expected outcome: the action, the code when finished, and the mailbox address after.
struct Outcome {
    AnswerAction action;
    int code;
    QString mailboxUrl;
};

// The code is compared only for Finish, so the code written in a NextAttempt row is never checked;
// the row name is streamed into each failure to tell rows apart.
void ExpectOutcome(const CAnswerVerdict& verdict, const COwaServerKind& kind,
                   const Outcome& expected, const char* name) {
    EXPECT_EQ(verdict.action, expected.action) << name;
    if (expected.action == AnswerAction::Finish) {
        EXPECT_EQ(verdict.nCode, expected.code) << name;
    }
    EXPECT_EQ(kind.sMailboxUrl, expected.mailboxUrl) << name;
}

// The status decides before the page: 0 finishes with code 9 and 500 with code 3, whatever the
// page is. On 200 the page decides: a mailbox page's base address becomes sMailboxUrl, an empty
// base keeps the configured address, and the sign-in form asks for another attempt.
TEST(Owa2003SignInAnswer, MailboxPageFormAgainOrFailure) {
    struct Case {
        const char* name;
        unsigned status;
        const char* page;
        Outcome outcome;
        // Empty expects no error text at all; only the 500 row expects the failure headers.
        std::optional<QString> errorText;
    } cases[] = {
        {"mailbox page",
         200,
         "owa2003-mailbox.html",
         {AnswerAction::Finish, 0, "https://mail.example.com/exchange/jdoe/"},
         {}},
        {"mailbox page with an empty base",
         200,
         "owa2003-mailbox-empty-base.html",
         {AnswerAction::Finish, 0, kMailbox},
         {}},
        // The sign-in page again carries no base tag: the password was refused.
        {"form again", 200, "owa2003-logon.html", {AnswerAction::NextAttempt, 0, kMailbox}, {}},
        {"no status", 0, "owa2003-mailbox.html", {AnswerAction::Finish, 9, kMailbox}, {}},
        {"server error",
         500,
         "owa2003-mailbox.html",
         {AnswerAction::Finish, 3, kMailbox},
         kFailedHeaders},
    };
    for (const Case& c : cases) {
        // A fresh kind per row keeps an address adopted by one row out of the next.
        COwaServerKind kind{kMailbox};
        const CAnswerVerdict verdict = JudgeOwa2003SignInAnswer(
            c.status, c.status == 500 ? kFailedHeaders : kHeaders, LoadPage(c.page), kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(verdict.sErrorText, c.errorText) << c.name;
    }
}

// Each kind starts at version 3 with bIsE2007or2010 set, so every row shows what the judge writes.
// A 2010 premium start page gives 4 and a 2007 one gives 3, both adopting the answered address.
// Rows expecting 0 show the version and the flag cleared. A false ie7OrLater changes only the 2010
// premium row, which then finishes with code 24 instead of 0.
TEST(Owa2007or2010SignInAnswer, PagesAfterThePost) {
    // Two MS-WebStorage headers; with them a 2003 mailbox page counts as success and a 2010 start
    // page is refused.
    const QString legacy =
        "HTTP/1.1 200 OK\r\nMS-WebStorage: 6.5.7638.1\r\nMS-WebStorage: 08.01.0240.003\r\n\r\n";
    struct Case {
        const char* name;
        unsigned status;
        QString headers;
        const char* page;
        bool ie7OrLater;
        Outcome outcome;
        // Expected nExchangeVersion; bIsE2007or2010 is expected set exactly when this is not zero.
        int exchangeVersion;
    } cases[] = {
        {"2010 premium, current browser",
         200,
         kHeaders,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::Finish, 0, kAnswered},
         4},
        {"2010 premium, IE 6",
         200,
         kHeaders,
         "owa2010-premium-start.html",
         false,
         {AnswerAction::Finish, 24, kAnswered},
         4},
        {"2007 premium, IE 6",
         200,
         kHeaders,
         "owa2007-premium-start.html",
         false,
         {AnswerAction::Finish, 0, kAnswered},
         3},
        {"2010 Light",
         200,
         kHeaders,
         "owa2010-basic-start.html",
         true,
         {AnswerAction::Finish, 22, kMailbox},
         4},
        {"Waymark page",
         200,
         kHeaders,
         "waymark-embed.html",
         true,
         {AnswerAction::Finish, 23, kAnswered},
         0},
        {"language selection",
         200,
         kHeaders,
         "owa2010-language-selection.html",
         true,
         {AnswerAction::Finish, 20, kMailbox},
         0},
        {"error page",
         200,
         kHeaders,
         "owa-error.html",
         true,
         {AnswerAction::Finish, 21, kMailbox},
         0},
        {"form again",
         200,
         kHeaders,
         "owa2010-logon.html",
         true,
         {AnswerAction::NextAttempt, 0, kMailbox},
         0},
        // An Exchange 2007 front end serving an Exchange 2003 mailbox answers with its page.
        {"2003 mailbox behind 2007",
         200,
         legacy,
         "owa2003-mailbox.html",
         true,
         {AnswerAction::Finish, 0, "https://mail.example.com/exchange/jdoe/"},
         0},
        {"2003 mailbox behind 2007, refused",
         200,
         legacy,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::NextAttempt, 0, kMailbox},
         0},
        {"no status",
         0,
         kHeaders,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::Finish, 9, kMailbox},
         0},
        {"redirect not followed",
         302,
         kHeaders,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::Finish, 3, kMailbox},
         0},
    };
    for (const Case& c : cases) {
        COwaServerKind kind{kMailbox, 3, true, false};
        const CAnswerVerdict verdict = JudgeOwa2007or2010SignInAnswer(
            c.status, c.headers, LoadPage(c.page), kAnswered, c.ie7OrLater, kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(kind.nExchangeVersion, c.exchangeVersion) << c.name;
        EXPECT_EQ(kind.bIsE2007or2010, c.exchangeVersion != 0) << c.name;
    }
}

// Given an OWA form behind ISA, the judge returns SignIn with that form's kind and logs one line
// naming it.
TEST(IsaSignInAnswer, OwaSignInFormsBehindIsa) {
    // The ISA form values held before the call; both are passed by reference and may be rewritten.
    QByteArray value = "Z2FowaZ2F", formdir = "3";
    COwaServerKind kind{kMailbox};
    CAnswerVerdict verdict = JudgeIsaSignInAnswer(200, LoadPage("owa2007-logon.html"), kAnswered,
                                                  true, value, formdir, kind);
    EXPECT_EQ(verdict.action, AnswerAction::SignIn);
    EXPECT_EQ(verdict.nSignInKind, OwaPage2007Logon);
    EXPECT_EQ(verdict.logLines, QStringList{"OWA 2007/2010 FBA form."});

    // The same kind and values are reused; only the page changes, and the sign-in kind and log
    // line follow it.
    verdict = JudgeIsaSignInAnswer(200, LoadPage("owa2003-logon.html"), kAnswered, true, value,
                                   formdir, kind);
    EXPECT_EQ(verdict.nSignInKind, OwaPage2003Logon);
    EXPECT_EQ(verdict.logLines, QStringList{"OWA 2003 FBA form."});
}

// When the ISA form comes back, the judge asks for another attempt and copies the form's values
// into the caller's variables.
TEST(IsaSignInAnswer, IsaFormAgainTakesItsNewValues) {
    COwaServerKind kind{kMailbox};
    QByteArray destination = "HTTPS://MAIL.EXAMPLE.COM/EXCHANGE/", none;
    CAnswerVerdict verdict = JudgeIsaSignInAnswer(200, LoadPage("isa2004-logon.html"), kAnswered,
                                                  true, destination, none, kind);
    EXPECT_EQ(verdict.action, AnswerAction::NextAttempt);
    // Only letter case differs: the value stays as it was.
    EXPECT_EQ(destination, "HTTPS://MAIL.EXAMPLE.COM/EXCHANGE/");
    // A different host is replaced by the page's value, which comes back in lower case.
    destination = "https://old.example.com/";
    JudgeIsaSignInAnswer(200, LoadPage("isa2004-logon.html"), kAnswered, true, destination, none,
                         kind);
    EXPECT_EQ(destination, "https://mail.example.com/exchange/");

    // The 2006 form carries both values, and both are overwritten.
    QByteArray curl = "Z2Fexchange", formdir = "1";
    verdict = JudgeIsaSignInAnswer(200, LoadPage("isa2006-logon.html"), kAnswered, true, curl,
                                   formdir, kind);
    EXPECT_EQ(verdict.action, AnswerAction::NextAttempt);
    EXPECT_EQ(curl, "Z2FowaZ2F");
    EXPECT_EQ(formdir, "3");
}

// Each kind starts with version 4 and both flags set, and every row expects bRetryAfterIsa still
// set afterwards. A recognised page logs the base address it settled on. An unknown intranet page
// asks for another attempt and logs nothing. Status 0 or 403 finishes with code 9 or 3, also
// without a log line.
TEST(IsaSignInAnswer, OwaPagesAfterThePost) {
    struct Case {
        const char* name;
        unsigned status;
        const char* page;
        Outcome outcome;
        // Expected log lines in order; empty means none.
        QStringList log;
    } cases[] = {
        {"2010 premium",
         200,
         "owa2010-premium-start.html",
         {AnswerAction::Finish, 0, kAnswered},
         {"Successful. OWA base url is " + kAnswered}},
        {"Waymark sub-frame layout",
         200,
         "waymark-subframe.html",
         {AnswerAction::Finish, 23, kAnswered},
         {"KP Waymark 2007/2010 base page found. OWA base url is " + kMailbox}},
        {"language selection",
         200,
         "owa2010-language-selection.html",
         {AnswerAction::Finish, 20, kMailbox},
         {"OWA 2007/2010 setup form."}},
        {"error page",
         200,
         "owa-error.html",
         {AnswerAction::Finish, 21, kMailbox},
         {"OWA 2007/2010 error page."}},
        {"2003 mailbox",
         200,
         "owa2003-mailbox.html",
         {AnswerAction::Finish, 0, "https://mail.example.com/exchange/jdoe/"},
         {"Successful. Base url is https://mail.example.com/exchange/jdoe/"}},
        {"2003 mailbox with an empty base",
         200,
         "owa2003-mailbox-empty-base.html",
         {AnswerAction::Finish, 0, kMailbox},
         {"Successful. Base url is " + kMailbox}},
        {"unknown page",
         200,
         "unknown-intranet.html",
         {AnswerAction::NextAttempt, 0, kMailbox},
         {}},
        {"no status", 0, "owa2010-premium-start.html", {AnswerAction::Finish, 9, kMailbox}, {}},
        {"forbidden", 403, "owa2010-premium-start.html", {AnswerAction::Finish, 3, kMailbox}, {}},
    };
    for (const Case& c : cases) {
        QByteArray value = "v", formdir = "3";
        COwaServerKind kind{kMailbox, 4, true, true};
        const CAnswerVerdict verdict =
            JudgeIsaSignInAnswer(c.status, LoadPage(c.page), kAnswered, true, value, formdir, kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(verdict.logLines, c.log) << c.name;
        EXPECT_TRUE(kind.bRetryAfterIsa) << c.name;
    }
}

// Only 2010 pages finish this sign-in, so a 2007 premium start page or the Waymark embedded layout
// asks for another attempt. Rows with a page to judge first log whether it is a 2010 opening page.
// The status 0 and 404 rows log nothing, so the status is judged before that line is written.
TEST(Office365SignInAnswer, OnlyOwa2010PagesCount) {
    // Logged first whenever the page is not a 2010 opening page.
    const QString falseLine = "DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = FALSE";
    struct Case {
        const char* name;
        unsigned status;
        const char* page;
        bool ie7OrLater;
        Outcome outcome;
        QStringList log;
    } cases[] = {
        {"premium",
         200,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::Finish, 0, kAnswered},
         {"DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE",
          "Successful. OWA base url is " + kAnswered}},
        {"premium, IE 6",
         200,
         "owa2010-premium-start.html",
         false,
         {AnswerAction::Finish, 24, kAnswered},
         {"DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE",
          "Successful. OWA base url is " + kAnswered,
          "IE version is obsolete. OWA 2010 Premium UI requires IE7+."}},
        {"Light",
         200,
         "owa2010-basic-start.html",
         true,
         {AnswerAction::Finish, 22, kMailbox},
         {"DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = TRUE",
          "OWA 2010 Light. OWA Light is not supported!"}},
        // An OWA 2007 start page is not what Office 365 serves: the sign-in goes on.
        {"2007 premium",
         200,
         "owa2007-premium-start.html",
         true,
         {AnswerAction::NextAttempt, 0, kMailbox},
         {falseLine}},
        {"Waymark sub-frame",
         200,
         "waymark-subframe.html",
         true,
         {AnswerAction::Finish, 23, kAnswered},
         {falseLine, "KP Waymark 2010 base page found. OWA base url is " + kMailbox}},
        {"Waymark embedded layout",
         200,
         "waymark-embed.html",
         true,
         {AnswerAction::NextAttempt, 0, kMailbox},
         {falseLine}},
        {"language selection",
         200,
         "owa2010-language-selection.html",
         true,
         {AnswerAction::Finish, 20, kMailbox},
         {falseLine, "OWA 2010 setup form - mailbox is accessed for the first time!"}},
        {"error page",
         200,
         "owa-error.html",
         true,
         {AnswerAction::Finish, 21, kMailbox},
         {falseLine, "OWA 2010 error page"}},
        {"no status",
         0,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::Finish, 9, kMailbox},
         {}},
        {"not found",
         404,
         "owa2010-premium-start.html",
         true,
         {AnswerAction::Finish, 3, kMailbox},
         {}},
    };
    for (const Case& c : cases) {
        COwaServerKind kind{kMailbox};
        const CAnswerVerdict verdict = JudgeOffice365SignInAnswer(
            c.status, kHeaders, LoadPage(c.page), kAnswered, c.ie7OrLater, kind);
        ExpectOutcome(verdict, kind, c.outcome, c.name);
        EXPECT_EQ(verdict.logLines, c.log) << c.name;
        // The last answer's headers are always left for the user.
        EXPECT_EQ(verdict.sErrorText, kHeaders) << c.name;
    }
}

// An address is returned only for a 302 whose Location is absolute, and it is the raw text from
// just after the colon up to the line feed.
TEST(Office365FollowUpUrl, FollowsAUsableLocationOfA302) {
    const QString redirect =
        "HTTP/1.1 302 Found\r\nLocation: https://outlook.example.net/owa/\r\nContent-Length: "
        "0\r\n\r\n";
    QString location;
    EXPECT_TRUE(Office365FollowUpUrl(302, redirect, location));
    // Kept as the header carried it; the HTTP client reads past the blank and line end.
    EXPECT_EQ(location, " https://outlook.example.net/owa/\r");

    // A status other than 302 fails and empties the output.
    EXPECT_FALSE(Office365FollowUpUrl(200, redirect, location));
    EXPECT_EQ(location, "");
    // A relative Location and a missing one both fail.
    EXPECT_FALSE(
        Office365FollowUpUrl(302, "HTTP/1.1 302 Found\r\nLocation: /owa/\r\n\r\n", location));
    EXPECT_FALSE(Office365FollowUpUrl(302, "HTTP/1.1 302 Found\r\n\r\n", location));
}

}  // namespace
