/*
 * Checks the registry layer. HKEY_CURRENT_USER writes go to a text hive file in the regedit export
 * format and are read back from it. Names and key paths are matched without regard to case. The
 * hive is private to its owner and is replaced by rename, and two processes writing at once lose
 * nothing. A file changed, replaced or removed from outside is read again, and a damaged or
 * unreadable hive reads as absent. HKEY_CLASSES_ROOT reads the user's classes and then the
 * machine's, and writes to the user's. Some values are worked out from the locale, a mime.types
 * file and desktop files. Each test runs in the sandbox that XdgSandboxTest provides.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/DesktopEntries.h"
#include "platform/RegHive.h"
#include "platform/Registry.h"
#include "platform/RegistryVirtualValues.h"
#include "support/XdgSandbox.h"

namespace {

// Backslashes separate subkeys. The spaces in the path test that key names may contain them.
const QString kKey = QStringLiteral("SOFTWARE\\Tallowind Incorporated\\Tallowind Kitepost");

// Reads the first four bytes of value.data as a little-endian number, working from byte 3 down to
// byte 0. For example, the bytes ef be ad de give 0xDEADBEEF. The cast to quint8 stops a signed
// char from spreading sign bits into n. The data must hold at least four bytes.
quint32 DwordOf(const RegValue& value) {
    quint32 n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<quint8>(value.data[i]);
    return n;
}

class RegistryTest : public XdgSandboxTest {};

TEST_F(RegistryTest, EveryTypeRoundTripsThroughTheHiveFile) {
    // This gives 64 bytes in all. The explicit length 4 keeps the leading NUL, where the C-string
    // constructor would stop at it. The 00 and ff bytes test both ends of the byte range.
    const QByteArray binary = QByteArray("\x00\x01\xfe\xff", 4) + QByteArray(60, '\x5a');
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "URL",
                            RegValue::String("https://mail.example.com/owa/")));
    // Both the name and the data hold a quote and a backslash, so escaping is tested on both sides
    // of the "=".
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "Quote \"and\\ slash",
                            RegValue::String("C:\\a \"b\"")));
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "UseOWAFont", RegValue::Dword(0xDEADBEEF)));
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "Password", RegValue::Binary(binary)));
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "Empty", RegValue::Binary({})));
    // In the file, REG_EXPAND_SZ is stored as hex(2) UTF-16LE bytes, so "%H" appears as
    // 25,00,48,00, as the check below expects.
    ASSERT_TRUE(
        RegSetValue(HKEY_CURRENT_USER, kKey, "Path", RegValue::String("%HOME%\\x", REG_EXPAND_SZ)));
    // An empty name stands for the key's default value. The non-ASCII text checks that the file
    // keeps UTF-8.
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "", RegValue::String("défaut ✓")));

    const QString text = QString::fromUtf8(ReadFileForTest(sandbox.UserHivePath()));
    EXPECT_TRUE(text.startsWith("Windows Registry Editor Version 5.00\n"));
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\" + kKey + "]\n"));
    EXPECT_TRUE(text.contains("\"URL\"=\"https://mail.example.com/owa/\"\n"));
    // In the file, every quote becomes \" and every backslash becomes \\, both in the name and in
    // the string.
    EXPECT_TRUE(text.contains("\"Quote \\\"and\\\\ slash\"=\"C:\\\\a \\\"b\\\"\"\n"));
    // A DWORD is written as eight lowercase hex digits after "dword:".
    EXPECT_TRUE(text.contains("\"UseOWAFont\"=dword:deadbeef\n"));
    EXPECT_TRUE(text.contains("\"Password\"=hex:00,01,fe,ff,5a,"));
    EXPECT_TRUE(text.contains("\"Empty\"=hex:\n"));
    EXPECT_TRUE(text.contains("\"Path\"=hex(2):25,00,48,00,"));

    RegValue value;
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "url", value));  // names ignore case
    EXPECT_EQ(value.type, REG_SZ);
    EXPECT_EQ(value.Text(), "https://mail.example.com/owa/");
    // The key path is matched without regard to case, just as the value name is.
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey.toLower(), "Quote \"and\\ slash", value));
    EXPECT_EQ(value.Text(), "C:\\a \"b\"");
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "UseOWAFont", value));
    EXPECT_EQ(value.type, REG_DWORD);
    EXPECT_EQ(DwordOf(value), 0xDEADBEEFu);
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "Password", value));
    EXPECT_EQ(value.type, REG_BINARY);
    EXPECT_EQ(value.data, binary);
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "Empty", value));
    EXPECT_TRUE(value.data.isEmpty());
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "Path", value));
    EXPECT_EQ(value.type, REG_EXPAND_SZ);
    EXPECT_EQ(value.Text(), "%HOME%\\x");
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "", value));
    EXPECT_EQ(value.Text(), QString::fromUtf8("défaut ✓"));
}

// The hive is created with mode 0600. The second write must give it a new inode, which proves it
// was written elsewhere and renamed over the old file.
TEST_F(RegistryTest, UserHiveIsPrivateAndReplacedAtomically) {
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "A", RegValue::Dword(1)));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(sandbox.UserHivePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const ino_t before = info.st_ino;

    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, kKey, "B", RegValue::Dword(2)));
    ASSERT_EQ(::stat(QFile::encodeName(sandbox.UserHivePath()).constData(), &info), 0);
    EXPECT_NE(info.st_ino, before) << "the hive must be replaced by rename, not rewritten in place";
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // No temporary file stays behind.
    const QStringList files =
        QDir(QFileInfo(sandbox.UserHivePath()).absolutePath()).entryList(QDir::Files);
    // A lock file named after the hive stays beside it after both writes, and nothing else is left
    // there.
    EXPECT_EQ(files, (QStringList{"user.reg", "user.reg.lock"}));
}

// After fork, the parent and child each write 40 differently named values under the same key. All
// 80 names must survive, which holds only if each read-modify-write of the hive is kept apart from
// the other process's.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 40;
    ASSERT_TRUE(RegCreateKey(HKEY_CURRENT_USER, kKey));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    bool allWritten = true;
    // RegSetValue comes before && so the write still happens after an earlier failure. Only the
    // overall result takes the failure.
    for (int i = 0; i < kWrites; ++i)
        allWritten = RegSetValue(HKEY_CURRENT_USER, kKey, QStringLiteral("%1%2").arg(who).arg(i),
                                 RegValue::Dword(static_cast<quint32>(i))) &&
                     allWritten;
    // _exit ends the child without running the forked copy's exit handlers. Its status tells the
    // parent whether all of the child's writes succeeded.
    if (child == 0) ::_exit(allWritten ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(allWritten);

    QStringList names;
    ASSERT_TRUE(RegEnumValues(HKEY_CURRENT_USER, kKey, names));
    EXPECT_EQ(names.size(), 2 * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_TRUE(names.contains(QStringLiteral("child%1").arg(i))) << i;
        EXPECT_TRUE(names.contains(QStringLiteral("parent%1").arg(i))) << i;
    }
}

TEST_F(RegistryTest, AHiveChangedBehindTheProgramsBackIsReadAgain) {
    auto hiveWith = [](const char* url) {
        return QStringLiteral(
                   "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\%1]\n"
                   "\"URL\"=\"%2\"\n")
            .arg(kKey, url);
    };
    // Returns an empty string when the query fails, so a missing value compares equal to "".
    auto url = [] {
        RegValue value;
        return RegQueryValue(HKEY_CURRENT_USER, kKey, "URL", value) ? value.Text() : QString();
    };
    // Rewritten in place at once, with the same size: where file times are coarse, the
    // same tick may leave size and times as they were.
    sandbox.WriteUserHive(hiveWith("https://a/"));
    EXPECT_EQ(url(), "https://a/");
    sandbox.WriteUserHive(hiveWith("https://b/"));
    EXPECT_EQ(url(), "https://b/");

    // Read once the file has settled, then rewritten in place, or replaced by another file
    // (as another process's change does).
    ::usleep(100000);
    EXPECT_EQ(url(), "https://b/");
    sandbox.WriteUserHive(hiveWith("https://c/"));
    EXPECT_EQ(url(), "https://c/");
    ::usleep(100000);
    EXPECT_EQ(url(), "https://c/");
    // Writing a second file and renaming it over the hive mimics how another process replaces it.
    // The path then names a different file.
    const QString other = sandbox.UserHivePath() + ".new";
    WriteFileForTest(other, hiveWith("https://d/").toUtf8());
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                       QFile::encodeName(sandbox.UserHivePath()).constData()),
              0);
    EXPECT_EQ(url(), "https://d/");
    // Once the hive is deleted, the value reads as absent and not as the last value that was read.
    ASSERT_TRUE(QFile::remove(sandbox.UserHivePath()));
    EXPECT_EQ(url(), "");
}

// Each damaged form must hide both the value and its key. The cases are a missing header, an
// unclosed string, a DWORD that is not hex, a root other than the user's, and raw bytes.
TEST_F(RegistryTest, DamagedOrUnreadableHiveReadsAsAbsent) {
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"no header", "[HKEY_CURRENT_USER\\SOFTWARE\\X]\n\"A\"=dword:00000001\n"},
        {"truncated string",
         "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\X]\n\"A\"=\"abc\n"},
        {"bad dword",
         "Windows Registry Editor Version "
         "5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\X]\n\"A\"=dword:xyz\n"},
        {"wrong root",
         "Windows Registry Editor Version "
         "5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\n\"A\"=dword:1\n"},
        {"binary junk", QByteArray("\x00\xff\xfe\x01garbage", 11)},
    };
    for (const auto& c : cases) {
        WriteFileForTest(sandbox.UserHivePath(), c.bytes);
        RegValue value;
        EXPECT_FALSE(RegQueryValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "A", value)) << c.what;
        EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\X")) << c.what;
    }

    // A write over a damaged hive starts a fresh one and keeps the old text aside.
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "B", RegValue::Dword(7)));
    RegValue value;
    EXPECT_TRUE(RegQueryValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "B", value));
    EXPECT_EQ(ReadFileForTest(sandbox.UserHivePath() + ".damaged"), cases[4].bytes);

    // A hive that cannot be opened as a file reads as absent too (root reads any
    // file, so a folder stands in for an unreadable one).
    ASSERT_TRUE(QFile::remove(sandbox.UserHivePath()));
    // A folder at the hive's path cannot be opened as a file, so both reading and writing fail.
    ASSERT_TRUE(QDir().mkpath(sandbox.UserHivePath()));
    EXPECT_FALSE(RegQueryValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "B", value));
    EXPECT_FALSE(RegSetValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "B", RegValue::Dword(8)));
    ASSERT_TRUE(QDir(sandbox.UserHivePath()).removeRecursively());
    // With the folder gone, writing succeeds again and creates a new hive.
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "B", RegValue::Dword(8)));

    // Write-only permission makes the file unreadable, except to root, so the check is skipped
    // when running as root.
    if (::geteuid() != 0) {
        QFile::setPermissions(sandbox.UserHivePath(), QFileDevice::WriteOwner);
        EXPECT_FALSE(RegQueryValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "B", value));
    }
}

TEST_F(RegistryTest, HandWrittenHiveWithContinuationLinesAndComments) {
    // CRLF line ends, a ";" comment line, a hex list continued by a trailing backslash onto an
    // indented line, and "@" for the default value must all parse.
    sandbox.WriteUserHive(
        "; written by hand\r\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\Tallowind Kitepost]\r\n"
        "\"Password\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "@=\"default\"\r\n");
    RegValue value;
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "Password", value));
    // The continuation joins 01,02 with 03,04 into four bytes, and the leading spaces are dropped.
    EXPECT_EQ(value.data, QByteArray("\x01\x02\x03\x04"));
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, kKey, "", value));
    EXPECT_EQ(value.Text(), "default");
}

// A HKEY_CLASSES_ROOT read looks in the user's Software\Classes and then in the machine's
// SOFTWARE\Classes. A write goes to the user's hive only.
TEST_F(RegistryTest, ClassesRootReadsUserThenMachineAndWritesTheUsers) {
    sandbox.WriteMachineHive(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.doc]\n\"Content Type\"=\"application/msword\"\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet "
        "Explorer]\n\"Version\"=\"9.0.8112.16421\"\n");
    RegValue value;
    ASSERT_TRUE(RegQueryValue(HKEY_CLASSES_ROOT, ".doc", "Content Type", value));
    EXPECT_EQ(value.Text(), "application/msword");
    ASSERT_TRUE(RegQueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer",
                              "Version", value));
    EXPECT_EQ(value.Text(), "9.0.8112.16421") << "a stored value wins over the engine's";

    ASSERT_TRUE(
        RegSetValue(HKEY_CLASSES_ROOT, ".doc", "Content Type", RegValue::String("text/x-mine")));
    ASSERT_TRUE(RegQueryValue(HKEY_CLASSES_ROOT, ".doc", "Content Type", value));
    EXPECT_EQ(value.Text(), "text/x-mine");
    // The new value lands in the user's Software\Classes, and the machine hive still holds the old
    // one.
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER, "Software\\Classes\\.doc", "Content Type", value));
    ASSERT_TRUE(
        RegQueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.doc", "Content Type", value));
    EXPECT_EQ(value.Text(), "application/msword");
}

TEST_F(RegistryTest, DeleteValuesAndKeysAndEnumerate) {
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, "SOFTWARE\\A\\B", "x", RegValue::Dword(1)));
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, "SOFTWARE\\A\\C\\D", "y", RegValue::Dword(2)));
    ASSERT_TRUE(RegSetValue(HKEY_CURRENT_USER, "SOFTWARE\\Other", "z", RegValue::Dword(3)));

    QStringList names;
    // Only the direct subkeys B and C are listed, not C's child D.
    ASSERT_TRUE(RegEnumKeys(HKEY_CURRENT_USER, "SOFTWARE\\A", names));
    EXPECT_EQ(names, (QStringList{"B", "C"}));

    EXPECT_TRUE(RegDeleteValue(HKEY_CURRENT_USER, "SOFTWARE\\A\\B", "X"));
    // The first delete matched "X" against "x" without regard to case. The second finds nothing to
    // delete and fails.
    EXPECT_FALSE(RegDeleteValue(HKEY_CURRENT_USER, "SOFTWARE\\A\\B", "x"));
    // Deleting a key's last value leaves the key in place.
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\A\\B"));

    // Deleting a key is matched without regard to case and removes its whole subtree. The sibling
    // Other is untouched.
    EXPECT_TRUE(RegDeleteKey(HKEY_CURRENT_USER, "software\\a"));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "SOFTWARE\\A\\C\\D"));
    EXPECT_FALSE(RegDeleteKey(HKEY_CURRENT_USER, "SOFTWARE\\A"));
    RegValue value;
    EXPECT_TRUE(RegQueryValue(HKEY_CURRENT_USER, "SOFTWARE\\Other", "z", value));
}

// AcceptLanguage under Internet Explorer\International is worked out from the locale variables. A
// locale name is lowercased, "_" becomes "-", and codeset or modifier suffixes are dropped, so
// de_DE@euro gives de-de. A colon list in LANGUAGE becomes a comma list, so fr_CH:de:en gives
// fr-ch,de,en. The C and POSIX locales give no value.
TEST_F(RegistryTest, AcceptLanguageComesFromTheLocale) {
    const struct {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "", "", "fr_CH.UTF-8", "fr-ch"},
        {"", "", "pt_BR.UTF-8", "en_US.UTF-8", "pt-br"},
        {"", "de_DE@euro", "pt_BR", "en_US", "de-de"},
        {"fr_CH:de:en", "", "", "en_GB.UTF-8", "fr-ch,de,en"},
        {"fr_CH", "C", "", "", ""},  // LANGUAGE is ignored with the C locale
        {"", "", "", "POSIX", ""},
    };
    const char* variables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QByteArray saved[4];
    // The four variables are saved here and restored after the cases so that later tests see the
    // original locale.
    for (int i = 0; i < 4; ++i) saved[i] = qgetenv(variables[i]);
    for (const auto& c : cases) {
        const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        for (int i = 0; i < 4; ++i) qputenv(variables[i], values[i]);
        RegValue value;
        const bool found = RegQueryValue(HKEY_CURRENT_USER,
                                         "Software\\Microsoft\\Internet Explorer\\International",
                                         "AcceptLanguage", value);
        // The value must be found exactly when a non-empty result is expected.
        EXPECT_EQ(found, *c.expected != '\0') << c.lang;
        EXPECT_EQ(value.Text(), QString::fromLatin1(c.expected)) << c.lang;
    }
    for (int i = 0; i < 4; ++i) qputenv(variables[i], saved[i]);

    // A value the user's hive holds wins over the locale.
    sandbox.WriteUserHive(
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\International]\n"
        "\"AcceptLanguage\"=\"de-at\"\n");
    RegValue value;
    ASSERT_TRUE(RegQueryValue(HKEY_CURRENT_USER,
                              "Software\\Microsoft\\Internet Explorer\\International",
                              "AcceptLanguage", value));
    EXPECT_EQ(value.Text(), "de-at");
}

// ContentTypeForExtension reads lines of a type followed by extensions, separated by tabs or
// spaces. It skips "#" comments, ignores case in the extension and accepts CRLF. When two lines
// list pdf, the first one wins.
TEST_F(RegistryTest, ContentTypeAndMailClientsFromDesktopFiles) {
    const QString mimeTypes = sandbox.Root() + "mime.types";
    WriteFileForTest(mimeTypes,
                     "# comment\napplication/pdf\t\t\tpdf\ntext/plain  txt text conf\r\n"
                     "text/x-pdf pdf\n");
    EXPECT_EQ(ContentTypeForExtension("pdf", mimeTypes), "application/pdf");  // the first line
    EXPECT_EQ(ContentTypeForExtension("TEXT", mimeTypes), "text/plain");
    EXPECT_EQ(ContentTypeForExtension("conf", mimeTypes), "text/plain");
    EXPECT_EQ(ContentTypeForExtension("doc", mimeTypes), "");
    // The table is kept, but a changed file is read again.
    WriteFileForTest(mimeTypes, "application/msword doc\n");
    EXPECT_EQ(ContentTypeForExtension("doc", mimeTypes), "application/msword");
    // After the file is rewritten, pdf is no longer listed, so the old table must not be reused.
    EXPECT_EQ(ContentTypeForExtension("pdf", mimeTypes), "");

    const QString data = sandbox.Root() + "data/";
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME"), savedDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // XDG_DATA_DIRS points at a folder the test never fills, so only the desktop files written
    // here can be found.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(sandbox.Root() + "nodata"));
    WriteFileForTest(data + "applications/kpcompose.desktop",
                     "[Desktop Entry]\nName=Outlook Web Access\nExec=/opt/kp/kpcompose %u\n"
                     "MimeType=x-scheme-handler/mailto;\n");
    WriteFileForTest(data + "applications/viewer.desktop",
                     "[Desktop Entry]\nName=Viewer\nExec=viewer %f\nMimeType=image/png;\n");
    WriteFileForTest(sandbox.ConfigHome() + "mimeapps.list",
                     "[Default Applications]\nx-scheme-handler/mailto=kpcompose.desktop\n");

    QStringList clients;
    // Mail clients are the desktop files that declare x-scheme-handler/mailto, named by their base
    // name. viewer.desktop lists only image/png and is left out.
    ASSERT_TRUE(RegEnumKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", clients));
    EXPECT_EQ(clients, QStringList{"kpcompose"});
    RegValue value;
    // The default value names the client that mimeapps.list chooses for mailto.
    ASSERT_TRUE(RegQueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", "", value));
    EXPECT_EQ(value.Text(), "kpcompose");
    // A client key's default value is the desktop file's Name.
    ASSERT_TRUE(RegQueryValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail\\kpcompose", "", value));
    EXPECT_EQ(value.Text(), "Outlook Web Access");
    ASSERT_TRUE(RegQueryValue(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", "", value));
    // The client's Exec line gives the open command, with %u turned into a quoted %1.
    EXPECT_EQ(value.Text(), "/opt/kp/kpcompose \"%1\"");

    // Choosing another client edits the user's mimeapps.list and keeps its other lines.
    WriteFileForTest(
        data + "applications/mutt.desktop",
        "[Desktop Entry]\nName=Mutt\nExec=mutt %u\nMimeType=x-scheme-handler/mailto;\n");
    WriteFileForTest(sandbox.ConfigHome() + "mimeapps.list",
                     "[Added Associations]\nimage/png=viewer.desktop\n[Default Applications]\n"
                     "x-scheme-handler/mailto=kpcompose.desktop\ntext/plain=viewer.desktop\n");
    // Only the mailto line under Default Applications is changed. The other sections, their order
    // and their lines stay as they were.
    ASSERT_TRUE(SetDefaultSchemeHandler("mailto", "mutt"));
    EXPECT_EQ(DefaultSchemeHandler("mailto"), "mutt");
    EXPECT_EQ(ReadFileForTest(sandbox.ConfigHome() + "mimeapps.list"),
              "[Added Associations]\nimage/png=viewer.desktop\n[Default Applications]\n"
              "x-scheme-handler/mailto=mutt.desktop\ntext/plain=viewer.desktop\n");
    ASSERT_TRUE(RegEnumKeys(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", clients));
    EXPECT_EQ(clients, (QStringList{"kpcompose", "mutt"}));

    // Restores the data variables set above so that later tests see the original environment.
    qputenv("XDG_DATA_HOME", savedHome);
    qputenv("XDG_DATA_DIRS", savedDirs);
}

}  // namespace
