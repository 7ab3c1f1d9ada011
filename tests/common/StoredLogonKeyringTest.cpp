// The stored logon with a real Secret Service (GNOME Keyring on a private session bus),
// and without one. CTest runs every case in a process of its own, so each case meets
// the bus it set up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>
#include <thread>

#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "platform/Registry.h"
#include "support/PrivateSecretService.h"
#include "support/XdgSandbox.h"

namespace {

const QString kKey = QString::fromLatin1(kProductKey);
const QByteArray kKeyText = QByteArrayLiteral("S2l0ZXBvc3QgdGVzdCBrZXk=");
const QString kService = QString::fromLatin1(kLogonKeyringService);

QByteArray StoredPassword() {
    RegValue value;
    if (!RegQueryValue(HKEY_CURRENT_USER, kKey, QString::fromLatin1(kValuePassword), value))
        return QByteArrayLiteral("<missing>");
    return value.data;
}

QString StoredUserName() {
    RegValue value;
    if (!RegQueryValue(HKEY_CURRENT_USER, kKey, QString::fromLatin1(kValueUsername), value))
        return QStringLiteral("<missing>");
    return value.Text();
}

struct Loaded {
    bool ok = false;
    QString userName;
    QString password;
};

Loaded Load() {
    Loaded loaded;
    loaded.ok = LoadLogonInfo(loaded.userName, loaded.password, kKeyText);
    return loaded;
}

class StoredLogonKeyring : public XdgSandboxTest {
protected:
    void Start(CPrivateSecretService::Service service) {
        // No desktop session of the developer's may answer in place of the private one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
            ::unsetenv(name);
        // The programs load the keyring module from their own folder; tests live apart.
        SetKeyringModuleForTesting(QStringLiteral(KP_KEYRING_MODULE));
        bus = std::make_unique<CPrivateSecretService>(service);
        ASSERT_FALSE(bus->Address().isEmpty()) << bus->Error().toStdString();
        ASSERT_TRUE(bus->Error().isEmpty()) << bus->Error().toStdString();
        bus->Export();
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "kp_stored_logon_keyring_tests";
            static char* argv[] = {name, nullptr};
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
    }

    // The hive holds no trace of the password.
    void ExpectNothingOfIn(const QByteArray& secret) const {
        const QByteArray hive = ReadFileForTest(sandbox.UserHivePath());
        EXPECT_FALSE(hive.contains(secret));
        EXPECT_FALSE(hive.contains(secret.toHex(',')));
    }

    std::unique_ptr<CPrivateSecretService> bus;
    std::unique_ptr<QCoreApplication> application;
};

TEST_F(StoredLogonKeyring, SaveLoadReplaceAndClearInTheSecretService) {
    Start(CPrivateSecretService::Service::GnomeKeyring);

    ASSERT_TRUE(SaveLogonInfo(" jsmith ", "first secret", kKeyText));
    EXPECT_EQ(StoredUserName(), "jsmith");
    EXPECT_EQ(StoredPassword(), "") << "the hive keeps the name with an empty Password";
    EXPECT_EQ(bus->Lookup(kService, "jsmith"), "first secret");
    ExpectNothingOfIn("first secret");
    Loaded loaded = Load();
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.userName, "jsmith");
    EXPECT_EQ(loaded.password, "first secret");

    // A new save for the same name replaces the entry; one for another name removes the
    // first name's entry.
    ASSERT_TRUE(SaveLogonInfo("jsmith", QString::fromUtf8("zweites Geheimnis ✓"), kKeyText));
    EXPECT_EQ(Load().password, QString::fromUtf8("zweites Geheimnis ✓"));
    ASSERT_TRUE(SaveLogonInfo("ann@example.com", "third", kKeyText));
    EXPECT_EQ(bus->Lookup(kService, "jsmith"), "");
    loaded = Load();
    EXPECT_EQ(loaded.userName, "ann@example.com");
    EXPECT_EQ(loaded.password, "third");

    // An empty password is kept as the salt alone, and no older entry answers for it.
    ASSERT_TRUE(SaveLogonInfo("ann@example.com", "", kKeyText));
    EXPECT_EQ(StoredPassword().size(), 5);
    EXPECT_EQ(bus->Lookup(kService, "ann@example.com"), "");
    EXPECT_EQ(Load().password, "");

