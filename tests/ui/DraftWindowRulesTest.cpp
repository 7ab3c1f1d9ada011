/*
 * Checks three static rules of the draft window that need no running dialog. They cover which
 * address a built draft opens at, and how the window title is composed, optionally through a
 * language file. They also cover how turning certificate revocation checking off edits the user
 * hive. Each case that touches settings runs in its own XDG sandbox.
 */
#include <gtest/gtest.h>

#include "builder/BuildOwaMail.h"
#include "common/Language.h"
#include "common/Settings.h"
#include "composer/BrowserSession.h"
#include "composer/KpOwaBrowserDlg.h"
#include "support/XdgSandbox.h"

namespace {

// A 2007/2010 server opens sDraftUrl as it stands. Otherwise the draft's location is opened, with
// ?Cmd=open appended only once bDraftCreated is set.
TEST(DraftWindowRules, DraftOpensAtTheAddressOfItsKind) {
    const struct {
        bool bIsE2007or2010;
        bool bDraftCreated;
        const char* expected;
    } cases[] = {
        // clang-format off
        {.bIsE2007or2010 = true,  .bDraftCreated = true,  .expected = "http://mail/owa/?ae=Item&a=Open&t=IPM.Note&id=RgA%2B&s=Draft"},
        {.bIsE2007or2010 = false, .bDraftCreated = true,  .expected = "http://mail/exchange/ann/Drafts/Hi.EML?Cmd=open"},
        {.bIsE2007or2010 = false, .bDraftCreated = false, .expected = "http://mail/exchange/ann/Drafts/Hi.EML"},
        // clang-format on
    };
    for (const auto& c : cases) {
        CBuildOwaMail builder;
        builder.bIsE2007or2010 = c.bIsE2007or2010;
        builder.bDraftCreated = c.bDraftCreated;
        builder.sDraftUrl =
            QStringLiteral("http://mail/owa/?ae=Item&a=Open&t=IPM.Note&id=RgA%2B&s=Draft");
        builder.sNewMailLocation = QStringLiteral("http://mail/exchange/ann/Drafts/Hi.EML");
        EXPECT_EQ(CKpOwaBrowserDlg::DraftAddress(builder), QString::fromUtf8(c.expected));
    }
}

// The page title comes first and the program name follows after " - "; an empty page title becomes
// the untitled message text.
TEST(DraftWindowRules, TitleIsThePageTitleThenTheProgram) {
    CXdgSandbox sandbox;
    InstallComposerStrings();
    EXPECT_EQ(CKpOwaBrowserDlg::WindowTitle("Report", false), "Report - Tallowind Kitepost");
    EXPECT_EQ(CKpOwaBrowserDlg::WindowTitle("", false), "Untitled -- Message - Tallowind Kitepost");

    // The program's title comes through the language file; the untitled text of the draft
    // window does not, that of a child dialog does.
    const QString ini = sandbox.Root() + "mcxx.ini";
    // The [String] section maps an English text to its translation. Both entries are present so
    // the test can show that only the child-dialog form takes the untitled translation.
    WriteFileForTest(ini,
                     "[String]\r\nTallowind Kitepost=Kitepost (xx)\r\n"
                     "Untitled -- Message=Sans titre\r\n");
    SetLanguageFilePath(ini);
    EXPECT_EQ(CKpOwaBrowserDlg::WindowTitle("", false), "Untitled -- Message - Kitepost (xx)");
    EXPECT_EQ(CKpOwaBrowserDlg::WindowTitle("", true), "Sans titre - Kitepost (xx)");
    // An empty path drops the language file again, so later tests see the built-in texts.
    SetLanguageFilePath({});
}

// Turning checking off sets CertificateRevocation to 0 and adds the 0x200 bit to State (0x23c00
// becomes 0x23e00), but only when both values exist. With either one absent, neither value is
// touched.
TEST(DraftWindowRules, DontPromptAgainTurnsRevocationCheckingOffOnlyWhenBothValuesExist) {
    const QString settings = QStringLiteral(
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"
        "\"CertificateRevocation\"=dword:00000001\n");
    const QString publishing = QStringLiteral(
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust "
        "Providers\\Software Publishing]\n\"State\"=dword:00023c00\n");
    const QString publishingBitSet = QStringLiteral(
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust "
        "Providers\\Software Publishing]\n\"State\"=dword:00023e00\n");
    const struct {
        const char* name;
        QString hive;
        quint32 revocation;  // afterwards; 99: absent
        quint32 state;
    } cases[] = {
        {"both values", settings + publishing, 0, 0x23e00},
        {"bit already set", settings + publishingBitSet, 0, 0x23e00},
        {"no State", settings, 1, 99},
        {"no CertificateRevocation", publishing, 99, 0x23c00},
    };
    const QString settingsKey =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
    const QString publishingKey = QStringLiteral(
        "Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust Providers\\Software "
        "Publishing");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXdgSandbox sandbox;
        sandbox.WriteUserHive(c.hive);
        // Every case starts with checking on, including the one without CertificateRevocation, so
        // an absent value reads as on.
        EXPECT_TRUE(RevocationCheckingOn());
        TurnRevocationCheckingOff();
        quint32 value = 99;
        if (!RegReadDword(RegRoot::CurrentUser, settingsKey, "CertificateRevocation", value))
            value = 99;
        EXPECT_EQ(value, c.revocation);
        value = 99;
        if (!RegReadDword(RegRoot::CurrentUser, publishingKey, "State", value)) value = 99;
        EXPECT_EQ(value, c.state);
        // After the turn-off, only a stored 0 reads as off; an absent value still reads as on.
        EXPECT_EQ(RevocationCheckingOn(), c.revocation != 0);
    }
}

}  // namespace
