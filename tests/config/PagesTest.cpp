// The General, Options and Support pages: what each shows for the settings and the
// policy, and what its Apply stores.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ConfigFixture.h"
#include "common/Language.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "config/AddressCheck.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgGeneral.h"
#include "config/DlgSupport.h"
#include "config/OptionDlg.h"
#include "resources/StringTables.h"

namespace {

using PagesTest = ConfigTest;

TEST(NormaliseAddress, GivesTheFormTheCheckAndApplyUse) {
    // clang-format off
    const struct { const char* typed; const char* normalised; } cases[] = {
        {"  mail.example.com\\owa  ", "http://mail.example.com/owa/"},
        {"HTTPS://mail.example.com/owa", "HTTPS://mail.example.com/owa"  "/"},
        {"https://mail.example.com/owa/?a=1", "https://mail.example.com/owa/?a=1"},
        {"mail.example.com/owa?x", "http://mail.example.com/owa?x"},
        {"http://mail.example.com/exchange/", "http://mail.example.com/exchange/"},
        {"   ", ""},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(NormaliseAddress(c.typed), c.normalised) << c.typed;
}

TEST_F(PagesTest, EditingACheckedAddressMakesItUncheckedAgain) {
    SetMailboxURL("https://mail.example.com/owa/");
    SetURLChecked(CDlgGeneral::AddressChecked);
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* general = static_cast<CDlgGeneral*>(sheet.Page(0));
        EXPECT_EQ(general->AddressBox()->text(), "https://mail.example.com/owa/");
        EXPECT_TRUE(general->AddressBox()->isEnabled());
        EXPECT_EQ(general->CheckStateValue(), CDlgGeneral::AddressChecked);
        EXPECT_EQ(general->StatusIcon()->toolTip(), "Address checked");
        EXPECT_FALSE(sheet.ApplyButton()->isEnabled()) << "showing the address is no change";

        general->AddressBox()->setText("mail2.example.com\\owa");
        EXPECT_EQ(general->CheckStateValue(), CDlgGeneral::NotChecked);
        EXPECT_EQ(general->StatusIcon()->toolTip(), "Address not checked");
        sheet.ApplyButton()->click();
    }));
    EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::NotChecked);
    EXPECT_EQ(UserText(kValueURL), "http://mail2.example.com/owa/");
}

// A MailboxAddress policy puts its own address in the box and disables it. OK still closes the
// sheet, and the hive ends with the policy's address and NotChecked.
TEST_F(PagesTest, AnAddressFixedByPolicyCannotBeChangedOrSaved) {
    SetMailboxURL("https://mine.example.com/owa/");
    WritePolicy({TextPolicy(PolicyId::MailboxAddress, "https://fixed.example.com/owa/")});
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* general = static_cast<CDlgGeneral*>(sheet.Page(0));
        EXPECT_EQ(general->AddressBox()->text(), "https://fixed.example.com/owa/");
        EXPECT_FALSE(general->AddressBox()->isEnabled());
        // Even a text that reached the box some other way is not saved.
        general->AddressBox()->setText("https://other.example.com/owa/");
        sheet.OkButton()->click();
        EXPECT_FALSE(sheet.isVisible());
    }));
    EXPECT_EQ(UserText(kValueURL), "https://fixed.example.com/owa/");
    EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::NotChecked);
}

// UseOWAFont is enforced off, so its box is unchecked and disabled, while the other options keep
// the user's values or their defaults.
TEST_F(PagesTest, AnEnforcedSwitchIsShownDisabledAndAppliedAgain) {
    SetInsertFileName(0);
    WritePolicy({FlagPolicy(PolicyId::UseOWAFont, false)});
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* options = static_cast<COptionDlg*>(sheet.Page(2));
        sheet.SetActivePage(options);
        EXPECT_FALSE(options->OwaFontBox()->isChecked());
        EXPECT_FALSE(options->OwaFontBox()->isEnabled());
        EXPECT_FALSE(options->MessageBodyBox()->isChecked()) << "the user's own value";
        EXPECT_TRUE(options->MessageBodyBox()->isEnabled());
        EXPECT_TRUE(options->OwaSignatureBox()->isChecked()) << "on by default";
        // The setting is flipped to 1 behind the sheet. The 0 read after OK shows that Apply
        // writes the enforced value again rather than only what changed.
        SetUseOWAFont(1);  // changed behind the sheet's back
        sheet.OkButton()->click();
    }));
    EXPECT_EQ(UserDword(kValueUseOWAFont), 0);
    EXPECT_EQ(UserDword(kValueInsertFileName), 0);
    EXPECT_EQ(UserDword(kValueInsertSignature), 1);
}

// A level of 2 shows the box unchecked and OK then writes 0, so only exactly 1 counts as on.
// Clicking the box and pressing OK writes 1.
TEST_F(PagesTest, LoggingIsOnOnlyAtExactlyOne) {
    RegWriteDword(HKEY_CURRENT_USER, kProductKey, kValueFileLoggingLevel, 2);
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* support = static_cast<CDlgSupport*>(sheet.Page(3));
        sheet.SetActivePage(support);
        EXPECT_FALSE(support->LoggingBox()->isChecked());
        sheet.OkButton()->click();
    }));
    EXPECT_EQ(UserDword(kValueFileLoggingLevel), 0);

    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* support = static_cast<CDlgSupport*>(sheet.Page(3));
        sheet.SetActivePage(support);
        support->LoggingBox()->click();
        EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
        sheet.OkButton()->click();
    }));
    EXPECT_EQ(UserDword(kValueFileLoggingLevel), 1);
}

