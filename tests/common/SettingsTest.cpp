/*
 * Tests the settings store: values live in a sandboxed registry-style user hive, and some keys are
 * also read from settings.xml in the settings folder. Getters return whether a value was found and
 * keep the caller's value when it was not. Hive values count only with the expected registry type,
 * file values are parsed leniently, and a settings.xml that is not well-formed makes every file
 * read fail.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/Settings.h"
#include "support/XdgSandbox.h"

namespace {

// Key path used to build hive text for the product's settings.
const QString kKey = QString::fromLatin1(kProductKey);

class SettingsTest : public XdgSandboxTest {};

// The hive comes first and settings.xml second; blanks around the file's value are trimmed.
TEST_F(SettingsTest, MailboxAddressFromRegistryElseSettingsFile) {
    QString url;
    EXPECT_FALSE(GetMailboxURL(url)) << "nothing configured";

    sandbox.WriteSettings("<mailboxURL> https://fallback.example.com/owa/ </mailboxURL>");
    ASSERT_TRUE(GetMailboxURL(url));
    EXPECT_EQ(url, "https://fallback.example.com/owa/");

    // An empty "URL" counts as absent.
    sandbox.WriteUserHive("[HKEY_CURRENT_USER\\" + kKey + "]\n\"URL\"=hex(1):\n");
    ASSERT_TRUE(GetMailboxURL(url));
    EXPECT_EQ(url, "https://fallback.example.com/owa/");

    ASSERT_TRUE(SetMailboxURL("https://mail.example.com/owa/"));
    ASSERT_TRUE(GetMailboxURL(url));
    EXPECT_EQ(url, "https://mail.example.com/owa/");
}

// Only REG_DWORD data counts: the string "0" and four binary zero bytes are both refused.
TEST_F(SettingsTest, DwordSettingsCountOnlyAsRegDword) {
    sandbox.WriteUserHive("[HKEY_CURRENT_USER\\" + kKey +
                          "]\n"
                          "\"UseOWAFont\"=\"0\"\n"
                          "\"FileLoggingLevel\"=dword:00000002\n"
                          "\"InsertSignature\"=hex:00,00,00,00\n");
    quint32 value = 1;
    EXPECT_FALSE(GetUseOWAFont(value));
    EXPECT_EQ(value, 1u) << "the caller's default stays";
    EXPECT_FALSE(GetInsertSignature(value));
    ASSERT_TRUE(GetFileLoggingLevel(value));
    EXPECT_EQ(value, 2u);

    ASSERT_TRUE(SetInsertFileName(0));
    ASSERT_TRUE(SetURLChecked(1));
    value = 7;
    ASSERT_TRUE(GetInsertFileName(value));
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(GetURLChecked(value));
    EXPECT_EQ(value, 1u);
}

// hex(1) is REG_SZ; without a terminator the text is read to the data's end, and the length is
// given in characters, here 3.
TEST_F(SettingsTest, StringWithoutTerminatorReadsToItsDataLength) {
    // "abc" as UTF-16LE without the terminating NUL, as another tool may store it.
    sandbox.WriteUserHive("[HKEY_CURRENT_USER\\" + kKey + "]\n\"URL\"=hex(1):61,00,62,00,63,00\n");
    QString text;
    unsigned long type = 0;
    int length = 0;
    ASSERT_TRUE(RegReadString(HKEY_CURRENT_USER, kKey, "URL", text, &type, &length));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(length, 3);
}

TEST_F(SettingsTest, LogonInfoWritesPasswordOnlyAfterTheName) {
    // The embedded zero byte must survive the round trip unchanged.
    const QByteArray password("\x01\x02\x00\x03", 4);
    ASSERT_TRUE(SetLogonInfo("CORP\\jsmith", password));
    QString name;
    QByteArray bytes;
    ASSERT_TRUE(GetLogonInfo(name, bytes));
    EXPECT_EQ(name, "CORP\\jsmith");
    EXPECT_EQ(bytes, password);

    // A hive that cannot be written fails the name, and the password stays as it was.
    const QString hiveFolder = QFileInfo(sandbox.UserHivePath()).absolutePath();
    // A directory with content at the lock path keeps the hive from being locked, so the name
    // cannot be written; the stale lock file is removed first so mkpath can create the directory.
    QFile::remove(sandbox.UserHivePath() + ".lock");
    ASSERT_TRUE(QDir().mkpath(sandbox.UserHivePath() + ".lock/blocker"));
    EXPECT_FALSE(SetLogonInfo("other", QByteArray("zz")));
    ASSERT_TRUE(QDir(sandbox.UserHivePath() + ".lock").removeRecursively());
    ASSERT_TRUE(GetLogonInfo(name, bytes));
    // The failed save did not touch the password.
    EXPECT_EQ(bytes, password);
    EXPECT_FALSE(hiveFolder.isEmpty());
}

// Leading digits are read after trimming ("120abc" gives 120, "000" gives 0); a hex prefix,
// letters only, blanks only or a missing element fail, and the value is compared only when the
// read succeeds.
TEST_F(SettingsTest, SettingsFileKeys) {
    const struct {
        const char* children;
        const char* key;
        bool ok;
        quint32 value;
    } cases[] = {
        {"<connectionTimeout>15000</connectionTimeout>", kKeyConnectionTimeout, true, 15000},
        {"<connectionTimeout>  8000 \n</connectionTimeout>", kKeyConnectionTimeout, true, 8000},
        {"<connectionTimeout>120abc</connectionTimeout>", kKeyConnectionTimeout, true, 120},
        {"<connectionTimeout>000</connectionTimeout>", kKeyConnectionTimeout, true, 0},
        {"<connectionTimeout>0x1F</connectionTimeout>", kKeyConnectionTimeout, false, 0},
        {"<connectionTimeout>abc</connectionTimeout>", kKeyConnectionTimeout, false, 0},
        {"<connectionTimeout>   </connectionTimeout>", kKeyConnectionTimeout, false, 0},
        {"<other>5</other>", kKeyConnectionTimeout, false, 0},
        {"<security>1</security>", kKeySecurity, true, 1},
    };
    for (const auto& c : cases) {
        sandbox.WriteSettings(QString::fromUtf8(c.children));
        quint32 value = 12345;
        EXPECT_EQ(ReadSettingUInt(QString::fromLatin1(c.key), value), c.ok) << c.children;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.children;
        }
    }
    // Read from the <security>1</security> case, which was the last file written.
    EXPECT_TRUE(GetPublicComputerMode());

    sandbox.WriteSettings(
        "<supportedLanguages>fr; "
        "de;;pt-br</supportedLanguages><productVersion>2.1</productVersion>");
    // The list is split on ";" with blanks trimmed and empty items dropped.
    EXPECT_EQ(GetSupportedLanguages(), (QStringList{"fr", "de", "pt-br"}));
    QString version;
    ASSERT_TRUE(GetProductVersionSetting(version));
    EXPECT_EQ(version, "2.1");

    // A file that is not well-formed makes every read fail and the language list empty.
    sandbox.WriteSettingsXml("<settings><mailboxURL>x</mailboxURL>");  // not well-formed
    QString text;
    EXPECT_FALSE(ReadSettingText(QString::fromLatin1(kKeyMailboxURL), text));
    EXPECT_TRUE(GetSupportedLanguages().isEmpty());
}

// The first call creates the folder, and the second must also succeed when the folder already
// exists.
TEST_F(SettingsTest, SettingsFolderIsCreatedAndExistingCounts) {
    QString folder;
    ASSERT_TRUE(GetSettingsFolder(folder));
    EXPECT_EQ(folder, sandbox.SettingsFolder());
    ASSERT_TRUE(GetSettingsFolder(folder));
    QString path;
    ASSERT_TRUE(GetSettingsFilePath(path));
    EXPECT_EQ(path, sandbox.SettingsFolder() + "settings.xml");
}

}  // namespace
