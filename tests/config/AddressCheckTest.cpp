// "Check Address" on the General page against tools/owasim: the discovery and sign-in of
// a mail build, run while the sheet keeps answering, with the page's status and messages
// as the user sees them.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ConfigFixture.h"
#include "OwaSimProcess.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgAdvance.h"
#include "config/DlgGeneral.h"
#include "net/http/CookieJar.h"
#include "support/CookieJarReset.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Kind = CScriptedUserInterface::Kind;

const QString kUser = QStringLiteral("alice");
// The password holds a blank, a '+' and an '&', so a sign-in that succeeds with it shows that
// these characters reach the simulator intact.
const QString kPassword = QStringLiteral("s3cret pass+word&more");

// A loopback port whose connections the kernel takes into the listen queue and nobody
// ever answers.
class CSilentListener {
public:
    // A connection to the loopback port completes into the listen queue of 8. No accept is ever
    // called, so the client waits for a reply until its own timeout.
    CSilentListener() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // With sin_port left zero, bind lets the kernel pick a free port, and getsockname reads it
        // back into `address`. Any failing step returns early and leaves m_port at 0, which the
        // timeout test asserts against.
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_socket, 8) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    // A failed socket() leaves m_socket at -1, so close runs only on a socket that was created.
    ~CSilentListener() {
        if (m_socket >= 0) close(m_socket);
    }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Each test starts its own simulator through StartSimulator. `sim` stays null until then, so
// Methods is usable only after that call.
class AddressCheckTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Cookies are dropped before every test, so no session from an earlier test's sign-in
        // carries into this one.
        ForgetAllCookies();
    }

    // Starts the simulator with the account; its mailbox becomes the user's address.
    void StartSimulator(const QStringList& arguments) {
        // The account arguments go after the caller's, so every simulator serves the same user and
        // password that the tests type and queue.
        sim = std::make_unique<kptest::OwaSimProcess>(
            arguments + QStringList{"--user", kUser, "--password", kPassword});
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        // The settings now name the simulator's mailbox instead of the fixture's default, so the
        // General page opens on it and the check contacts it.
        SetMailboxURL(sim->mailboxUrl());
    }

    // Opens the sheet, types the logon into the Security page (when `typedPassword` is
    // given and the page is there), presses "Check Address", lets `after` look, and
    // presses OK.
    void Check(const QString* typedPassword,
               const std::function<void(CCustomPropertySheet&, CDlgGeneral&)>& after) {
        // RunApp reports false when no sheet was shown, so the EXPECT catches a sheet that never
        // opened. Everything inside runs while the sheet is up.
        EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
            auto* general = static_cast<CDlgGeneral*>(sheet.Page(0));
            // The cast gives null when policy hides the Security page. A null typedPassword types
            // nothing, so the check starts from whatever logon is stored.
            if (auto* security = qobject_cast<CDlgAdvance*>(sheet.Page(1));
                security && typedPassword) {
                sheet.SetActivePage(security);
                // The name is typed with surrounding blanks; the wrong-password test asserts that
                // the prompt received it trimmed.
                security->UserNameBox()->setText("  " + kUser + " ");
                security->PasswordBox()->setText(*typedPassword);
                sheet.SetActivePage(general);
            }
            // The next line expects the sheet no longer busy right after click(). The whole check,
            // requests and prompts included, therefore has to finish inside the click.
            general->CheckButton()->click();
            EXPECT_FALSE(sheet.IsBusy());
            after(sheet, *general);
            // The Security page's own Apply would need a stored-logon store; these
            // tests look at the General page's values.
            if (auto* security = qobject_cast<CDlgAdvance*>(sheet.Page(1)))
                security->SetModified(false);
            // Only the General page's Apply runs. It stores the address and its check state, which
            // the tests then read back from the user hive.
            sheet.Page(0)->OnApply();
        }));
    }

    // Each request the simulator recorded becomes "METHOD target", in the order of its request
    // list, so tests can assert which request came last.
    std::vector<QString> Methods() const {
        std::vector<QString> methods;
        for (const auto& entry : sim->state()["requests"].toArray())
            methods.push_back(entry.toObject()["method"].toString() + " " +
                              entry.toObject()["target"].toString());
        return methods;
    }

    std::unique_ptr<kptest::OwaSimProcess> sim;
};

// Success shows on the page's state and on its status tooltip, and Apply becomes enabled. After
// Apply the hive holds AddressChecked and the address exactly as configured.
TEST_F(AddressCheckTest, Owa2010WithTheTypedLogonIsChecked) {
    StartSimulator({"--frontend", "owa2010"});
    Check(&kPassword, [](CCustomPropertySheet& sheet, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::AddressChecked);
        EXPECT_EQ(general.StatusIcon()->toolTip(), "Address checked");
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    });
    EXPECT_TRUE(ui.Questions().empty());
    EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::AddressChecked);
    EXPECT_EQ(UserText(kValueURL), sim->mailboxUrl()) << "the check itself changes nothing";
}

TEST_F(AddressCheckTest, AWrongPasswordThenCancelLeavesTheAddressUnchecked) {
    StartSimulator({"--frontend", "owa2010"});
    // The queued false cancels the form prompt that the rejected password brings up. TearDown
    // fails the test if that answer is never asked for.
    ui.QueueFormCredentials(false);
    const QString wrong = "wrong";
    Check(&wrong, [](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::NotChecked);
    });
    // Only the prompt is recorded, so a cancelled sign-in adds no error message and leaves the
    // state NotChecked rather than CheckFailed.
    ASSERT_EQ(ui.Questions().size(), 1u) << "the prompt, and no message after it";
    EXPECT_EQ(ui.Questions()[0].kind, Kind::FormCredentials);
    EXPECT_EQ(ui.Questions()[0].form.userName, kUser) << "typed with blanks, sent trimmed";
    EXPECT_TRUE(ui.Questions()[0].form.savingAllowed);
    EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::NotChecked);
}

