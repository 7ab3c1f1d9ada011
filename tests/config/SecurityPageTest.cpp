// The Security page and the logon it remembers, in the hive form of the stored logon.
#include <QLineEdit>
#include <QPushButton>

#include "ConfigFixture.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgAdvance.h"

namespace {

class SecurityPageTest : public ConfigTest {
protected:
    // With no policy file, index 1 is Security (General, Security, Options, Support). qobject_cast
    // yields null if another page sits there.
    static CDlgAdvance* Security(CCustomPropertySheet& sheet) {
        return qobject_cast<CDlgAdvance*>(sheet.Page(1));
    }
};

TEST_F(SecurityPageTest, ShowsTheStoredLogonAndSavesTheTypedOne) {
    // The logon is stored before the sheet starts, so the page can only show it by reading it
    // back.
    ASSERT_TRUE(SaveLogonInfo("alice", "first", LogonKeyText()));
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        CDlgAdvance* security = Security(sheet);
        sheet.SetActivePage(security);
        EXPECT_EQ(security->UserNameBox()->text(), "alice");
        EXPECT_EQ(security->PasswordBox()->text(), "first");
        EXPECT_EQ(security->PasswordBox()->echoMode(), QLineEdit::Password);
        // Filling the boxes from the stored logon is not a change, so Apply starts disabled.
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
        // Surrounding blanks are trimmed on save ("CORP\\bob" is read back), and the backslash of
        // the domain form is kept.
        security->UserNameBox()->setText("  CORP\\bob ");
        security->PasswordBox()->setText("second");
        sheet.OkButton()->click();
        EXPECT_FALSE(sheet.isVisible());
    }));
    QString userName, password;
    ASSERT_TRUE(LoadLogonInfo(userName, password, LogonKeyText()));
    EXPECT_EQ(userName, "CORP\\bob");
    EXPECT_EQ(password, "second");
}

// A user name of only blanks counts as none. Apply empties the stored user name and removes the
// password value entirely, so reading it fails and leaves the buffer empty.
TEST_F(SecurityPageTest, ABlankUserNameClearsTheStoredLogon) {
    ASSERT_TRUE(SaveLogonInfo("alice", "first", LogonKeyText()));
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        CDlgAdvance* security = Security(sheet);
        sheet.SetActivePage(security);
        security->UserNameBox()->setText("   ");
        sheet.ApplyButton()->click();
        // Apply disables itself only when the apply succeeds, so a disabled button here shows that
        // the blank name was accepted.
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled()) << "Apply succeeded";
    }));
    EXPECT_EQ(UserText(kValueUsername), "");
    QByteArray stored;
    EXPECT_FALSE(RegReadBytes(HKEY_CURRENT_USER, kProductKey, kValuePassword, stored));
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(SecurityPageTest, ALogonHandedOverBeforeThePageOpensIsSavedAndShown) {
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        CDlgAdvance* security = Security(sheet);
        // StoreCheckedLogon saves at once, trimming the user name, without the page ever having
        // been shown. Opening the page afterwards then shows what was saved.
        EXPECT_TRUE(security->StoreCheckedLogon(" alice ", "typed in a prompt"));
        QString userName, password;
        ASSERT_TRUE(LoadLogonInfo(userName, password, LogonKeyText()));
        EXPECT_EQ(userName, "alice");
        EXPECT_EQ(password, "typed in a prompt");

        sheet.SetActivePage(security);
        EXPECT_EQ(security->UserNameBox()->text(), "alice");
        EXPECT_EQ(security->PasswordBox()->text(), "typed in a prompt");
    }));
}

}  // namespace
