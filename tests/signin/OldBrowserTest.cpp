// An Internet Explorer version below 7 in the registry: the OWA 2010 premium pages are
// refused for it, OWA 2007's are not. The version is read once per process, so these
// cases have a process of their own and every one of them sets the same value.
#include "SimulatorDiscovery.h"

#include "common/Language.h"
#include "net/http/HttpHelpers.h"

namespace {

struct OldBrowserCase {
    const char* name;
    QStringList arguments;
    int code;
    int textId;  // 0: no text
    int exchangeVersion;
};

void PrintTo(const OldBrowserCase& c, std::ostream* os) { *os << c.name; }

class OldBrowserTest : public SimulatorDiscoveryTest,
                       public ::testing::WithParamInterface<OldBrowserCase> {
protected:
    void SetUp() override {
        sandbox.WriteMachineHive(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer]\n"
            "\"Version\"=\"6.0.2900.2180\"\n");
        SimulatorDiscoveryTest::SetUp();
    }
};

TEST_P(OldBrowserTest, Owa2010PremiumNeedsVersion7) {
    const OldBrowserCase& c = GetParam();
    ASSERT_FALSE(IsIE7OrLater());
    ASSERT_TRUE(StartSimulator(c.arguments));

    EXPECT_EQ(Discover(), c.code) << errorText.toStdString();

    EXPECT_EQ(kind.nExchangeVersion, c.exchangeVersion);
    EXPECT_TRUE(kind.bIsE2007or2010);
    if (c.textId != 0) {
        EXPECT_EQ(resultCode, c.code);
        EXPECT_EQ(errorText, LoadText(c.textId));
    }
    const auto posts = RequestsOfStep("signin");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0]["headers"].toObject()["User-Agent"].toString().contains("MSIE 6.0"));
}

INSTANTIATE_TEST_SUITE_P(Pages, OldBrowserTest,
                         ::testing::Values(OldBrowserCase{"Owa2010Premium",
                                                          {"--frontend", "owa2010"},
                                                          DiscoveryCode::BrowserTooOld,
                                                          320,
                                                          ExchangeVersion::Exchange2010},
                                           // The Light page is what OWA 2010 falls back to for an
                                           // old browser: the user is told the cause they can fix.
                                           OldBrowserCase{"Owa2010Light",
                                                          {"--frontend", "owa2010", "--light"},
                                                          DiscoveryCode::LightOnly,
                                                          320,
                                                          ExchangeVersion::Exchange2010},
                                           OldBrowserCase{"Owa2007Premium",
                                                          {"--frontend", "owa2007-8.3"},
                                                          DiscoveryCode::Done,
                                                          0,
                                                          ExchangeVersion::Exchange2007}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
