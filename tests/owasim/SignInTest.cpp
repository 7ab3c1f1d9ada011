// Each front end walked through its sign-in as the client does it, with the right and
// with a wrong password.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "Flows.h"

namespace kptest {
namespace {

using SignIn = std::function<Answer(TestBrowser&, const OwaSimProcess&, const QByteArray&)>;

// One front end's sign-in case: its switches, its sign-in walk, and two markers that tell a
// mailbox page from the sign-in form shown again after a refusal.
struct SignInCase {
    const char* name;
    QStringList arguments;
    SignIn signIn;
    QByteArray signedInMarker;  // what the page after a good sign-in carries
    QByteArray formMarker;      // what the page after a refused sign-in carries
};

// Prints a parameter by its name in gtest output.
void PrintTo(const SignInCase& c, std::ostream* os) { *os << c.name; }

// kPremium marks the premium start page reached after sign-in; kOwaLogon marks the 2007/2010 logon
// form.
const QByteArray kPremium = "<!-- OwaPage = ASP.forms_premium_startpage_aspx -->";
const QByteArray kOwaLogon = "<!-- OwaPage = ASP.auth_logon_aspx -->";

// Captures the version so signInIsa fits the three-argument SignIn type. 2006 scrapes curl and
// formdir; other versions scrape destination.
SignIn isa(int version) {
    return [version](TestBrowser& b, const OwaSimProcess& s, const QByteArray& p) {
        return signInIsa(b, s, version, p);
    };
}

// Each name becomes a test suffix. The OWA 2007/2010 rows tell versions apart by the href prefix
// on the mailbox page, for example "href=\"8.1." for owa2007_81.
std::vector<SignInCase> cases() {
    // signInOwa is wrapped in lambdas because its fourth parameter only has a default, and a
    // four-parameter function cannot be stored as a three-argument SignIn.
    return {
        {"owa2003",
         {"--frontend", "owa2003"},
         signInOwa2003,
         "<BASE href=\"",
         "/exchweb/bin/auth/owaauth.dll"},
        {"owa2007_81",
         {"--frontend", "owa2007-8.1"},
         [](auto& b, auto& s, auto& p) { return signInOwa(b, s, p); },
         "href=\"8.1.",
         kOwaLogon},
        {"owa2007_83",
         {"--frontend", "owa2007-8.3"},
         [](auto& b, auto& s, auto& p) { return signInOwa(b, s, p); },
         "href=\"8.3.",
         kOwaLogon},
        {"owa2010",
         {"--frontend", "owa2010"},
         [](auto& b, auto& s, auto& p) { return signInOwa(b, s, p); },
         "href=\"14.",
         kOwaLogon},
        {"isa2006_owa2010",
         {"--frontend", "owa2010", "--isa", "2006"},
         isa(2006),
         kPremium,
         "<input type=\"hidden\" id=\"curl\" name=\"curl\" value=\""},
        {"isa2004_owa2003",
         {"--frontend", "owa2003", "--isa", "2004"},
         isa(2004),
         "<BASE href=\"",
         "<INPUT type=\"hidden\" name=\"destination\" value=\""},
        {"office365", {"--frontend", "o365"}, signInOffice365, kPremium, "var srf_sRBlob='"},
        {"waymark", {"--frontend", "waymark"}, signInWaymark, kPremium, kOwaLogon},
    };
}

// Parametrised over cases(); each instance runs one front end.
class SignInTest : public ::testing::TestWithParam<SignInCase> {};

// The wrong password goes first, on a browser of its own, so its cookies cannot help the good
// sign-in. The refusal must come back as 200 with the form marker, not as an error status. The
// request log must then hold the refusal reason.
TEST_P(SignInTest, rightPasswordReachesTheMailboxAndWrongOneShowsTheFormAgain) {
    const SignInCase& c = GetParam();
    OwaSimProcess sim(c.arguments + account());
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();

    TestBrowser refused;
    const Answer again = c.signIn(refused, sim, "wrong");
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body.contains(c.formMarker)) << again.body.toStdString();
    EXPECT_FALSE(again.body.contains(c.signedInMarker));

    TestBrowser browser;
    const Answer page = c.signIn(browser, sim, kPassword);
    EXPECT_EQ(page.result, CURLE_OK);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(c.signedInMarker)) << page.body.toStdString();

