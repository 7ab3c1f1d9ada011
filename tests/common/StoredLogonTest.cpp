// The stored logon in the hive format: what "Username" and "Password" hold after a save,
// what a load gives back, and the key text. The Secret Service is switched off here; the
// keyring path has tests of its own.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <array>
#include <thread>
#include <tuple>
#include <vector>

#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "platform/Registry.h"
#include "support/XdgSandbox.h"

namespace {

// Hive key under HKEY_CURRENT_USER that holds the "Username" and "Password" values, read from
// kProductKey as Latin-1.
const QString kKey = QString::fromLatin1(kProductKey);
// A fixed key text passed to every save and load here, so the cipher key does not depend on the
// host's network adapters.
const QByteArray kKeyText = QByteArrayLiteral("S2l0ZXBvc3QgdGVzdCBrZXk=");

// RC4 written out here, so the stored bytes are checked against the cipher itself and
// not against the code under test.
QByteArray ReferenceRc4(const QByteArray& key, const QByteArray& data) {
    // Key scheduling starts from the identity permutation 0..255 and mixes in the key bytes
    // cyclically through i % key.size(), so the key must not be empty; the tests pass 16-byte MD5
    // digests.
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        // The cast keeps key bytes at or above 0x80 positive where char is signed: 0x80 must add
        // 128, not -128.
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out = data;
    // Each data byte is XORed with one key-stream byte, so running the same key over the result
    // gives the input back; masking with 0xFF keeps every index inside 0..255.
    for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = static_cast<char>(out[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// Raw bytes of the stored "Password" value; a missing value gives "<missing>", which no expected
// size or ciphertext matches, and any type but REG_BINARY fails the test.
QByteArray StoredPassword() {
    RegValue value;
    if (!RegQueryValue(HKEY_CURRENT_USER, kKey, QString::fromLatin1(kValuePassword), value))
        return QByteArrayLiteral("<missing>");
    EXPECT_EQ(value.type, REG_BINARY);
    return value.data;
}

// Text of the stored "Username" value, or "<missing>", so an empty stored name and an absent one
// stay apart.
QString StoredUserName() {
    RegValue value;
    if (!RegQueryValue(HKEY_CURRENT_USER, kKey, QString::fromLatin1(kValueUsername), value))
        return QStringLiteral("<missing>");
    return value.Text();
}

// Network interfaces as /sys/class/net lists them: a folder per interface with its
// "address" and "type".
class CNetworkFolder {
public:
    // For the object's lifetime the code under test lists interfaces from an empty temporary
    // folder, and afterwards from /sys/class/net again; copying is deleted so each object restores
    // once.
    CNetworkFolder() { SetNetworkInterfacesFolder(m_dir.path()); }
    ~CNetworkFolder() { SetNetworkInterfacesFolder(QStringLiteral("/sys/class/net")); }
    CNetworkFolder(const CNetworkFolder&) = delete;
    CNetworkFolder& operator=(const CNetworkFolder&) = delete;

    // Both files end in a newline, as the kernel's do; type 1 is what the cases below use for an
    // ordinary adapter.
    void Add(const QString& name, const QByteArray& address, int type = 1) const {
        WriteFileForTest(m_dir.path() + "/" + name + "/address", address + "\n");
        WriteFileForTest(m_dir.path() + "/" + name + "/type", QByteArray::number(type) + "\n");
    }

private:
    QTemporaryDir m_dir;
};

class StoredLogonTest : public XdgSandboxTest {
protected:
    // With the keyring off, saves and loads go to the hive; the installed strings supply the
    // default key text the key-text test checks.
    StoredLogonTest() {
        SetLogonKeyringEnabled(false);
        InstallComposerStrings();
    }
    ~StoredLogonTest() override { SetLogonKeyringEnabled(true); }

    // Each test starts with no interfaces, so the adapter part of any key text stays empty until a
    // test adds one.
    CNetworkFolder network;
};

TEST_F(StoredLogonTest, StoredBytesAreRc4UnderMd5OfSaltAndKeyTextThenTheSalt) {
    // Two UTC readings around the save let the time held in the salt be checked to fall between
    // them.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(SaveLogonInfo("  CORP\\jsmith \t", QString::fromUtf8("pässwörd"), kKeyText));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(StoredUserName(), "CORP\\jsmith") << "trimmed at both ends only";
    const QByteArray stored = StoredPassword();
    const QByteArray plaintext = QString::fromUtf8("pässwörd").toUtf8();
    // Ciphertext comes first, then a 5-byte salt: "pässwörd" is 8 characters but 10 UTF-8 bytes,
    // so 15 bytes are expected.
    ASSERT_EQ(stored.size(), plaintext.size() + 5);

    const QByteArray salt = stored.right(5);
    const QByteArray rc4Key =
        QCryptographicHash::hash(salt + kKeyText, QCryptographicHash::Md5);  // 128 bits
    EXPECT_EQ(stored.left(plaintext.size()), ReferenceRc4(rc4Key, plaintext));

    // The salt is the UTC time of the save: milliseconds (little-endian), s, min, h.
    const auto byte = [&](int i) { return static_cast<unsigned char>(salt[i]); };
    // Hours, minutes and seconds sit in bytes 4, 3 and 2, milliseconds in bytes 0 and 1: bytes
    // 0xE7 and 0x03 give 231 + 768 = 999 ms; an invalid time means the salt is no time of day.
    const QTime time(byte(4), byte(3), byte(2), byte(0) | byte(1) << 8);
    ASSERT_TRUE(time.isValid());
    // The salt carries no date, so the date of the first reading is borrowed; if midnight UTC
    // passed during the save that date can be wrong, and the check below gives way.
    const QDateTime saved(before.date(), time, Qt::UTC);
    EXPECT_TRUE((saved >= before.addMSecs(-1) && saved <= after.addMSecs(1)) ||
                before.date() != after.date())
        << saved.toString(Qt::ISODateWithMs).toStdString();
}

TEST_F(StoredLogonTest, SaveAndLoadTable) {
    // A lone high surrogate has no UTF-8 form; the table expects it back as "?x" from 2 stored
    // bytes.
    const QString outsideUnicode = QString(QChar(0xD800)) + "x";  // a lone surrogate
    const struct {
        const char* what;
        QString userName;
        QString password;
        QString storedName;
        qsizetype storedBytes;
        QString loadedName;
        QString loadedPassword;
    } cases[] = {
        {"blanks-only name clears", "   ", "secret", "", 0, "", ""},
        {"empty password keeps the salt alone", "jsmith", "", "jsmith", 5, "jsmith", ""},
        {"n ASCII characters give n + 5 bytes", "jsmith", "abcdefg", "jsmith", 12, "jsmith",
         "abcdefg"},
        {"mail-address name, spaces inside the password", " j.smith@example.com ", " a b ",
         "j.smith@example.com", 10, "j.smith@example.com", " a b "},
        {"non-ASCII is stored as its UTF-8 bytes", "jsmith", QString::fromUtf8("日本✓"), "jsmith",
         9 + 5, "jsmith", QString::fromUtf8("日本✓")},
        {"text with no UTF-8 form is stored as its conversion", "jsmith", outsideUnicode, "jsmith",
         2 + 5, "jsmith", "?x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Saving a logon first makes each case overwrite non-empty values, so a clear or a short
        // save must replace them.
        ASSERT_TRUE(SaveLogonInfo("previous", "previous password", kKeyText));
        ASSERT_TRUE(SaveLogonInfo(c.userName, c.password, kKeyText));
        EXPECT_EQ(StoredUserName(), c.storedName);
        EXPECT_EQ(StoredPassword().size(), c.storedBytes);

        QString name = "<none>";
        QString password;
        const bool loaded = LoadLogonInfo(name, password, kKeyText);
        EXPECT_EQ(loaded, c.loadedName != "<none>");
        EXPECT_EQ(name, c.loadedName);
        EXPECT_EQ(password, c.loadedPassword);
    }
}

TEST_F(StoredLogonTest, TwoSavesOfOnePasswordDifferAndBothLoad) {
    ASSERT_TRUE(SaveLogonInfo("jsmith", "same password", kKeyText));
    const QByteArray first = StoredPassword();
    // The salt holds milliseconds, so saves 3 ms apart get different salts, and with them
    // different RC4 keys and ciphertexts.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_TRUE(SaveLogonInfo("jsmith", "same password", kKeyText));
    const QByteArray second = StoredPassword();
    EXPECT_NE(first.right(5), second.right(5));
    EXPECT_NE(first.left(first.size() - 5), second.left(second.size() - 5));

    QString name, password;
    ASSERT_TRUE(LoadLogonInfo(name, password, kKeyText));
    EXPECT_EQ(password, "same password");
}

// What was stored under another key, or damaged afterwards, is never handed on as a
// password that was not typed; the user name still comes back.
TEST_F(StoredLogonTest, DamagedShortOrMissingPasswordLoadsTheNameAlone) {
    // Ciphertexts built by hand under the salt "12345", for plaintexts no save would produce.
    CCryptoUtils crypto;
    QByteArray keyMaterial, invalidUtf8, withNul;
    ASSERT_TRUE(crypto.JoinSaltAndKey(kKeyText, "12345", keyMaterial));
    // 0xFF and 0xFE never occur in UTF-8, so this decrypts to bytes that are not text.
    ASSERT_TRUE(crypto.EncryptPassword("\xFF\xFEok", keyMaterial, invalidUtf8));
    ASSERT_TRUE(crypto.EncryptPassword(QByteArray("ab\0cd", 5), keyMaterial, withNul));
    // Ciphertext bytes as hive hex followed by the salt "12345" as hex, the order the save uses.
    const auto hex = [](const QByteArray& bytes) {
        return QString::fromLatin1(bytes.toHex(',')) + ",31,32,33,34,35";
    };
    const struct {
        const char* what;
        QString passwordLine;
    } cases[] = {
        {"no Password value", ""},
        {"empty", "\"Password\"=hex:\n"},
        {"shorter than a salt", "\"Password\"=hex:01,02,03\n"},
        {"exactly a salt", "\"Password\"=hex:01,02,03,04,05\n"},
        {"decrypts to no UTF-8 text", "\"Password\"=hex:" + hex(invalidUtf8) + "\n"},
        {"decrypts to a text with a NUL", "\"Password\"=hex:" + hex(withNul) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The hive is written by hand, so the name keeps its blanks and the load must hand it back
        // untrimmed.
        sandbox.WriteUserHive("[HKEY_CURRENT_USER\\" + kKey + "]\n\"Username\"=\" jsmith \"\n" +
                              c.passwordLine);
        QString name, password;
        ASSERT_TRUE(LoadLogonInfo(name, password, kKeyText));
        EXPECT_EQ(name, " jsmith ") << "the stored name as it stands";
        EXPECT_EQ(password, "");
    }

    // Under another key text (another machine) a password decrypts to something else.
    ASSERT_TRUE(SaveLogonInfo("jsmith", "secret", kKeyText));
    QString name, password;
    ASSERT_TRUE(LoadLogonInfo(name, password, "b3NdHHDrrCSzgSyuTH=="));
    EXPECT_NE(password, "secret");

    // A hive with neither "Username" nor "Password" is the only input in this test whose load
    // fails.
    sandbox.WriteUserHive("[HKEY_CURRENT_USER\\" + kKey + "]\n\"URL\"=\"x\"\n");
    EXPECT_FALSE(LoadLogonInfo(name, password, kKeyText)) << "no logon stored";
}

TEST_F(StoredLogonTest, AdapterTextComesFromTheOneAdapterWithAHardwareAddress) {
    const struct {
        const char* what;
        std::vector<std::tuple<QString, QByteArray, int>> interfaces;
        QByteArray adapterText;  // empty: none
    } cases[] = {
        {"no interface", {}, ""},
        {"loopback only", {{"lo", "00:00:00:00:00:00", 772}}, ""},
        {"one adapter beside loopback",
         {{"lo", "00:00:00:00:00:00", 772}, {"enp3s0", "0a:1b:2c:3d:4e:5f", 1}},
         "0A1B2C3D4E5F"},
        {"a loopback by type whatever its name",
         {{"lo9", "02:00:00:00:00:01", 772}, {"eth0", "aa:bb:cc:dd:ee:ff", 1}},
         "AABBCCDDEEFF"},
        {"an all-zero or unreadable address counts for nothing",
         {{"tun0", "", 65534},
          {"sit0", "00:00:00:00:00:00", 776},
          {"eth0", "00:11:22:33:44:55", 1}},
         "001122334455"},
        {"two adapters", {{"eth0", "00:11:22:33:44:55", 1}, {"wlan0", "66:77:88:99:aa:bb", 1}}, ""},
        {"an address of another length", {{"ib0", "80:00:02:08:fe:80:00:00:00:00:00:00", 32}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CNetworkFolder folder;
        for (const auto& [name, address, type] : c.interfaces) folder.Add(name, address, type);
        CCryptoUtils crypto;
        // Preset, so a failing call can be seen to leave the argument alone.
        QByteArray text = "untouched";
        // Succeeds only when exactly one interface remains after loopback types, all-zero or empty
        // addresses and addresses not six bytes long are dropped; its address comes back as
        // upper-case hex without separators.
        EXPECT_EQ(crypto.GetAdapterAddressText(text), !c.adapterText.isEmpty());
        EXPECT_EQ(text, c.adapterText.isEmpty() ? QByteArray("untouched") : c.adapterText);

        QByteArray keyText;
        ASSERT_TRUE(crypto.MakeKeyText("fixed", keyText));
        // The key text is the base64 of the fixed text followed by the adapter text, which is
        // empty when no adapter is found.
        EXPECT_EQ(QByteArray::fromBase64(keyText), "fixed" + c.adapterText);
    }
}

TEST_F(StoredLogonTest, KeyTextFromTheStringTableUnlessTheSettingsFileGivesOne) {
    network.Add("eth0", "00:11:22:33:44:55");
    // The default text with "001122334455" from the eth0 added above appended.
    EXPECT_EQ(QByteArray::fromBase64(LogonKeyText()),
              "Tallowind Kitepost stored logon 7C2E91A4001122334455");

    // The settings value is trimmed and taken as UTF-8.
    sandbox.WriteSettings(QString::fromUtf8("<logonKeyText> Schlüssel </logonKeyText>"));
    EXPECT_EQ(QByteArray::fromBase64(LogonKeyText()),
              QString::fromUtf8("Schlüssel").toUtf8() + "001122334455");

    // A fixed text fills at most 255 bytes; the adapter text gets what is left.
    CCryptoUtils crypto;
    QByteArray keyText;
    // 250 fixed bytes leave 5 of the 255, so only "00112" of the adapter text fits; with 300 fixed
    // bytes, the text is cut to 255 and no adapter text fits.
    ASSERT_TRUE(crypto.MakeKeyText(QByteArray(250, 'k'), keyText));
    EXPECT_EQ(QByteArray::fromBase64(keyText), QByteArray(250, 'k') + "00112");
    ASSERT_TRUE(crypto.MakeKeyText(QByteArray(300, 'k'), keyText));
    EXPECT_EQ(QByteArray::fromBase64(keyText), QByteArray(255, 'k'));
    EXPECT_EQ(crypto.Base64Encode(""), "");
    EXPECT_EQ(crypto.Base64Encode("ab?"), "YWI/");
}

TEST_F(StoredLogonTest, CipherFailsOnlyForAnEmptyCiphertext) {
    CCryptoUtils crypto;
    ASSERT_TRUE(crypto.CheckCryptoProvider());
    QByteArray out = "x";
    EXPECT_FALSE(crypto.DecryptPassword("", "key", out));
    // Unlike decryption, encrypting an empty text succeeds, and the preset "x" must be replaced by
    // an empty result.
    ASSERT_TRUE(crypto.EncryptPassword("", "key", out));
    EXPECT_TRUE(out.isEmpty());
    ASSERT_TRUE(crypto.EncryptPassword("Plaintext", "Key", out));
    QByteArray back;
    ASSERT_TRUE(crypto.DecryptPassword(out, "Key", back));
    EXPECT_EQ(back, "Plaintext");
}

// Passwords stored by earlier versions must still read: RC4 under the MD5 of the key
// material, byte for byte (the figures come from OpenSSL's own MD5 and RC4).
TEST_F(StoredLogonTest, CipherIsRc4UnderTheMd5OfTheKeyMaterial) {
    CCryptoUtils crypto;
    QByteArray out;
    ASSERT_TRUE(crypto.EncryptPassword("Plaintext", "Key", out));
    EXPECT_EQ(out.toHex(), "bc2f3bb6a18c0d9919");
    // Past 256 bytes the key stream's indices wrap.
    ASSERT_TRUE(crypto.EncryptPassword(QByteArray(300, 'x'), "salt+machine", out));
    ASSERT_EQ(out.size(), 300);
    EXPECT_EQ(out.left(8).toHex(), "292b18f8df252ad6");
    EXPECT_EQ(out.right(10).toHex(), "a3397705d12d79f8f1e7");
}

TEST_F(StoredLogonTest, HiveThatCannotBeWrittenFailsTheSaveAndKeepsTheOldLogon) {
    ASSERT_TRUE(SaveLogonInfo("jsmith", "old", kKeyText));
    const QByteArray before = ReadFileForTest(sandbox.UserHivePath());
    // A folder where the hive's lock file belongs: no write can take the lock.
    QFile::remove(sandbox.UserHivePath() + ".lock");
    ASSERT_TRUE(QDir().mkpath(sandbox.UserHivePath() + ".lock/blocker"));
    EXPECT_FALSE(SaveLogonInfo("other", "new", kKeyText));
    EXPECT_FALSE(SaveLogonInfo("", "", kKeyText)) << "clearing fails alike";
    // Neither failed call changed a byte of the hive.
    EXPECT_EQ(ReadFileForTest(sandbox.UserHivePath()), before);
}

}  // namespace
