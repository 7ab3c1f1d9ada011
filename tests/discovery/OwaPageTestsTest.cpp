#include "net/discovery/OwaPageTests.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "PageFixtures.h"
#include "net/discovery/OwaStartPage.h"

namespace {

struct ClassifyCase {
    const char* page;
    OwaPageKind kind;
};

// The page cases are named after their page ("owa2003_logon") and shown by it, so that
// the names CTest lists are the same in every build.
struct NamedByPage {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.page;
        name = name.substr(0, name.rfind('.'));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.page; }

class ClassifyPageTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyPageTest, RecognisesTheSignInForm) {
    EXPECT_EQ(ClassifyPage(LoadPage(GetParam().page)), GetParam().kind) << GetParam().page;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ClassifyPageTest,
    ::testing::Values(ClassifyCase{"owa2003-logon.html", OwaPage2003Logon},
                      ClassifyCase{"owa2007-logon.html", OwaPage2007Logon},
                      ClassifyCase{"owa2010-logon.html", OwaPage2010Logon},
                      ClassifyCase{"owa2016-logon.html", OwaPage2010Logon},
                      ClassifyCase{"owa2016-start.html", OwaPageNone},
                      ClassifyCase{"isa2004-logon.html", OwaPageIsa2004Logon},
                      ClassifyCase{"isa2006-logon.html", OwaPageIsa2006Logon},
                      ClassifyCase{"isa2006-getlogon-script.html", OwaPageIsa2006Logon},
                      ClassifyCase{"o365-login.html", OwaPageOffice365Login},
                      ClassifyCase{"owa2003-mailbox.html", OwaPageNone},
                      ClassifyCase{"owa2007-premium-start.html", OwaPageNone},
                      ClassifyCase{"owa2010-premium-start.html", OwaPageNone},
                      ClassifyCase{"owa2010-language-selection.html", OwaPageNone},
                      ClassifyCase{"waymark-subframe.html", OwaPageNone},
                      ClassifyCase{"o365-autologin.html", OwaPageNone},
                      ClassifyCase{"unknown-intranet.html", OwaPageNone}),
    NamedByPage());

TEST(ClassifyPage, MarkerOrderAndPositionRules) {
    const QString logonMarker = "<!-- OwaPage = ASP.auth_logon_aspx -->";
    const QString link8 = "<link type=\"text/css\" rel=\"stylesheet\" href=\"/owa/8.1/x.css\">";
    const QString destination = "<INPUT type=\"hidden\" name=\"destination\" value=\"d\">";
    const QString curl = "<input type=\"hidden\" id=\"curl\" name=\"curl\" value=\"c\">";
    const QString isaForm = "<form action=\"/CookieAuth.dll?Logon\">";

    // The OWA 2007/2010 pair may come in any order; the narrow search counts position 0.
    EXPECT_EQ(ClassifyPage(link8 + logonMarker), OwaPage2007Logon);
    EXPECT_EQ(ClassifyPage(logonMarker + link8), OwaPage2007Logon);
    // The stylesheet alone is a start page's, not a sign-in page.
    EXPECT_EQ(ClassifyPage("<html>" + link8), OwaPageNone);
    // An ISA input only counts after the ISA form action.
    EXPECT_EQ(ClassifyPage("<html>" + destination + isaForm), OwaPageNone);
    EXPECT_EQ(ClassifyPage("<html>" + curl + isaForm), OwaPageNone);
    EXPECT_EQ(ClassifyPage("<html>" + isaForm + destination + curl), OwaPageIsa2004Logon);
    EXPECT_EQ(ClassifyPage("<html>" + isaForm + curl), OwaPageIsa2006Logon);
    // The wide search never counts a match at the very first character.
    EXPECT_EQ(ClassifyPage("/exchweb/bin/auth/owaauth.dll"), OwaPageNone);
    EXPECT_EQ(ClassifyPage(" /exchweb/bin/auth/owaauth.dll"), OwaPage2003Logon);
    // An Office 365 page missing one of its three values is not one.
    QString o365 = LoadPage("o365-login.html");
    o365.replace("var srf_sRBlob='", "var srf_sRB='");
    EXPECT_EQ(ClassifyPage(o365), OwaPageNone);
}

struct StartPageCase {
    const char* page;
    bool owa2007;
    bool owa2010;
    bool premium;
};

void PrintTo(const StartPageCase& c, std::ostream* os) { *os << c.page; }

class StartPageTest : public ::testing::TestWithParam<StartPageCase> {};