    ASSERT_TRUE(SaveLogonInfo("ann@example.com", "fourth", kKeyText));
    ASSERT_TRUE(SaveLogonInfo("   ", "ignored", kKeyText));
    EXPECT_EQ(StoredUserName(), "");
    EXPECT_EQ(StoredPassword(), "");
    EXPECT_EQ(bus->Lookup(kService, "ann@example.com"), "") << "clearing removes the entry";
    loaded = Load();
    EXPECT_EQ(loaded.password, "");
}

// The composer saves on its worker thread, which runs no event loop of its own.
TEST_F(StoredLogonKeyring, SaveFromAThreadWithoutEventLoop) {
    Start(CPrivateSecretService::Service::GnomeKeyring);
    bool saved = false;
    std::thread worker([&] { saved = SaveLogonInfo("jsmith", "from the worker", kKeyText); });
    worker.join();
    ASSERT_TRUE(saved);
    EXPECT_EQ(bus->Lookup(kService, "jsmith"), "from the worker");
    EXPECT_EQ(Load().password, "from the worker");
}

// A hive password written while no Secret Service answered is newer than any entry the
// service may still hold for that name.
TEST_F(StoredLogonKeyring, HivePasswordWinsOverAnOlderEntry) {
    Start(CPrivateSecretService::Service::GnomeKeyring);
    ASSERT_TRUE(SaveLogonInfo("jsmith", "in the keyring", kKeyText));
    SetLogonKeyringEnabled(false);
    ASSERT_TRUE(SaveLogonInfo("jsmith", "in the hive", kKeyText));
    SetLogonKeyringEnabled(true);
    EXPECT_EQ(StoredPassword().size(), 11 + 5);
    EXPECT_EQ(Load().password, "in the hive");
}

TEST_F(StoredLogonKeyring, NoSecretServiceFallsBackToTheHive) {
    Start(CPrivateSecretService::Service::None);
    ASSERT_TRUE(SaveLogonInfo("jsmith", "secret", kKeyText));
    EXPECT_EQ(StoredPassword().size(), 6 + 5);
    ExpectNothingOfIn("secret");
    EXPECT_EQ(Load().password, "secret");
}

// No session bus at all (a console login): nothing is asked, not even a bus started on
// the side for a display.
TEST_F(StoredLogonKeyring, NoSessionBusFallsBackToTheHive) {
    Start(CPrivateSecretService::Service::None);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("DISPLAY", ":97", 1);
    ASSERT_TRUE(SaveLogonInfo("jsmith", "secret", kKeyText));
    EXPECT_EQ(StoredPassword().size(), 6 + 5);
    EXPECT_EQ(Load().password, "secret");
}

// The keyring module missing from an installation: the Secret Service that answers is
// not reached, and the logon is kept in the hive as with no service at all.
TEST_F(StoredLogonKeyring, MissingKeyringModuleFallsBackToTheHive) {
    Start(CPrivateSecretService::Service::GnomeKeyring);
    SetKeyringModuleForTesting(sandbox.Root() + "no-such-folder/kp-keyring.so");
    ASSERT_TRUE(SaveLogonInfo("jsmith", "secret", kKeyText));
    EXPECT_EQ(StoredPassword().size(), 6 + 5);
    ExpectNothingOfIn("secret");
    EXPECT_EQ(bus->Lookup(kService, "jsmith"), "");
    EXPECT_EQ(Load().password, "secret");
}

TEST_F(StoredLogonKeyring, KeyringThatStopsFallsBackToTheHive) {
    Start(CPrivateSecretService::Service::GnomeKeyring);
    ASSERT_TRUE(SaveLogonInfo("jsmith", "kept in the keyring", kKeyText));
    bus->StopKeyring();
    EXPECT_EQ(Load().password, "") << "the name comes back without the password";
    ASSERT_TRUE(SaveLogonInfo("jsmith", "now in the hive", kKeyText));
    EXPECT_EQ(StoredPassword().size(), 15 + 5);
    EXPECT_EQ(Load().password, "now in the hive");
}

// A Secret Service that never answers counts as absent after the bound: neither the save
// nor the load waits for the bus's own time-out.
TEST_F(StoredLogonKeyring, SilentSecretServiceCountsAsAbsent) {
    Start(CPrivateSecretService::Service::Silent);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(SaveLogonInfo("jsmith", "secret", kKeyText));
    EXPECT_EQ(StoredPassword().size(), 6 + 5);
    EXPECT_EQ(Load().password, "secret");
    // Two bounded waits at most (the write; the load reads the hive); the bus alone
    // would keep each call for 25 seconds.
    EXPECT_LT(timer.elapsed(), 3 * kLogonKeyringTimeoutMs + 5000);
}

}  // namespace
