/*
 * Tests how a redirect seen during discovery becomes a new mailbox address. SplitAddressRoot cuts
 * an address into a root (scheme and host up to the first slash after them) and the rest.
 * RedirectedMailboxAddress joins the answered address's root with the configured path. It gives
 * empty when the two roots match regardless of letter case and surrounding blanks.
 * CheckRedirection asks the user through the scripted interface and stores the offered address
 * only on Yes.
 */
#include "net/discovery/Redirection.h"

#include <gtest/gtest.h>

#include "common/Settings.h"
#include "common/ui/ScriptedUserInterface.h"
#include "support/XdgSandbox.h"

namespace {

// Blanks around the address are trimmed while the root keeps its letter case. With no slash after
// the host, the whole address is the root. With no scheme, the first slash ends the root.
TEST(SplitAddressRoot, RootEndsAtTheFirstSlashAfterTheScheme) {
    struct Case {
        QString address, root, path;
    } cases[] = {
        {"http://a.example.com/exchange/user", "http://a.example.com/", "exchange/user"},
        {"  HTTPS://A.example.com/owa/  ", "HTTPS://A.example.com/", "owa/"},
        {"https://a.example.com", "https://a.example.com", ""},
        {"a.example.com/owa", "a.example.com/", "owa"},
    };
    for (const Case& c : cases) {
        const CAddressRoot parts = SplitAddressRoot(c.address);
        EXPECT_EQ(parts.sRoot, c.root) << c.address.toStdString();
        EXPECT_EQ(parts.sPath, c.path) << c.address.toStdString();
    }
}

TEST(RedirectedMailboxAddress, OffersTheAnsweredRootWithTheConfiguredPath) {
    EXPECT_EQ(RedirectedMailboxAddress("http://a.example.com/exchange/user",
                                       "https://a.example.com/owa/"),
              "https://a.example.com/exchange/user");
    EXPECT_EQ(RedirectedMailboxAddress("https://old.example.com/owa",
                                       "https://new.example.com/owa/?ae=1"),
              "https://new.example.com/owa");
    // Letter case and surrounding blanks are no redirection.
    EXPECT_EQ(
        RedirectedMailboxAddress(" https://MAIL.example.com/owa ", "https://mail.EXAMPLE.com/owa/"),
        "");
    // Same host with a different path is no redirection, because only the roots are compared.
    EXPECT_EQ(RedirectedMailboxAddress("https://mail.example.com/exchange",
                                       "https://mail.example.com/owa/"),
              "");
}

// SetUp installs the strings the question text is built from and routes questions to ui. TearDown
// unhooks it so no later test reaches this fixture's destroyed ui.
class CheckRedirectionTest : public XdgSandboxTest {
protected:
    void SetUp() override {
        InstallComposerStrings();
        SetUserInterface(&ui);
    }
    void TearDown() override { SetUserInterface(nullptr); }

    // Empty when no mailbox address has been stored.
    QString StoredAddress() {
        QString url;
        return GetMailboxURL(url) ? url : QString();
    }

    CScriptedUserInterface ui;
};

TEST_F(CheckRedirectionTest, YesStoresTheOfferedAddress) {
    ui.QueueMessageAnswer(MessageBoxResult::Yes);
    CheckRedirection("http://a.example.com/exchange/user", "https://a.example.com/owa/");

    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].flags, 0x44u);
    EXPECT_EQ(ui.Questions()[0].text,
              "Kitepost has detected a redirection to the following address:\n"
              "      https://a.example.com/exchange/user\n\n"
              "Would you like to update the Kitepost configuration automatically?");
    EXPECT_EQ(StoredAddress(), "https://a.example.com/exchange/user");
}

TEST_F(CheckRedirectionTest, NoStoresNothing) {
    ui.QueueMessageAnswer(MessageBoxResult::No);
    CheckRedirection("http://a.example.com/exchange/user", "https://a.example.com/owa/");
    EXPECT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(StoredAddress(), "");
}

// No answer is queued, so any question would go unanswered. The roots differ only in letter case,
// so nothing is asked and nothing is unexpected.
TEST_F(CheckRedirectionTest, SameRootAsksNothing) {
    CheckRedirection("https://A.example.com/exchange/user", "https://a.example.com/owa/");
    EXPECT_TRUE(ui.Questions().empty());
    EXPECT_TRUE(ui.Unexpected().empty());
}

}  // namespace