    bool refusalLogged = false;
    // Scans every logged request; any entry carrying that rejection text satisfies the check.
    for (const QJsonValue& v : sim.state()["requests"].toArray())
        refusalLogged |= v.toObject()["rejection"].toString() == "wrong user name or password";
    EXPECT_TRUE(refusalLogged);
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, SignInTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// After sign-in on the 8.3 front end, the start page carries the build header and the UserContext
// cookie. The final URL equals the mailbox URL, so the sign-in post's redirects ended there.
TEST(SignIn, owa2007And2010StartPagesSetTheUserContextCookieAndBuildHeader) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2007-8.3"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const Answer page = signInOwa(b, sim);
    EXPECT_EQ(page.header("X-OWA-Version"), "8.3.83.6");
    EXPECT_FALSE(b.cookie("UserContext").isEmpty());
    EXPECT_EQ(page.url, sim.mailboxUrl());
}

// Two fresh browsers sign in to one simulator. With --deterministic-tokens all three cookies match
// between the two runs; without it the session and canary must differ. The defaulted == compares
// all three fields.
TEST(SignIn, deterministicTokensRepeatAtEverySignInAndOnlyWithTheSwitch) {
    struct Tokens {
        QByteArray session, cadata, canary;
        bool operator==(const Tokens&) const = default;
    };
    // Uses EXPECT rather than ASSERT inside the lambda, because ASSERT macros only compile in
    // functions returning void.
    auto signInTwice = [](const QStringList& extra) {
        OwaSimProcess sim(QStringList{"--frontend", "owa2010"} + extra + account());
        EXPECT_TRUE(sim.start());
        std::vector<Tokens> seen;
        for (int i = 0; i < 2; ++i) {
            TestBrowser b;
            EXPECT_EQ(signInOwa(b, sim).status, 200);
            seen.push_back({b.cookie("sessionid"), b.cookie("cadata"), b.cookie("UserContext")});
            EXPECT_FALSE(seen.back().session.isEmpty());
            EXPECT_FALSE(seen.back().canary.isEmpty());
        }
        return seen;
    };
    const std::vector<Tokens> fixed = signInTwice({"--deterministic-tokens"});
    EXPECT_TRUE(fixed[0] == fixed[1]);
    const std::vector<Tokens> random = signInTwice({});
    EXPECT_FALSE(random[0].session == random[1].session);
    EXPECT_FALSE(random[0].canary == random[1].canary);
}

