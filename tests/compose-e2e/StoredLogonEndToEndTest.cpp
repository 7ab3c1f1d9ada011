// "Remember me" end to end: kpcompose with no display answers its terminal prompt, stores
// the logon, and signs in with it on the next run; once the server no longer takes the
// stored password, the user is asked exactly once. Run with GNOME Keyring on a private
// session bus, and with a bus where no Secret Service answers (the hive format).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <memory>

#include "ComposerRun.h"
#include "OwaSimProcess.h"
#include "common/Settings.h"
#include "common/StoredLogon.h"
#include "composer/ExitCodes.h"
#include "platform/Registry.h"
#include "support/PrivateSecretService.h"
#include "support/XdgSandbox.h"

namespace {

const QString kUser = QStringLiteral("alice");
const QString kKey = QString::fromLatin1(kProductKey);
const QString kNotice = QStringLiteral("Incorrect password or unknown username for:");

struct Store {
    const char* name;
    CPrivateSecretService::Service service;
};

std::ostream& operator<<(std::ostream& os, const Store& store) { return os << store.name; }

class StoredLogonEndToEnd : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                                 "DESKTOP_SESSION", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            ::unsetenv(name);
        ::setenv("LANG", "C.UTF-8", 1);
        bus = std::make_unique<CPrivateSecretService>(GetParam().service);
        ASSERT_TRUE(bus->Error().isEmpty()) << bus->Error().toStdString();
        bus->Export();
        sandbox.WriteUserHive("[HKEY_CURRENT_USER\\" + kKey +
                              "]\n\"FileLoggingLevel\"=dword:00000001\n");
    }

    // An OWA 2010 mailbox that takes `password` for alice; the user's address points at it.
    void StartSimulator(const QString& password) {
        sim.reset();
        sim = std::make_unique<kptest::OwaSimProcess>(
            QStringList{"--frontend", "owa2010", "--user", kUser, "--password", password});
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        ASSERT_TRUE(SetMailboxURL(sim->mailboxUrl()));
    }

    // A silent mail with one small attachment; a prompt is answered with `password` and
    // "Remember me". A prompt nobody expected is answered empty and recorded.
    ComposerRunResult Compose(const QString& password = {}) {
        WriteFileForTest(sandbox.Root() + "files/a.txt", "attached text\n");
        ComposerRun run;
        run.program = BuildFolderForTest() + "/bin/kpcompose";
        run.arguments = {"-To",          "ann@example.com", "-Subject",
                         "stored logon", "-Attach",         sandbox.Root() + "files/a.txt",
                         "-Silent"};
        if (!password.isEmpty())
            run.answers = {{"[y/N]: ", "y"},
                           {"]: ", kUser},
                           {"Password: ", password},
                           {"(empty keeps the current one): ", password}};
        return run.Run();
    }

    // The steps the simulator saw from the `from`-th request on, and how many of them it
    // refused.
    QStringList Steps(qsizetype from, int* refused = nullptr) const {
        const QJsonArray requests = sim->state()["requests"].toArray();
        QStringList steps;
        if (refused) *refused = 0;
        for (qsizetype i = from; i < requests.size(); ++i) {
            const QJsonObject request = requests[i].toObject();
            steps << request["step"].toString();
            if (refused && request.contains("rejection")) ++*refused;
        }
        return steps;
    }
    qsizetype RequestCount() const { return sim->state()["requests"].toArray().size(); }

    static qsizetype StoredPasswordSize() {
        RegValue value;
        if (!RegQueryValue(HKEY_CURRENT_USER, kKey, QString::fromLatin1(kValuePassword), value))
            return -1;
        return value.data.size();
    }

    bool UsesKeyring() const {
        return GetParam().service == CPrivateSecretService::Service::GnomeKeyring;
    }

    // The password is where the store keeps it, and nowhere in the hive or the log.
    void ExpectStored(const QString& password) const {
        if (UsesKeyring()) {
            EXPECT_EQ(bus->Lookup(QString::fromLatin1(kLogonKeyringService), kUser),
                      password.toUtf8());
            EXPECT_EQ(StoredPasswordSize(), 0);
        } else {
            EXPECT_EQ(StoredPasswordSize(), password.toUtf8().size() + 5);
        }
        EXPECT_FALSE(ReadFileForTest(sandbox.UserHivePath()).contains(password.toUtf8()));
        const QByteArray log = ReadFileForTest(sandbox.UserDataFolder() + "MCLog.tmp");
        EXPECT_FALSE(log.isEmpty());
        EXPECT_FALSE(log.contains(password.toUtf8()));
        const QByteArray wideUtf16(reinterpret_cast<const char*>(password.utf16()),
                                   password.size() * 2);
        EXPECT_FALSE(log.contains(wideUtf16));
    }

    CXdgSandbox sandbox;
    std::unique_ptr<CPrivateSecretService> bus;
    std::unique_ptr<kptest::OwaSimProcess> sim;
};

TEST_P(StoredLogonEndToEnd, RememberedLogonSignsInWithOnePostAndNoQuestion) {
    const QString password = QStringLiteral("first pass+word ✓");
    StartSimulator(password);

    const ComposerRunResult first = Compose(password);
    ASSERT_EQ(first.exitCode, ComposerExit::Done) << first.err.toStdString();
    EXPECT_EQ(first.terminal.count(kNotice), 1) << first.terminal.toStdString();
    ExpectStored(password);

    const qsizetype before = RequestCount();
    const ComposerRunResult second = Compose();
    ASSERT_EQ(second.exitCode, ComposerExit::Done) << second.err.toStdString();
    EXPECT_FALSE(second.terminal.contains(kNotice)) << second.terminal.toStdString();
    EXPECT_TRUE(second.unansweredPrompts.isEmpty());
    int refused = -1;
    const QStringList steps = Steps(before, &refused);
    EXPECT_EQ(refused, 0);
    // Discovery (the mailbox address, then the sign-in page it leads to), one sign-in
    // post, the start page, the new message, the OWA 2010 signature, save, upload, send.
    EXPECT_EQ(steps, QStringList({"startpage", "signin-page", "signin", "startpage", "newmail",
                                  "clientcache", "save", "upload", "send"}))
        << steps.join(' ').toStdString();
    EXPECT_EQ(sim->state()["sent"].toArray().size(), 2);
}

TEST_P(StoredLogonEndToEnd, StoredPasswordThatBecameWrongAsksOnceAndIsReplaced) {
    StartSimulator("old password");
    ASSERT_EQ(Compose("old password").exitCode, ComposerExit::Done);
    ExpectStored("old password");

    // The password was changed on the server.
    StartSimulator("new password");
    const ComposerRunResult changed = Compose("new password");
    ASSERT_EQ(changed.exitCode, ComposerExit::Done) << changed.err.toStdString();
    EXPECT_EQ(changed.terminal.count(kNotice), 1) << changed.terminal.toStdString();
    ExpectStored("new password");

    const qsizetype before = RequestCount();
    const ComposerRunResult next = Compose();
    ASSERT_EQ(next.exitCode, ComposerExit::Done) << next.err.toStdString();
    EXPECT_FALSE(next.terminal.contains(kNotice));
    EXPECT_EQ(Steps(before).count("signin"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, StoredLogonEndToEnd,
    ::testing::Values(Store{"SecretService", CPrivateSecretService::Service::GnomeKeyring},
                      Store{"HiveWithoutSecretService", CPrivateSecretService::Service::None}),
    [](const ::testing::TestParamInfo<Store>& info) { return std::string(info.param.name); });

}  // namespace