TEST_F(AddressCheckTest, OwaLightIsReportedAsNotSupported) {
    // With --light the check ends in one message box carrying the configuration caption, and both
    // the page and the hive record CheckFailed.
    StartSimulator({"--frontend", "owa2010", "--light"});
    Check(&kPassword, [](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::CheckFailed);
        EXPECT_EQ(general.StatusIcon()->toolTip(), "Address check failed");
    });
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].text, "OWA Light is not supported");
    EXPECT_EQ(ui.Questions()[0].caption, "Tallowind Kitepost Configuration");
    EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::CheckFailed);
}

// For the owa2003 front end the check ends with a PROPFIND on the user's mailbox folder. The
// simulator's 207 answer to that last request is what the test looks for, and the whole request is
// dumped if it differs.
TEST_F(AddressCheckTest, Exchange2003MailboxIsConfirmedWithAPropfind) {
    StartSimulator({"--frontend", "owa2003"});
    Check(&kPassword, [](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::AddressChecked);
    });
    EXPECT_TRUE(ui.Questions().empty());
    const auto methods = Methods();
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.back(), "PROPFIND /exchange/alice/");
    const QJsonObject last = sim->state()["requests"].toArray().last().toObject();
    EXPECT_EQ(last["status"].toInt(), 207) << QJsonDocument(last).toJson().toStdString();
}

// Behind the basic front end, the PROPFIND session meets a challenge. One queued HTTP credentials
// answer with the same account satisfies it.
TEST_F(AddressCheckTest, Exchange2003BehindBasicAsksAgainForThePropfind) {
    StartSimulator({"--frontend", "owa2003-basic"});
    // The confirming session goes without credentials: the server's prompt answers.
    ui.QueueHttpCredentials(true, kUser, kPassword);
    Check(&kPassword, [](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::AddressChecked);
    });
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].kind, Kind::HttpCredentials);
    EXPECT_EQ(Methods().back(), "PROPFIND /exchange/alice/");
}

TEST_F(AddressCheckTest, AnswerFromAnotherHostFillsItIntoTheBox) {
    // The simulator answers with an address on localhost at its own port. The box takes that
    // address without any question, and it reaches the hive only through the Apply that Check runs
    // at the end.
    StartSimulator({"--frontend", "owa2003-basic", "--redirect-to", "http://localhost"});
    ui.QueueHttpCredentials(true, kUser, kPassword);  // the confirming PROPFIND
    const QString answered = QString("http://localhost:%1/exchange/").arg(sim->port());
    Check(&kPassword, [&](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::AddressChecked);
        EXPECT_EQ(general.AddressBox()->text(), answered);
    });
    ASSERT_EQ(ui.Questions().size(), 1u) << "no question about the new address";
    EXPECT_EQ(ui.Questions()[0].kind, Kind::HttpCredentials);
    EXPECT_EQ(UserText(kValueURL), answered) << "saved by Apply";
}

// The silent listener never answers, so only the connection timeout set in the sandbox settings
// ends the check. One "Address check failed" message follows, and the state is CheckFailed.
TEST_F(AddressCheckTest, AServerThatNeverAnswersFailsAfterTheTimeOut) {
    CSilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    sandbox.WriteSettings("<connectionTimeout>1500</connectionTimeout>");
    SetMailboxURL(QString("http://127.0.0.1:%1/owa/").arg(silent.Port()));
    Check(&kPassword, [](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::CheckFailed);
    });
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].text, "Address check failed");
}

// With the Security page hidden by policy, Check types nothing. The form prompt is offered without
// the option to save, and even an answer asking to remember the logon leaves no user name in the
// hive.
TEST_F(AddressCheckTest, WithoutTheSecurityPageNoLogonIsOfferedOrStored) {
    WritePolicy({FlagPolicy(PolicyId::ShowSecurityTab, false)});
    StartSimulator({"--frontend", "owa2010"});
    ui.QueueFormCredentials(true, kUser, kPassword, true);
    Check(nullptr, [](CCustomPropertySheet&, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::AddressChecked);
    });
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_FALSE(ui.Questions()[0].form.savingAllowed);
    EXPECT_EQ(UserText(kValueUsername), "");
}

// With nothing typed or stored, the first sign-in falls into the form prompt. Check clears the
// Security page's modified flag and applies only General, yet the logon is found stored
// afterwards, so the saving happens during the check itself.
TEST_F(AddressCheckTest, RememberMeInTheCheckStoresTheLogonThroughTheSecurityPage) {
    StartSimulator({"--frontend", "owa2010"});
    // No logon stored: the first sign-in goes without one, then the prompt.
    ui.QueueFormCredentials(true, kUser, kPassword, true);
    Check(nullptr, [](CCustomPropertySheet& sheet, CDlgGeneral& general) {
        EXPECT_EQ(general.CheckStateValue(), CDlgGeneral::AddressChecked);
        auto* security = qobject_cast<CDlgAdvance*>(sheet.Page(1));
        sheet.SetActivePage(security);
        EXPECT_EQ(security->UserNameBox()->text(), kUser);
        EXPECT_EQ(security->PasswordBox()->text(), kPassword);
    });
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_TRUE(ui.Questions()[0].form.savingAllowed);
    QString userName, password;
    ASSERT_TRUE(LoadLogonInfo(userName, password, LogonKeyText()));
    EXPECT_EQ(userName, kUser);
    EXPECT_EQ(password, kPassword);
}

}  // namespace