TEST(SignIn, office365MailboxLivesOnASecondHostName) {
    OwaSimProcess sim(QStringList{"--frontend", "o365"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const Answer page = signInOffice365(b, sim, kPassword);
    EXPECT_EQ(page.url, QString("http://localhost:%1/owa/").arg(sim.port()));
    // The sign-in host knows no mailbox session: the cookies belong to the mailbox host.
    const Answer loginHost = b.get(sim.origin() + "/owa/?ae=Item&a=New&t=IPM.Note", false);
    EXPECT_EQ(loginHost.status, 302);
    EXPECT_TRUE(loginHost.header("Location").contains("/login.srf"));
}

// The first post carries a forged PPSX with a real PPFT and is refused for the PPSX. The identical
// second post is refused for the PPFT, so the first post spent it even though it failed. The log
// entries are checked in that order.
TEST(SignIn, office365RefusesAReplayedPpftAndAForeignRBlob) {
    OwaSimProcess sim(QStringList{"--frontend", "o365"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const Answer login = b.get(sim.mailboxUrl());
    const QByteArray post = between(login.body, "var srf_uPost='", "';");
    const QByteArray ppft = between(login.body, "id=\"i0327\" value=\"", "\"");
    const QByteArray body =
        "login=alice&passwd=x&type=11&LoginOptions=3&NewUser=1&MEST=&PPSX=forged&PPFT=" + ppft +
        "&idsbho=1&PwdPad=&sso=&i1=&i2=1&i3=&i4=&i12=1";
    EXPECT_EQ(b.post(QString::fromUtf8(post), body, "application/x-www-form-urlencoded").status,
              400);
    // The PPFT was spent by the first post.
    EXPECT_EQ(b.post(QString::fromUtf8(post), body, "application/x-www-form-urlencoded").status,
              400);
    const auto entries = logEntries(sim.state(), "/ppsecure/post.srf");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0]["rejection"].toString().contains("PPSX"));
    EXPECT_TRUE(entries[1]["rejection"].toString().contains("PPFT"));
}

// The basic-auth front end answers no credentials and a wrong password both with 401. Only the
// right pair gets the page, whose BASE href joins the origin with /exchange/alice/.
TEST(SignIn, basicAuthenticationChallengesUntilTheRightCredentialsCome) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2003-basic"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser anonymous;
    const Answer challenge = anonymous.get(sim.mailboxUrl());
    EXPECT_EQ(challenge.status, 401);
    EXPECT_TRUE(challenge.header("WWW-Authenticate").startsWith("Basic realm="));

    TestBrowser wrong;
    wrong.setBasicAuth(kUser, "nope");
    EXPECT_EQ(wrong.get(sim.mailboxUrl()).status, 401);

    TestBrowser right;
    right.setBasicAuth(kUser, kPassword);
    const Answer base = right.get(sim.mailboxUrl());
    EXPECT_EQ(base.status, 200);
    EXPECT_TRUE(base.body.contains("Outlook Web Access</TITLE>"));
    EXPECT_TRUE(
        base.body.contains("<BASE href=\"" + sim.origin().toUtf8() + "/exchange/alice/\">"));
}

// Each switch gets its own simulator. The page after sign-in must carry that row's marker and
// never the premium start page. The --light marker stops at a prefix, so any basic page matches.
TEST(SignIn, pagesAfterSignInCanBeLightLanguageSelectionOrError) {
    const struct {
        const char* option;
        QByteArray marker;
    } rows[] = {{"--light", "<!-- OwaPage = ASP.forms_basic_"},
                {"--first-logon", "<!-- OwaPage = ASP.languageselection_aspx -->"},
                {"--error-page", "<body class=\"err\">"}};
    for (const auto& row : rows) {
        OwaSimProcess sim(QStringList{"--frontend", "owa2010", row.option} + account());
        ASSERT_TRUE(sim.start());
        TestBrowser b;
        const Answer page = signInOwa(b, sim);
        EXPECT_TRUE(page.body.contains(row.marker)) << row.option;
        EXPECT_FALSE(page.body.contains(kPremium)) << row.option;
    }
}

// Each row breaks one rule of the sign-in post: a misspelled username field, an extra field, a
// wrong content type, a destination on another host, or trusted=7. Every row must get 400, and the
// reason must appear in the log.
TEST(SignIn, signInFormWithAWrongFieldIsRefusedWithItsReason) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const QString post = sim.origin() + "/owa/auth/owaauth.dll";
    const QByteArray dest = urlEncode(sim.mailboxUrl().toUtf8());
    const struct {
        QByteArray body, contentType, reason;
    } rows[] = {
        {"destination=" + dest + "&flags=4&usrname=alice&password=x&forcedownlevel=0&trusted=4",
         "application/x-www-form-urlencoded", "missing form field 'username'"},
        {"destination=" + dest +
             "&flags=4&username=alice&password=x&forcedownlevel=0&trusted=4&extra=1",
         "application/x-www-form-urlencoded", "unknown form field 'extra'"},
        {"destination=" + dest + "&flags=4&username=alice&password=x&forcedownlevel=0&trusted=4",
         "text/plain", "Content-Type"},
        {"destination=http%3A%2F%2Fevil.example%2F&flags=4&username=alice&password=x&"
         "forcedownlevel=0&trusted=4",
         "application/x-www-form-urlencoded", "another server"},
        {"destination=" + dest + "&flags=4&username=alice&password=x&forcedownlevel=0&trusted=7",
         "application/x-www-form-urlencoded", "trusted must be 0 or 4"},
    };
    for (const auto& row : rows) {
        const Answer a = b.post(post, row.body, row.contentType);
        EXPECT_EQ(a.status, 400) << row.reason.toStdString();
        // The log grows across rows on the same simulator, so only its last owaauth.dll entry
        // belongs to this row.
        const auto entries = logEntries(sim.state(), "/owa/auth/owaauth.dll");
        ASSERT_FALSE(entries.isEmpty());
        EXPECT_TRUE(entries.last()["rejection"].toString().contains(QString::fromUtf8(row.reason)))
            << entries.last()["rejection"].toString().toStdString();
    }
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

// An unsigned GET of the mailbox URL returns the wrapper page with its iframe. The sub-frame URL
// returns the OWA logon form, which is where signInWaymark posts.
TEST(SignIn, waymarkPageWrapsOwaInItsSubFrame) {
    OwaSimProcess sim(QStringList{"--frontend", "waymark"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const Answer page = b.get(sim.mailboxUrl());
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("//TALLOWIND WAYMARK START"));
    EXPECT_TRUE(page.body.contains("var g_TWWM_fWarn="));
    EXPECT_TRUE(page.body.contains("<iframe id=\"twwmsubfr\""));
    const Answer frame = b.get(sim.mailboxUrl() + "?twwmsubfr=1");
    EXPECT_TRUE(frame.body.contains("<!-- OwaPage = ASP.auth_logon_aspx -->"));
}

// With --redirect-to, the configured address answers with a 302 to localhost on the same port, and
// following it ends on logon.aspx there. The sign-in post to localhost still names the original
// mailbox URL as destination and must be accepted.
TEST(SignIn, configuredAddressRedirectsToAnotherHost) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2010", "--redirect-to", "http://localhost"} +
                      account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    const Answer moved = b.get(sim.mailboxUrl(), false);
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(moved.header("Location"),
              QString("http://localhost:%1/owa/").arg(sim.port()).toUtf8());
    const Answer followed = b.get(sim.mailboxUrl());
    EXPECT_TRUE(followed.url.startsWith(
        QString("http://localhost:%1/owa/auth/logon.aspx").arg(sim.port())));
    // The client still names the configured address as destination; it is this server.
    const Answer page =
        b.post(QString("http://localhost:%1/owa/auth/owaauth.dll").arg(sim.port()),
               owaSignInBody(sim.mailboxUrl()), "application/x-www-form-urlencoded", true);
    EXPECT_TRUE(page.body.contains("ASP.forms_premium_startpage_aspx"));
    EXPECT_EQ(page.url, QString("http://localhost:%1/owa/").arg(sim.port()));
}

// The config file supplies the account (user bob, with a space in the password, sent as %20), the
// signature and compose font that PROPFIND returns, and a fault list active from the start. That
// fault makes Cmd=new answer 500.
TEST(SignIn, accountAndSettingsComeFromAConfigFile) {
    QTemporaryDir dir;
    QFile config(dir.filePath("owasim.json"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"user": "bob", "password": "pa ss", "signatureHtml": "<p>Bob</p>",
                     "font": {"name": "Verdana", "size": "3", "flags": 2},
                     "unresolvable": ["ghost"], "faults": ["newmail:status=500"]})");
    config.close();
    // No account() here: the user and password come only from the config file.
    OwaSimProcess sim({"--frontend", "owa2003", "--config", dir.filePath("owasim.json")});
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    b.get(sim.mailboxUrl());
    const QByteArray body =
        "destination=" + urlEncode(sim.mailboxUrl().toUtf8()) +
        "&flags=6&username=bob&password=pa%20ss&SubmitCreds=Log+On&forcedownlevel=0&trusted=4";
    const Answer base = b.post(sim.origin() + "/exchweb/bin/auth/owaauth.dll", body,
                               "application/x-www-form-urlencoded", true);
    EXPECT_TRUE(base.body.contains("/exchange/bob/\">"));
    const Answer dav = b.request(
        "PROPFIND", sim.mailboxUrl() + "bob/",
        "<d:propfind xmlns:d='DAV:' xmlns:f='http://schemas.microsoft.com/exchange/'>"
        "<d:prop><f:signaturehtml/><f:composefontname/><f:composefontflags/></d:prop></d:propfind>",
        {"Depth: 0", "Content-Type: text/xml"}, false);
    // The signature comes back entity-escaped inside the XML answer.
    EXPECT_TRUE(dav.body.contains("&lt;p&gt;Bob&lt;/p&gt;"));
    EXPECT_TRUE(dav.body.contains(">Verdana</c:composefontname>"));
    EXPECT_TRUE(dav.body.contains(">2</c:composefontflags>"));
    EXPECT_EQ(b.get(sim.mailboxUrl() + "bob/Drafts/?Cmd=new").status, 500);
}

}  // namespace
}  // namespace kptest

namespace kptest {
namespace {

// A public sign-in post (privateComputer false), sent without a prior GET. The log must record
// flags and trusted as "0" and the destination, and must leave username and password out of the
// logged fields.
TEST(SignIn, requestLogShowsWhetherAPublicOrPrivateSignInWasChosen) {
    OwaSimProcess sim(QStringList{"--frontend", "owa2007-8.3"} + account());
    ASSERT_TRUE(sim.start());
    TestBrowser b;
    b.post(sim.origin() + "/owa/auth/owaauth.dll", owaSignInBody(sim.mailboxUrl(), false),
           "application/x-www-form-urlencoded");
    const auto entries = logEntries(sim.state(), "/owa/auth/owaauth.dll");
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject fields = entries[0]["fields"].toObject();
    EXPECT_EQ(fields["flags"].toString(), "0");
    EXPECT_EQ(fields["trusted"].toString(), "0");
    EXPECT_EQ(fields["destination"].toString(), sim.mailboxUrl());
    EXPECT_FALSE(fields.contains("password"));
    EXPECT_FALSE(fields.contains("username"));
}

}  // namespace
}  // namespace kptest