TEST_P(StartPageTest, TellsVersionAndPremium) {
    const QByteArray page = LoadAnsiPage(GetParam().page);
    bool premium = !GetParam().premium;
    EXPECT_EQ(IsOwa2007StartPage(page, premium), GetParam().owa2007);
    if (GetParam().owa2007) {
        EXPECT_EQ(premium, GetParam().premium);
    }
    premium = !GetParam().premium;
    EXPECT_EQ(IsOwa2010StartPage(page, premium), GetParam().owa2010);
    if (GetParam().owa2010) {
        EXPECT_EQ(premium, GetParam().premium);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, StartPageTest,
    ::testing::Values(StartPageCase{"owa2007-premium-start.html", true, false, true},
                      StartPageCase{"owa2007-basic-start.html", true, false, false},
                      StartPageCase{"owa2010-premium-start.html", false, true, true},
                      StartPageCase{"owa2010-basic-start.html", false, true, false},
                      // A version link without a start-page marker is no start page.
                      StartPageCase{"owa2010-logon.html", false, false, false},
                      StartPageCase{"owa2010-language-selection.html", false, false, false}),
    NamedByPage());

TEST(StartPage, ReadsTheHrefOfEachLinkTag) {
    const QByteArray premium = "<!-- OwaPage = ASP.forms_premium_startpage_aspx -->";
    bool isPremium = false;
    // A later tag may carry the version; an earlier unrelated link does not stop the scan.
    EXPECT_TRUE(IsOwa2010StartPage(
        "<link rel=\"icon\" href=\"/favicon.ico\"><link href=\"14.3.1/a.css\">" + premium,
        isPremium));
    EXPECT_TRUE(isPremium);
    // The version must start the href or follow /owa/: "/x/14." and "114." do not count.
    EXPECT_FALSE(IsOwa2010StartPage("<link href=\"/x/14.3/a.css\">" + premium, isPremium));
    EXPECT_FALSE(IsOwa2010StartPage("<link href=\"114.3/a.css\">" + premium, isPremium));
    // The href is read inside the tag only.
    EXPECT_FALSE(IsOwa2007StartPage("<link rel=\"x\"><a href=\"8.1/a.css\">" + premium, isPremium));
    // A tag without closing ">" or quote reaches to the end of the page.
    EXPECT_TRUE(IsOwa2007StartPage(premium + "<link href=\"/owa/8.1/a.css", isPremium));
}

TEST(PageTests, WaymarkLanguageAndErrorPages) {
    EXPECT_TRUE(IsWaymarkPage(LoadAnsiPage("waymark-embed.html")));
    EXPECT_TRUE(IsWaymarkPage(LoadAnsiPage("waymark-subframe.html")));
    EXPECT_FALSE(IsWaymarkSubFramePage(LoadAnsiPage("waymark-embed.html")));
    EXPECT_TRUE(IsWaymarkSubFramePage(LoadAnsiPage("waymark-subframe.html")));
    // Each of the two script markers is needed.
    QByteArray noWarn = LoadAnsiPage("waymark-subframe.html");
    noWarn.replace("var g_TWWM_fWarn=", "var g_TWWM_other=");
    EXPECT_FALSE(IsWaymarkPage(noWarn));
    EXPECT_FALSE(IsWaymarkPage(LoadAnsiPage("owa2010-premium-start.html")));

    EXPECT_TRUE(IsLanguageSelectionPage(LoadAnsiPage("owa2010-language-selection.html")));
    EXPECT_FALSE(IsLanguageSelectionPage(LoadAnsiPage("owa-error.html")));
    EXPECT_TRUE(IsOwaErrorPage(LoadAnsiPage("owa-error.html")));
    EXPECT_FALSE(IsOwaErrorPage(LoadAnsiPage("owa2010-language-selection.html")));
}

TEST(Owa2003BasePage, TakesTheTrimmedBaseHref) {
    QString base = "unchanged";
    EXPECT_TRUE(IsOwa2003BasePage(LoadPage("owa2003-mailbox.html"), base));
    EXPECT_EQ(base, "https://mail.example.com/exchange/jdoe/");
}

TEST(Owa2003BasePage, EdgeCases) {
    const QString title = "<html><TITLE>Microsoft Outlook Web Access</TITLE>";
    QString base = "kept";
    // Without the title, or with the base tag before it, the page is not the mailbox page,
    // and the caller's address stays.
    EXPECT_FALSE(IsOwa2003BasePage("<html><BASE href=\"https://a/\">", base));
    EXPECT_FALSE(IsOwa2003BasePage("<html><BASE href=\"https://a/\">" + title.mid(6), base));
    EXPECT_FALSE(IsOwa2003BasePage(LoadPage("owa2003-logon.html"), base));
    EXPECT_EQ(base, "kept");
    // An unclosed tag or an empty href still identify the page but give no address.
    EXPECT_TRUE(IsOwa2003BasePage(title + "<BASE href=\"https://a/exchange/", base));
    EXPECT_EQ(base, "");
    base = "kept";
    EXPECT_TRUE(IsOwa2003BasePage(title + "<BASE href=\"\"><BODY>rest of the page</BODY>", base));
    EXPECT_EQ(base, "");
}

TEST(OwaStartPage, Build15StartPageTakesTheEwsPath) {
    bool premium = true;
    EXPECT_FALSE(IsOwa2010StartPage(LoadAnsiPage("owa2016-start.html"), premium));
    EXPECT_TRUE(IsOwa2013StartPage(LoadAnsiPage("owa2016-start.html")));
    EXPECT_FALSE(IsOwa2013StartPage(LoadAnsiPage("owa2010-premium-start.html")));

    COwaServerKind kind;
    CAnswerVerdict verdict;
    ASSERT_TRUE(JudgeOwaStartPage(LoadAnsiPage("owa2016-start.html"), "https://mail.example/owa/",
                                  false, kind, verdict));
    EXPECT_EQ(verdict.nCode, DiscoveryCode::Done);
    EXPECT_EQ(kind.nExchangeVersion, ExchangeVersion::Exchange2013);
    EXPECT_TRUE(kind.bIsE2007or2010);
    EXPECT_EQ(kind.sMailboxUrl, "https://mail.example/owa/");
}

}  // namespace
