/*
 * Tests how a language file is chosen and how translated text is read from it, plus the two
 * programs' built-in English tables. The fixture installs the composer table and points the
 * executable folder at the sandbox, so every "Language/" path resolves under the sandbox root.
 * Prefer stores the reader's language preference in the sandboxed user hive, and
 * SelectLanguageFile combines it with the supportedLanguages list from settings.xml. LoadText
 * looks up an id's English text as the key in the chosen file and falls back to English when no
 * translation is found.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "common/Language.h"
#include "common/StoredLogon.h"
#include "common/StringTable.h"
#include "platform/Paths.h"
#include "resources/StringTables.h"
#include "support/XdgSandbox.h"

namespace {

// Writes the UTF-16LE byte order mark, then each code unit low byte first, so "A" (0x0041) becomes
// FF FE 41 00.
QByteArray Utf16LeWithBom(const QString& text) {
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

class LanguageTest : public XdgSandboxTest {
protected:
    // The table must be installed before any LoadText call, because ids are turned into English
    // keys through it.
    void SetUp() override {
        InstallComposerStrings();
        SetExecutableFolderForTesting(sandbox.Root());
    }
    // Both overrides are process-wide, so they are cleared here to keep them out of later tests.
    void TearDown() override {
        SetExecutableFolderForTesting({});
        SetLanguageFilePath({});
    }
    // The preference is placed verbatim between quotes in the hive text.
    void Prefer(const QString& acceptLanguage) {
        sandbox.WriteUserHive(
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\International]\n"
            "\"AcceptLanguage\"=\"" +
            acceptLanguage + "\"\n");
    }
};

// Expected cases: "fr-ch" is not listed, but its base "fr" is; "PT" against "pt-BR" gives
// mcpt.ini, so matching ignores case and the file name is lowercase; an unsupported or path-like
// preference, or no settings file, gives mcen.ini.
TEST_F(LanguageTest, FileChosenFromPreferenceAndSupportedList) {
    const struct {
        const char* supported;  // nullptr: no settings file
        const char* preference;
        const char* file;
    } cases[] = {
        {"fr;de", "fr-ch,en;q=0.5", "mcfr.ini"},
        {"pt-br;pt", "pt-br", "mcpt-br.ini"},
        {"PT", "pt-BR;q=1", "mcpt.ini"},
        {"fr", "de-de", "mcen.ini"},
        {nullptr, "fr", "mcen.ini"},
        {",fr", ",fr", "mc,fr.ini"},  // a leading comma does not cut
        {"fr", "../../etc/fr", "mcen.ini"},
    };
    for (const auto& c : cases) {
        // Removing the file each time makes the nullptr case meet no settings file rather than the
        // previous case's list.
        QFile::remove(sandbox.SettingsFolder() + "settings.xml");
        if (c.supported)
            sandbox.WriteSettings(
                QStringLiteral("<supportedLanguages>%1</supportedLanguages>").arg(c.supported));
        Prefer(QString::fromLatin1(c.preference));
        SelectLanguageFile();
        EXPECT_EQ(LanguageFilePath(), sandbox.Root() + "Language/" + c.file) << c.preference;
    }
}

// Only the [String] section counts, so Cancel under [Other] is ignored; quotes around a value are
// stripped and CRLF line ends are accepted.
TEST_F(LanguageTest, TranslatedThroughUtf16OrUtf8Files) {
    const QString ini =
        "; comment\r\n[Other]\r\nCancel=Wrong section\r\n[String]\r\n"
        "  cancel = Annuler  \r\n"
        "Tallowind Kitepost=\"Tallowind Kitepost (fr)\"\r\n"
        "Invalid command line '%s'=Ligne de commande non valide '%s'\r\n"
        "OK=\r\n";
    // The same text in three encodings (UTF-16LE with BOM, UTF-8 with BOM, UTF-8 without) must
    // give identical lookups.
    for (const QByteArray& bytes :
         {Utf16LeWithBom(ini), QByteArray("\xEF\xBB\xBF") + ini.toUtf8(), ini.toUtf8()}) {
        WriteFileForTest(sandbox.Root() + "Language/mcfr.ini", bytes);
        SetLanguageFilePath(sandbox.Root() + "Language/mcfr.ini");
        EXPECT_EQ(LoadText(144), "Annuler");  // keys ignore case and surrounding blanks
        EXPECT_EQ(LoadText(33), "Tallowind Kitepost (fr)");
        EXPECT_EQ(LoadText(6), "Ligne de commande non valide '%s'");
        EXPECT_EQ(LoadText(143), "OK") << "an empty translation shows English";
        EXPECT_EQ(LoadText(121), "Uploading attachment") << "a missing translation shows English";
        // An id missing from the table yields an empty string, not a key.
        EXPECT_EQ(LoadText(9999), "");
    }
    // A file that does not exist makes every lookup fall back to English.
    SetLanguageFilePath(sandbox.Root() + "Language/missing.ini");
    EXPECT_EQ(LoadText(144), "Cancel");

    WriteFileForTest(sandbox.Root() + "Language/long.ini",
                     ("[String]\nCancel=" + QString(2000, 'x') + "\n").toUtf8());
    SetLanguageFilePath(sandbox.Root() + "Language/long.ini");
    // A 2000-character value comes back cut to 1023 characters.
    EXPECT_EQ(LoadText(144).size(), 1023);
}

// Every composer text that fits on one line has its French translation.
TEST(ShippedLanguageFiles, FrenchTranslatesEveryComposerText) {
    const QString folder = BuildFolderForTest() + "/bin/Language/";
    // Checked first, so that a missing build output fails once instead of failing every lookup.
    ASSERT_TRUE(QFile::exists(folder + "mcen.ini"));
    const StringTable table = KpcomposeStringTable();
    // The lower bound stops an empty table from passing the loop vacuously.
    ASSERT_GT(table.count, 50u);
    int translated = 0;
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.entries[i].id == kStringLogonKeyText) continue;  // a key, never shown
        const QString english = QString::fromUtf16(table.entries[i].text);
        if (english.contains('\n')) continue;  // a language file line cannot hold a line break
        if (table.entries[i].id == kStringLogonKeyText) continue;  // key material, never shown
        EXPECT_FALSE(ReadLanguageValue(folder + "mcfr.ini", english).isEmpty())
            << english.toStdString();
        // The English file must leave every key without a value, so English always comes from the
        // built-in table.
        EXPECT_TRUE(ReadLanguageValue(folder + "mcen.ini", english).isEmpty());
        ++translated;
    }
    // Guards against the skips above silently dropping most of the entries.
    EXPECT_GT(translated, 50);
}

// The same id maps to different texts in the two tables, e.g. 142 is the not-configured message
// for the composer but "Support" for the configuration program.
TEST(StringTables, ProgramsDifferWhereTheyShould) {
    InstallStringTable(KpcomposeStringTable());
    EXPECT_EQ(LoadEnglishString(142),
              "Tallowind Kitepost is not configured. Please run kpconfig to set your mailbox address");
    EXPECT_EQ(LoadEnglishString(6), "Invalid command line '%s'");
    EXPECT_EQ(LoadEnglishString(25), "Failed");
    EXPECT_EQ(LoadEnglishString(29), "System Text");
    EXPECT_EQ(LoadEnglishString(200), "Successfully create a new mail.\n\nStatus Code: %lu\n\n");
    InstallStringTable(KpconfigStringTable());
    EXPECT_EQ(LoadEnglishString(142), "Support");
    EXPECT_EQ(LoadEnglishString(29), "Failed");
    EXPECT_EQ(LoadEnglishString(33), "System Text");
    EXPECT_EQ(LoadEnglishString(120), "Tallowind Kitepost Configuration");
    // The stored text must hold exactly one backslash.
    EXPECT_EQ(LoadEnglishString(147).count('\\'), 1);
    // The composer table is restored because the table is process-wide and the other tests expect
    // it installed.
    InstallStringTable(KpcomposeStringTable());
}

}  // namespace
