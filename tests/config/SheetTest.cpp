// The sheet as kpconfig starts it: which pages the policy lets in, what an enforced policy
// writes before anything is shown, and what Apply, OK and Cancel save.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ConfigFixture.h"
#include "common/Settings.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgGeneral.h"
#include "config/KpconfigApp.h"
#include "config/OptionDlg.h"

namespace {

using SheetTest = ConfigTest;

// One row per case: a trace name, the policies to write (empty means no policy file at all), and
// the tab titles expected in order.
struct PageOrderCase {
    const char* name;
    QList<CPolicy> policies;
    QStringList titles;
};

TEST_F(SheetTest, PoliciesChooseThePagesInTheirOrder) {
    // clang-format off
    const PageOrderCase cases[] = {
        {"no policy file", {}, {"General", "Security", "Options", "Support"}},
        {"no Options tab", {FlagPolicy(PolicyId::ShowOptionsTab, false),
                            FlagPolicy(PolicyId::ShowSecurityTab, true)},
         {"General", "Security", "Support"}},
        {"no Security tab", {FlagPolicy(PolicyId::ShowSecurityTab, false)},
         {"General", "Options", "Support"}},
        {"neither", {FlagPolicy(PolicyId::ShowSecurityTab, false),
                     FlagPolicy(PolicyId::ShowOptionsTab, false)},
         {"General", "Support"}},
    };
    // clang-format on
    for (const PageOrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the policy file on every round keeps one case's policies from carrying into the
        // next.
        QFile::remove(sandbox.Root() + kPolicyFileName);
        if (!c.policies.isEmpty()) WritePolicy(c.policies);
        QStringList titles;
        EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
            // The titles are copied out of the lambda so they can be compared after RunApp has
            // returned.
            titles = TabTitles(sheet);
            EXPECT_EQ(sheet.windowTitle(), "Tallowind Kitepost Configuration");
            EXPECT_EQ(sheet.OkButton()->text(), "OK");
            EXPECT_EQ(sheet.CancelButton()->text(), "Cancel");
            EXPECT_EQ(sheet.ApplyButton()->text(), "Apply");
            EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
            EXPECT_FALSE(sheet.windowIcon().isNull());
        }));
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(SheetTest, AForbiddenToolShowsNothingAndSavesNothing) {
    // With the tool forbidden, RunApp returns false and URLChecked stays -1. That is the value
    // read when nothing was written, as the check of the never-shown Support page below also
    // relies on.
    WritePolicy({}, {FlagPolicy(PolicyId::PermitConfigTool, false)});
    EXPECT_FALSE(RunApp());
    EXPECT_EQ(UserDword(kValueURLChecked), -1);
}

TEST_F(SheetTest, AnEnforcedSwitchIsWrittenAtStartEvenWhenTheSheetIsCancelled) {
    // The stored value is 1 and the enforced policy says false, so reading 0 before any click
    // proves the policy was written at start.
    SetUseOWAFont(1);
    WritePolicy({FlagPolicy(PolicyId::UseOWAFont, false)});
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        EXPECT_EQ(UserDword(kValueUseOWAFont), 0) << "written before the sheet shows";
        sheet.CancelButton()->click();
    }));
    EXPECT_EQ(UserDword(kValueUseOWAFont), 0);
}

TEST_F(SheetTest, ApplyWritesWhatTheShownPagesHoldAndCancelKeepsIt) {
    SetMailboxURL("https://mail.example.com/owa/");
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        // The static_cast relies on Options being index 2, which is its place when no policy file
        // hides a page.
        auto* options = static_cast<COptionDlg*>(sheet.Page(2));
        sheet.SetActivePage(options);
        ASSERT_TRUE(options->HasWindow());
        // Unchecking the box makes Apply available, and the value it applies for InsertSignature
        // is then 0.
        ASSERT_TRUE(options->OwaSignatureBox()->isChecked()) << "on without a stored value";
        options->OwaSignatureBox()->click();
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
        sheet.ApplyButton()->click();
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled());

        // What was applied: the General and Options pages' values, nothing of the pages
        // never shown (Security, Support).
        EXPECT_EQ(UserDword(kValueInsertSignature), 0);
        EXPECT_EQ(UserDword(kValueUseOWAFont), 1);
        EXPECT_EQ(UserDword(kValueInsertFileName), 1);
        // General was never made active here, yet its URL check result (NotChecked) and its
        // address are saved along with the Options values.
        EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::NotChecked);
        EXPECT_EQ(UserDword(kValueFileLoggingLevel), -1);
        EXPECT_EQ(UserText(kValueUsername), "");
        EXPECT_EQ(UserText(kValueURL), "https://mail.example.com/owa/");

        // A change after Apply goes with Cancel.
        options->OwaFontBox()->click();
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
        sheet.CancelButton()->click();
    }));
    EXPECT_EQ(UserDword(kValueInsertSignature), 0);
    EXPECT_EQ(UserDword(kValueUseOWAFont), 1);
}

TEST_F(SheetTest, OkRefusedByAPageKeepsTheSheetOpenOnThatPage) {
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* general = static_cast<CDlgGeneral*>(sheet.Page(0));
        // Another page is made active first, so the test shows OK switching back to General, the
        // page that refused.
        sheet.SetActivePage(sheet.Page(3));
        // An address of only blanks makes General refuse OK. The result is one exclamation message
        // asking for the URL, the sheet stays open, and URLChecked is never written.
        general->AddressBox()->setText("   ");
        sheet.OkButton()->click();
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.ActivePage(), general);
    }));
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].text, "Please enter the URL for your Exchange mailbox");
    EXPECT_EQ(ui.Questions()[0].flags, MessageBoxFlags::IconExclamation);
    EXPECT_EQ(UserDword(kValueURLChecked), -1);
}

// One picture per page for a person to look at; kept under the build folder.
TEST_F(SheetTest, EachPageRendersToAScreenshot) {
    const QString folder = BuildFolderForTest() + "/screenshots/";
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        // The size is at least 480 by 420, so a small size hint still gives a readable picture.
        sheet.resize(sheet.sizeHint().expandedTo(QSize(480, 420)));
        for (int i = 0; i < sheet.PageCount(); ++i) {
            sheet.SetActivePage(sheet.Page(i));
            // The file name comes from the lowercased page title, e.g. "kpconfig-general.png". An
            // older file is removed first, so the size check is about this run's picture.
            const QString path = folder + "kpconfig-" + sheet.Page(i)->Title().toLower() + ".png";
            QFile::remove(path);
            const QPixmap shot = sheet.grab();
            EXPECT_FALSE(shot.isNull());
            EXPECT_TRUE(shot.save(path)) << path.toStdString();
            EXPECT_GT(QFileInfo(path).size(), 0);
        }
    }));
}

}  // namespace