// One row of the help desk table: the policies to write and what the Support page should then
// show.
struct HelpdeskCase {
    const char* name;
    QList<CPolicy> policies;
    bool noteShown;
    const char* groupTitle;
    const char* web;
    const char* mail;
    bool buttonShown;
};

// Without CorporateHelpdesk the maker's support group, addresses and logging note are shown. With
// it, the group is titled Support and shows only the texts the policy gives. The report button
// appears only with both ShowReportIssueButton and a ReportIssueURL.
TEST_F(PagesTest, ACorporateHelpDeskReplacesTheMakersSupport) {
    using namespace PolicyId;
    // clang-format off
    const HelpdeskCase cases[] = {
        {.name = "maker", .policies = {FlagPolicy(ShowOptionsTab, true)}, .noteShown = true,
         .groupTitle = "Tallowind Support", .web = "https://www.tallowind.com/support/",
         .mail = "support@tallowind.com", .buttonShown = false},
        {.name = "help desk without texts", .policies = {FlagPolicy(CorporateHelpdesk, true),
             FlagPolicy(ShowReportIssueButton, true)},
         .noteShown = false, .groupTitle = "Support", .web = "", .mail = "", .buttonShown = false},
        {.name = "help desk with report address", .policies = {FlagPolicy(CorporateHelpdesk, true),
             TextPolicy(SupportWebsite, "https://help.example.com/"),
             TextPolicy(SupportEmail, "help@example.com"),
             FlagPolicy(ShowReportIssueButton, true),
             TextPolicy(ReportIssueURL, "https://help.example.com/report")},
         .noteShown = false, .groupTitle = "Support", .web = "https://help.example.com/",
         .mail = "help@example.com", .buttonShown = true},
        {.name = "report address without the button", .policies = {
             FlagPolicy(CorporateHelpdesk, true), FlagPolicy(ShowReportIssueButton, false),
             TextPolicy(ReportIssueURL, "https://help.example.com/report")},
         .noteShown = false, .groupTitle = "Support", .web = "", .mail = "", .buttonShown = false},
    };
    // clang-format on
    for (const HelpdeskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row writes and loads its own policies before its own run of the sheet.
        WritePolicy(c.policies);
        EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
            // The Support page is taken as the last page rather than at a fixed index, because the
            // rows differ in the policies that decide which pages exist.
            auto* support = static_cast<CDlgSupport*>(sheet.Page(sheet.PageCount() - 1));
            sheet.SetActivePage(support);
            EXPECT_EQ(support->LoggingNote()->isVisible(), c.noteShown);
            EXPECT_EQ(support->SupportGroup()->title(), c.groupTitle);
            EXPECT_EQ(support->WebAddress()->text(), c.web);
            EXPECT_EQ(support->MailAddress()->text(), c.mail);
            EXPECT_EQ(support->ReportButton()->isVisible(), c.buttonShown);
        }));
    }
}

// Without version.txt the line shows the build version. With the file, the value after "Version"
// is used, with its trailing blank and CRLF dropped, which gives 4.2.17.
TEST_F(PagesTest, VersionLineShowsTheVersionFileOrTheBuild) {
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* support = static_cast<CDlgSupport*>(sheet.Page(3));
        sheet.SetActivePage(support);
        EXPECT_EQ(support->VersionLine()->text(), "Kitepost " KP_BUILD_VERSION);
    }));
    WriteFileForTest(sandbox.Root() + "version.txt", "Product Kitepost\r\nVersion 4.2.17 \r\n");
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        auto* support = static_cast<CDlgSupport*>(sheet.Page(3));
        sheet.SetActivePage(support);
        EXPECT_EQ(support->VersionLine()->text(), "Kitepost 4.2.17");
    }));
}

TEST_F(PagesTest, PagesSpeakTheSelectedLanguage) {
    EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
        // InitInstance chose English (no Language folder beside the "program"); the pages
        // read their texts when first shown.
        SetLanguageFilePath(BuildFolderForTest() + "/bin/Language/mcfr.ini");
        // The language file is switched after the sheet is up but before the Support page is first
        // activated, so the page and its tab still show French.
        auto* support = static_cast<CDlgSupport*>(sheet.Page(3));
        sheet.SetActivePage(support);
        EXPECT_EQ(sheet.Tabs()->tabText(3), "Assistance");
        EXPECT_EQ(support->SupportGroup()->title(), "Assistance Tallowind");
        EXPECT_EQ(support->LoggingBox()->text(), "Activer la journalisation");
    }));
}

// Every text the settings program shows has its French translation.
TEST(ShippedLanguageFiles, FrenchTranslatesEveryConfigurationText) {
    // The French file is read from where the build puts it beside kpconfig, with one lookup per
    // English text.
    const QString french = BuildFolderForTest() + "/bin/Language/mcfr.ini";
    const StringTable table = KpconfigStringTable();
    // Requiring more than 50 entries keeps an empty or cut-short table from passing the loop
    // without checking anything.
    ASSERT_GT(table.count, 50u);
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.entries[i].id == kStringLogonKeyText) continue;  // a key, never shown
        const QString english = QString::fromUtf16(table.entries[i].text);
        // Lookups are keyed by the English text itself, so an empty result means that text has no
        // French line; the failure prints the English text.
        EXPECT_FALSE(ReadLanguageValue(french, english).isEmpty()) << english.toStdString();
    }
}

}  // namespace
