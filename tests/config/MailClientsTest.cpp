// The default mail client on the General page, against a private set of desktop files
// and a private mimeapps.list.
#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include "ConfigFixture.h"
#include "common/Settings.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgGeneral.h"
#include "config/MailClients.h"
#include "platform/DesktopEntries.h"

namespace {

// A minimal desktop entry: Exec runs the given name with a %u argument, and MimeType is the list
// passed in.
QByteArray DesktopFile(const char* name, const char* mimeTypes) {
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + name +
           " %u\nMimeType=" + mimeTypes + "\n";
}

class MailClientsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // The old values are saved first. A null QByteArray marks a variable that was unset, so
        // TearDown unsets it again instead of setting it empty.
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"})
            m_saved.emplace_back(name, qgetenv(name));
        qputenv("XDG_DATA_HOME", (sandbox.Root() + "data-home").toUtf8());
        qputenv("XDG_DATA_DIRS", (sandbox.Root() + "data-dir").toUtf8());
        // Two entries claim the mailto scheme handler and the editor claims only text/plain, so
        // the listing must filter on the mailto handler rather than on any MIME type.
        const QString apps = sandbox.Root() + "data-dir/applications/";
        WriteFileForTest(apps + "org.example.MailOne.desktop",
                         DesktopFile("Mail One", "text/plain;x-scheme-handler/mailto;"));
        WriteFileForTest(apps + "org.example.MailTwo.desktop",
                         DesktopFile("Mail Two", "x-scheme-handler/mailto;"));
        WriteFileForTest(apps + "org.example.Editor.desktop", DesktopFile("Editor", "text/plain;"));
    }
    void TearDown() override {
        // The variables are restored before the base TearDown runs, reversing the order of SetUp.
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        ConfigTest::TearDown();
    }

    // The list lives in the sandbox's config home, so reading and writing defaults never touches
    // the real user's file.
    QString MimeApps() const { return sandbox.ConfigHome() + "mimeapps.list"; }
    // The whole file is replaced by one mailto default naming id's desktop file.
    void SetDefault(const char* id) {
        WriteFileForTest(
            MimeApps(),
            QByteArray("[Default Applications]\nx-scheme-handler/mailto=") + id + ".desktop\n");
    }

    // Shows the sheet, lets `choose` act on the General page, then presses OK.
    void RunGeneralPage(const std::function<void(CDlgGeneral&)>& choose) {
        // Pressing OK applies every page, so the General page's choice is written the same way a
        // user's OK writes it.
        EXPECT_TRUE(RunApp([&](CCustomPropertySheet& sheet) {
            choose(*static_cast<CDlgGeneral*>(sheet.Page(0)));
            sheet.OkButton()->click();
        }));
    }

private:
    // Pairs of variable name and its value before SetUp; a null value means the variable was
    // unset.
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

// The names sort as MailOne then MailTwo, so with MailTwo as default nDefault is 1. Choosing index
// 0 and pressing OK rewrites the mailto entry to MailOne.
TEST_F(MailClientsTest, TheDesktopsMailClientsAreListedWithTheDefaultSelected) {
    SetDefault("org.example.MailTwo");
    const CMailClientList list = ListMailClientsForSheet();
    EXPECT_EQ(list.registeredNames, QStringList({"org.example.MailOne", "org.example.MailTwo"}));
    EXPECT_EQ(list.displayNames, QStringList({"Mail One", "Mail Two"}));
    EXPECT_EQ(list.nDefault, 1);

    RunGeneralPage([](CDlgGeneral& general) {
        ASSERT_EQ(general.ClientList()->count(), 2);
        EXPECT_EQ(general.ClientList()->itemText(0), "Mail One");
        EXPECT_EQ(general.ClientList()->currentIndex(), 1);
        EXPECT_TRUE(general.ClientList()->isEnabled());
        general.ClientList()->setCurrentIndex(0);
    });
    EXPECT_EQ(DefaultSchemeHandler("mailto"), "org.example.MailOne");
    EXPECT_TRUE(ReadFileForTest(MimeApps())
                    .contains("x-scheme-handler/mailto=org.example.MailOne.desktop"));
}

// Without mimeapps.list there is no default, the list shows no selection (-1), and OK creates no
// file.
TEST_F(MailClientsTest, KeepingTheDefaultOrHavingNoneWritesNothing) {
    RunGeneralPage(
        [](CDlgGeneral& general) { EXPECT_EQ(general.ClientList()->currentIndex(), -1); });
    EXPECT_FALSE(QFile::exists(MimeApps())) << "no default, nothing chosen";

    SetDefault("org.example.MailOne");
    // Once a default exists, picking it again must leave the file byte for byte as it was, the
    // user's comment line included.
    const QByteArray before = "# the user's own comment\n" + ReadFileForTest(MimeApps());
    WriteFileForTest(MimeApps(), before);
    RunGeneralPage([](CDlgGeneral& general) { general.ClientList()->setCurrentIndex(0); });
    EXPECT_EQ(ReadFileForTest(MimeApps()), before);
}

// The policy disables the list but still fills it, and OK leaves the existing default as it was.
TEST_F(MailClientsTest, APolicyCanLockTheChoice) {
    SetDefault("org.example.MailTwo");
    WritePolicy({FlagPolicy(PolicyId::EnableDefaultMailClient, false)});
    RunGeneralPage([](CDlgGeneral& general) {
        EXPECT_EQ(general.ClientList()->count(), 2) << "shown";
        EXPECT_FALSE(general.ClientList()->isEnabled());
    });
    EXPECT_EQ(DefaultSchemeHandler("mailto"), "org.example.MailTwo");
}

TEST_F(MailClientsTest, AChoiceThatCannotBeWrittenIsReportedAndTheRestSaved) {
    // A directory at the file's path makes the write fail.
    QDir().mkpath(MimeApps());  // a folder where the list should be
    RunGeneralPage([](CDlgGeneral& general) { general.ClientList()->setCurrentIndex(1); });
    // The failure yields one error message, yet OK's Apply goes on, as the NotChecked state in the
    // hive shows.
    ASSERT_EQ(ui.Questions().size(), 1u);
    EXPECT_EQ(ui.Questions()[0].text, "Set default mailto failed");
    EXPECT_EQ(ui.Questions()[0].flags, MessageBoxFlags::IconError);
    EXPECT_EQ(UserDword(kValueURLChecked), CDlgGeneral::NotChecked) << "Apply went on";
    // With the list path still a directory, setting an empty id also returns false.
    EXPECT_FALSE(SetDefaultMailClient(""));
}

}  // namespace
