// The Support page's helpers: the version file and the browser command.
#include "ConfigFixture.h"
#include "config/SupportInfo.h"

namespace {

using SupportInfoTest = XdgSandboxTest;

// The cases show how the version is found. Text after the last "Version" marker within the file's
// final 256 bytes is used, trimmed. When the marker is missing there or nothing follows it, the
// productVersion setting is used, trimmed. The call returns true only when a non-empty version
// results.
TEST_F(SupportInfoTest, VersionComesFromTheEndOfTheVersionFileElseTheSettings) {
    const QString path = sandbox.Root() + "version.txt";
    // Three hundred filler bytes push earlier text out of the last 256. For example, "Version
    // 1.0\n" plus the filler puts the marker 312 bytes from the end, so the setting 3.1.4 wins.
    const QByteArray filler(300, 'x');
    // clang-format off
    const struct { const char* name; QByteArray file; const char* setting; const char* version; } cases[] = {
        {"last line", "Kitepost\r\nVersion 4.2.17\r\n", nullptr, "4.2.17"},
        {"in the last 256 bytes of a long file", filler + "\nVersion\t5.0 build 12 \n", nullptr, "5.0 build 12"},
        {"only before the last 256 bytes", "Version 1.0\n" + filler, "3.1.4", "3.1.4"},
        {"nothing after the marker", "Version", "3.1.4", "3.1.4"},
        {"blanks after the marker", "Version  \r\n", nullptr, ""},
        {"cut at a NUL byte", QByteArray("Kitepost\0Version 9", 18), nullptr, ""},
        {"no file", QByteArray(), "  2.0  ", "2.0"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        // A null QByteArray stands for "no file", while a non-null one, even a short one, is
        // written.
        if (!c.file.isNull()) WriteFileForTest(path, c.file);
        QFile::remove(sandbox.SettingsFolder() + "settings.xml");
        if (c.setting)
            sandbox.WriteSettings(QString("<productVersion>%1</productVersion>").arg(c.setting));
        // Starting from "stale" shows that the output is overwritten even when the result is
        // empty, as in the NUL case, where reading stops before "Version 9".
        QString version = "stale";
        // True is expected exactly when the expected version is not the empty string.
        EXPECT_EQ(GetVersionTextFrom(path, version), *c.version != '\0');
        EXPECT_EQ(version, c.version);
    }
}

// A quoted first token gives its contents with spaces kept and outer blanks trimmed, while an
// unquoted one ends at its first blank. The two-quote command comes back unchanged, and an empty
// one stays empty.
TEST(BrowserProgramFromCommand, TakesTheProgramOutOfAnOpenCommand) {
    // clang-format off
    const struct { const char* command; const char* program; } cases[] = {
        {"\"C:\\Program Files\\Browser\\browser.exe\" -nohome \"%1\"", "C:\\Program Files\\Browser\\browser.exe"},
        {"  \"/opt/web browser/bin/browser\" \"%1\"  ", "/opt/web browser/bin/browser"},
        {"C:\\Browser\\browser.exe -url \"%1\"", "C:\\Browser\\browser.exe"},
        {"/usr/bin/firefox-esr \"%1\"", "/usr/bin/firefox-esr"},
        {"firefox-esr \"%1\"", "firefox-esr"},
        {"\"\"", "\"\""},
        {"", ""},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(BrowserProgramFromCommand(c.command), c.program) << c.command;
}

}  // namespace
