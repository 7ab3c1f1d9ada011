/*
 * Runs the build's programs and a staged installation as separate processes and checks their
 * output, exit codes and the files they lay down. RunProgram starts each process with display
 * variables removed and the caller's changes applied in order, then waits up to two minutes. The
 * Installed suite runs cmake --install once into a temporary DESTDIR, and each test first checks
 * that this install succeeded. Mailbox tests start the simulator, write user settings into the
 * sandbox and then run the installed composer. The package test builds a .deb with cpack and
 * inspects it with dpkg-deb.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ComposerRun.h"
#include "OwaSimProcess.h"
#include "common/PolicyFormat.h"
#include "composer/ExitCodes.h"
#include "support/XdgSandbox.h"
#include "support/Xvfb.h"

namespace {

const QString kVersion = QStringLiteral(KP_VERSION);
// Relative to the configuration folder: prefixed with the stage root it gives the staged folder,
// and alone it gives the packaged path listed in conffiles.
const QString kMachineFolderBelowSysconf =
    QStringLiteral("/xdg/Tallowind Incorporated/Tallowind Kitepost/");
const QString kNotConfiguredEnglish = QStringLiteral("Tallowind Kitepost is not configured.");
// fromUtf8 because the message holds a non-ASCII character.
const QString kNotConfiguredFrench = QString::fromUtf8("Tallowind Kitepost n'est pas configuré.");

// exitCode stays -1 when the process crashed, was killed or timed out, since only a normal exit
// copies it.
struct Output {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program to its end with the given environment changes ("NAME" alone unsets it).
Output RunProgram(const QString& program, const QStringList& arguments,
                  const QStringList& environment = {}, const QString& workingFolder = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Display variables are always removed, so a program sees a display only when the caller
    // passes DISPLAY.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Only the first '=' splits, so values may contain '='; {"LANG=C.UTF-8", "LC_ALL"} sets LANG
    // and removes LC_ALL.
    for (const QString& entry : environment) {
        const qsizetype equals = entry.indexOf('=');
        if (equals < 0)
            env.remove(entry);
        else
            env.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process.setProcessEnvironment(env);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    Output output;
    // On timeout the process is killed and waited for, so no child outlives the call; err then
    // says why and exitCode stays -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        output.err = "did not end: " + process.errorString();
        return output;
    }
    if (process.exitStatus() == QProcess::NormalExit) output.exitCode = process.exitCode();
    // Both streams are read only after the process has ended and are decoded as UTF-8.
    output.out = QString::fromUtf8(process.readAllStandardOutput());
    output.err = QString::fromUtf8(process.readAllStandardError());
    return output;
}

const QString kUser = QStringLiteral("alice");
const QString kPassword = QStringLiteral("s3cret");

QString BuildProgram(const char* name) { return BuildFolderForTest() + "/bin/" + name; }

// ---- --help and --version ---------------------------------------------------------------

TEST(ProgramInfo, HelpAndVersionGoToStandardOutputBeforeAnythingElse) {
    // Without a mailbox, a kpcompose that went on would complain on standard error.
    CXdgSandbox sandbox;
    // helpHas is a fragment each program's --help output must contain.
    const struct {
        const char* program;
        const char* helpHas;
    } programs[] = {
        {"kpcompose", "-Attach <file>"},
        {"kpconfig", "Usage: kpconfig"},
        {"owasim", "--frontend"},
        {"kppolicy", "kppolicy write <in.xml> <out.pol>"},
    };
    for (const auto& p : programs) {
        // The version line is the program name, a fixed tag in parentheses and kVersion; nothing
        // may go to standard error.
        const Output version = RunProgram(BuildProgram(p.program), {"--version"});
        EXPECT_EQ(version.exitCode, 0) << p.program << version.err.toStdString();
        EXPECT_EQ(version.out,
                  QString("%1 (Kitepost) %2\n").arg(QString::fromLatin1(p.program), kVersion));
        EXPECT_EQ(version.err, "") << p.program;

        const Output help = RunProgram(BuildProgram(p.program), {"--help"});
        EXPECT_EQ(help.exitCode, 0) << p.program << help.err.toStdString();
        EXPECT_TRUE(help.out.contains(p.helpHas)) << p.program << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--version")) << p.program;
        EXPECT_EQ(help.err, "") << p.program;
    }
}

// ---- the staged installation ----------------------------------------------------------

// One installation into a temporary DESTDIR for the whole suite, as `cmake --install`
// lays it out with the build's prefix.
class Installed : public testing::Test {
protected:
    // Installs once for all of the suite's tests into a fresh temporary folder given as DESTDIR;
    // each test's SetUp checks the stored result, so a failed install fails every test with the
    // install's error output.
    static void SetUpTestSuite() {
        stage = new QTemporaryDir();
        ASSERT_TRUE(stage->isValid());
        installOutput = new Output(RunProgram(QStringLiteral(KP_CMAKE_COMMAND),
                                              {"--install", BuildFolderForTest()},
                                              {"DESTDIR=" + stage->path()}));
    }
    // Deleting the QTemporaryDir removes the whole staged tree.
    static void TearDownTestSuite() {
        delete stage;
        delete installOutput;
        stage = nullptr;
        installOutput = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(installOutput->exitCode, 0) << installOutput->err.toStdString();
    }

    static QString Root() { return stage->path(); }
    // The KP_INSTALL_FULL_* values are absolute paths, so appending them to the stage root gives
    // their place under DESTDIR.
    static QString Bin() { return Root() + KP_INSTALL_FULL_BINDIR + "/"; }
    static QString Data() { return Root() + KP_INSTALL_FULL_DATADIR + "/"; }
    static QString Modules() { return Root() + KP_INSTALL_FULL_LIBDIR + "/kitepost/"; }
    static QString XdgConfigDir() { return Root() + KP_INSTALL_FULL_SYSCONFDIR + "/xdg"; }
    static QString MachineFolder() {
        return Root() + KP_INSTALL_FULL_SYSCONFDIR + kMachineFolderBelowSysconf;
    }

    // The installed program, with the installation's machine-wide folder as the first
    // XDG configuration folder and the sandbox's folders for the user.
    Output RunInstalled(const char* program, const QStringList& arguments,
                        QStringList environment = {}) {
        // The staged folder goes first and the caller's entries after it, so a caller's own
        // XDG_CONFIG_DIRS wins, as the policy test needs; the sandbox folders come last and always
        // win.
        environment.prepend("XDG_CONFIG_DIRS=" + XdgConfigDir());
        environment << "XDG_CONFIG_HOME=" + sandbox.ConfigHome()
                    << "XDG_STATE_HOME=" + sandbox.StateHome();
        return RunProgram(Bin() + program, arguments, environment);
    }

    // The simulator's account (with `extra` switches), and the user's settings pointing
    // at it; null when the simulator did not start.
    std::unique_ptr<kptest::OwaSimProcess> StartMailbox(const QStringList& extra = {}) {
        auto sim = std::make_unique<kptest::OwaSimProcess>(
            QStringList{"--user", kUser, "--password", kPassword} + extra);
        QString error;
        if (!sim->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        // The settings hold the simulator's URL and the user name but no password, so the composer
        // has to ask for it.
        sandbox.WriteUserHive(
            QStringLiteral("[HKEY_CURRENT_USER\\SOFTWARE\\Tallowind Incorporated\\"
                           "Tallowind Kitepost]\n\"URL\"=\"%1\"\n\"Username\"=\"%2\"\n")
                .arg(sim->mailboxUrl(), kUser));
        return sim;
    }

    // Builds the text of one string policy, id 7, that the user may not reset; the policy test
    // scrambles it before writing it out.
    static QString EnforcedMailboxPolicy(const QString& address) {
        CPolicy policy;
        policy.nId = 7;
        policy.sName = QStringLiteral("Mailbox address");
        policy.nType = CPolicy::String;
        policy.sValue = address;
        policy.bAllowReset = false;
        return FormatPolicyText({policy}, {});
    }

    static QTemporaryDir* stage;
    static Output* installOutput;
    CXdgSandbox sandbox;
};

QTemporaryDir* Installed::stage = nullptr;
Output* Installed::installOutput = nullptr;

// Checks that the staged tree holds the programs, modules, language files, icon, manual pages and
// machine-wide files, and that the desktop and metainfo files validate.
TEST_F(Installed, LaysOutValidDesktopFilesIconMetainfoAndManPages) {
    for (const QString& path :
         {Bin() + "kpcompose", Bin() + "kpconfig", Modules() + "kpcompose-desktop.so",
          Modules() + "kp-keyring.so", Data() + "kitepost/Language/mcen.ini",
          Data() + "kitepost/Language/mcfr.ini",
          Data() + "icons/hicolor/scalable/apps/kitepost.svg",
          QString(Root() + KP_INSTALL_FULL_MANDIR + "/man1/kpcompose.1"),
          QString(Root() + KP_INSTALL_FULL_MANDIR + "/man1/kpconfig.1"),
          MachineFolder() + "settings.xml", MachineFolder() + "machine.reg"})
        EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();

    const Output desktop = RunProgram(
        "desktop-file-validate",
        {Data() + "applications/kpcompose.desktop", Data() + "applications/kpconfig.desktop"});
    EXPECT_EQ(desktop.exitCode, 0) << desktop.out.toStdString() << desktop.err.toStdString();
    const QString handler = ReadFileForTest(Data() + "applications/kpcompose.desktop");
    // The composer's desktop entry registers as the mailto scheme handler, stays hidden from menus
    // and passes the URL through %u.
    EXPECT_TRUE(handler.contains("\nMimeType=x-scheme-handler/mailto;\n"));
    EXPECT_TRUE(handler.contains("\nNoDisplay=true\n"));
    EXPECT_TRUE(handler.contains("\nExec=kpcompose %u\n"));

    const Output metainfo = RunProgram(
        "appstreamcli",
        {"validate", "--no-net", Data() + "metainfo/com.tallowind.Kitepost.metainfo.xml"});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.out.toStdString() << metainfo.err.toStdString();

    // Every shipped language is declared, so a French desktop gets French texts.
    const QString settings = ReadFileForTest(MachineFolder() + "settings.xml");
    EXPECT_TRUE(settings.contains("<supportedLanguages>en;fr</supportedLanguages>"))
        << settings.toStdString();
    EXPECT_TRUE(settings.contains("<productVersion>" + kVersion + "</productVersion>"));
}

TEST_F(Installed, ProgramsRunFromTheInstallationInTheUsersLanguage) {
    const Output version = RunInstalled("kpcompose", {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "kpcompose (Kitepost) " + kVersion + "\n");

    // No mailbox anywhere: the "not configured" message, in the language of the locale.
    const struct {
        QStringList environment;
        QString message;
    } cases[] = {
        {{"LANG=C.UTF-8", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}, kNotConfiguredEnglish},
        // LANGUAGE counts only beside a real locale, as with gettext.
        {{"LANG=en_US.UTF-8", "LANGUAGE=fr", "LC_ALL", "LC_MESSAGES"}, kNotConfiguredFrench},
        {{"LANG=fr_CH.UTF-8", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}, kNotConfiguredFrench},
    };
    for (const auto& c : cases) {
        const Output run = RunInstalled("kpcompose", {}, c.environment);
        EXPECT_EQ(run.exitCode, ComposerExit::NotConfigured)
            << c.environment.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }

    // kpconfig starts from there too; without a display it says what it needs.
    const Output config = RunInstalled("kpconfig", {});
    EXPECT_EQ(config.exitCode, 0) << config.err.toStdString();
    EXPECT_TRUE(config.err.contains("graphical session")) << config.err.toStdString();
}

// On a desktop the installed kpcompose loads its windows from the installation: the draft
// opens in its window, where the simulator's page presses Send.
TEST_F(Installed, ComposerOpensTheDraftWindowOnADisplay) {
    CXvfb xvfb;
    ASSERT_TRUE(xvfb.Start()) << "Xvfb did not start";
    const auto sim = StartMailbox({"--press-send-after", "1500"});
    ASSERT_TRUE(sim);
    std::atomic<bool> stop{false};
    // The helper thread watches the display and types the password when asked until stop is set;
    // it is joined only after the run has returned.
    std::thread person(TypePasswordWhenAsked, xvfb.Display(), kPassword, std::ref(stop));
    const Output run = RunInstalled(
        "kpcompose", {"-To", "ann@example.com", "-Subject", "Installed"},
        {"DISPLAY=" + xvfb.Display(), "QT_QPA_PLATFORM", "QTWEBENGINE_DISABLE_SANDBOX=1"});
    stop = true;
    person.join();

    EXPECT_EQ(run.exitCode, ComposerExit::Done) << run.err.toStdString() << run.out.toStdString();
    // Shown in the window, not printed as on the console.
    EXPECT_EQ(run.out, "");
    // The simulator's state must show exactly one sent message with the given subject.
    const QJsonArray sent = sim->state()["sent"].toArray();
    ASSERT_EQ(sent.size(), 1) << run.err.toStdString();
    EXPECT_EQ(sent[0].toObject()["subject"].toString(), "Installed");
}

// The administrator's policy file is read from the installation's machine-wide folder, and
// only when root alone owns and may change it; a file a user can place is never obeyed.
TEST_F(Installed, PolicyIsReadOnlyFromTheRootOwnedSystemFolder) {
    const QByteArray policy =
        ScramblePolicyText(EnforcedMailboxPolicy("https://policy.example.com/owa/"), 0x3C);
    const QString systemPolicy = MachineFolder() + "Kitepost.pol";
    // The skip comes before any file is written, so a run without root changes nothing in the
    // stage.
    if (::geteuid() != 0) GTEST_SKIP() << "an installation owned by root needs root";
    // Each run starts without user settings: an enforced address is written into them.
    const auto runFresh = [&](const QStringList& environment = {}) {
        QFile::remove(sandbox.UserHivePath());
        // LANG=C.UTF-8 with LANGUAGE unset keeps messages in English.
        return RunInstalled("kpcompose", {}, QStringList{"LANG=C.UTF-8", "LANGUAGE"} + environment);
    };
    const auto setMode = [&](QFileDevice::Permissions permissions) {
        ASSERT_TRUE(QFile::setPermissions(systemPolicy, permissions));
    };
    // Mode 0604: owner read and write, read for others, and no write for group or others.
    const QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther;

    WriteFileForTest(systemPolicy, policy);
    setMode(ownerOnly);
    Output run = runFresh();
    EXPECT_EQ(run.exitCode, ComposerExit::Done) << run.err.toStdString();
    // With the policy obeyed, the composer prints the enforced address and ends as done, even
    // without user settings.
    EXPECT_EQ(run.out, "https://policy.example.com/owa/\n");

    // Changeable by others: ignored, as if absent.
    setMode(ownerOnly | QFileDevice::WriteOther);
    // Adding write for others makes the composer ignore the file; with no settings it reports not
    // configured.
    run = runFresh();
    EXPECT_EQ(run.exitCode, ComposerExit::NotConfigured) << run.out.toStdString();
    // Owned by a user: ignored too.
    setMode(ownerOnly);
    // Back to mode 0604 but owned by uid and gid 65534, so only the owner differs from the
    // accepted case.
    ASSERT_EQ(::chown(QFile::encodeName(systemPolicy).constData(), 65534, 65534), 0);
    run = runFresh();
    EXPECT_EQ(run.exitCode, ComposerExit::NotConfigured) << run.out.toStdString();
    QFile::remove(systemPolicy);

    // Beside the installed program, or in a configuration folder the user names: not read.
    const QString userConfigDir = sandbox.Root() + "user-xdg/";
    // Copies beside the installed program and in a configuration tree the user names; the system
    // copy was removed above, so neither run may find any policy.
    WriteFileForTest(Bin() + "Kitepost.pol", policy);
    WriteFileForTest(userConfigDir + "Tallowind Incorporated/Tallowind Kitepost/Kitepost.pol",
                     policy);
    // The first pass keeps the staged machine folder, the second points at the user's tree; both
    // must end not configured and print nothing.
    for (const QString& configDirs : {XdgConfigDir(), userConfigDir}) {
        run = runFresh({"XDG_CONFIG_DIRS=" + configDirs});
        EXPECT_EQ(run.exitCode, ComposerExit::NotConfigured) << configDirs.toStdString();
        EXPECT_EQ(run.out, "");
    }
    QFile::remove(Bin() + "Kitepost.pol");
}

// ---- the Debian package ----------------------------------------------------------------

TEST(Package, HoldsTheInstallationWithItsDependencies) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // cpack builds the Debian package from the build's CPack configuration into the temporary
    // folder.
    const Output pack = RunProgram(
        QStringLiteral(KP_CPACK_COMMAND),
        {"-G", "DEB", "-B", work.path(), "--config", BuildFolderForTest() + "/CPackConfig.cmake"});
    ASSERT_EQ(pack.exitCode, 0) << pack.out.toStdString() << pack.err.toStdString();
    const QStringList debs = QDir(work.path()).entryList({"kitepost_*.deb"}, QDir::Files);
    // Exactly one package must match the name pattern.
    ASSERT_EQ(debs.size(), 1) << pack.out.toStdString();
    const QString deb = work.path() + "/" + debs.front();

    const Output depends = RunProgram("dpkg-deb", {"-f", deb, "Package", "Version", "Depends"});
    ASSERT_EQ(depends.exitCode, 0) << depends.err.toStdString();
    // Each needed package name must appear among the control fields printed.
    for (const char* needed : {"Package: kitepost", "xdg-utils", "libqt6widgets6", "libcurl4",
                               "libpugixml1v5", "libssl3"})
        EXPECT_TRUE(depends.out.contains(needed)) << needed << "\n" << depends.out.toStdString();
    EXPECT_TRUE(depends.out.contains("Version: " + kVersion));

    // Files belong to root; the machine-wide files are configuration files.
    const Output contents = RunProgram("dpkg-deb", {"-c", deb});
    EXPECT_FALSE(contents.out.isEmpty());
    // Every entry of the archive listing must belong to root/root.
    for (const QString& line : contents.out.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.contains(" root/root ")) << line.toStdString();
    const QString control = work.path() + "/control";
    // The control files are extracted so conffiles can be checked for the machine-wide settings
    // file at its installed path.
    ASSERT_EQ(RunProgram("dpkg-deb", {"-e", deb, control}).exitCode, 0);
    const QString conffiles = ReadFileForTest(control + "/conffiles");
    EXPECT_TRUE(conffiles.contains(QString(KP_INSTALL_FULL_SYSCONFDIR) +
                                   kMachineFolderBelowSysconf + "settings.xml"))
        << conffiles.toStdString();

    const QString unpacked = work.path() + "/root";
    // The unpacked composer must run and print its version from the extracted tree.
    ASSERT_EQ(RunProgram("dpkg-deb", {"-x", deb, unpacked}).exitCode, 0);
    const Output version =
        RunProgram(unpacked + KP_INSTALL_FULL_BINDIR + "/kpcompose", {"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    EXPECT_EQ(version.out, "kpcompose (Kitepost) " + kVersion + "\n");
    EXPECT_EQ(RunProgram("desktop-file-validate",
                         {unpacked + KP_INSTALL_FULL_DATADIR + "/applications/kpcompose.desktop"})
                  .exitCode,
              0);
}

// ---- the desktop's mailto handling ----------------------------------------------------

// kpcompose registered as the mailto handler with xdg-mime, then a program's "send by
// mail" through xdg-email: the draft on the simulator holds the file, which stays where
// it was. The confirmation is answered on kpcompose's terminal.
TEST_F(Installed, XdgEmailEndsInADraftWithTheConfirmedFile) {
    const auto sim = StartMailbox();
    ASSERT_TRUE(sim);
    QByteArray bytes;
    // 5000 bytes of i*7 mod 251, so the attachment is binary rather than text; the SHA-256 compare
    // below checks it byte for byte.
    for (int i = 0; i < 5000; ++i) bytes.append(char(i * 7 % 251));
    const QString file = sandbox.Root() + QString::fromUtf8("Quarterly report é.pdf");
    WriteFileForTest(file, bytes);

    // The process environment is what xdg-email and kpcompose inherit.
    const QString dataHome = sandbox.Root() + "data-home";
    // These calls change this test process's own environment, which RunProgram copies and the
    // ComposerRun child inherits; the staged bin folder comes first in PATH, so the staged
    // composer is found.
    const QByteArray path = (Bin() + ":" + qEnvironmentVariable("PATH")).toLocal8Bit();
    ::setenv("PATH", path.constData(), 1);
    ::setenv("XDG_DATA_HOME", dataHome.toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_DIRS", (Data() + ":/usr/share").toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_DIRS", XdgConfigDir().toLocal8Bit().constData(), 1);
    ::setenv("LANG", "C.UTF-8", 1);
    // Language overrides, desktop-session markers, MAILER and BROWSER are cleared so none of them
    // steers the run.
    for (const char* name :
         {"WAYLAND_DISPLAY", "LANGUAGE", "LC_ALL", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MAILER", "BROWSER"})
        ::unsetenv(name);
    // xdg-open follows the registered handler only in a graphical session, so DISPLAY is
    // set, to a display that is gone: kpcompose then asks on its terminal.
    int gone = 4711;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(gone))) ++gone;
    ::setenv("DISPLAY", (":" + QByteArray::number(gone)).constData(), 1);

    const Output registered =
        RunProgram("xdg-mime", {"default", "kpcompose.desktop", "x-scheme-handler/mailto"});
    ASSERT_EQ(registered.exitCode, 0) << registered.err.toStdString();
    // The query confirms the registration before the mail is sent.
    const Output query = RunProgram("xdg-mime", {"query", "default", "x-scheme-handler/mailto"});
    EXPECT_EQ(query.out.trimmed(), "kpcompose.desktop");

    ComposerRun run;
    run.program = QStandardPaths::findExecutable("xdg-email");
    run.arguments = {"--attach", file, "--subject", QString::fromUtf8("Café figures"),
                     "ann+reports@example.com"};
    // Each prompt gets its reply; the user-name prompt shows kUser in brackets from the settings
    // StartMailbox wrote, and the empty reply accepts it.
    run.answers = {{"User name [" + kUser + "]: ", ""},
                   {"Password: ", kPassword},
                   {"Attach these files? [y/N]: ", "y"},
                   {"Remember me on this computer? [y/N]: ", "n"}};
    const ComposerRunResult r = run.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.terminal.toStdString();
    // Any prompt that had no scripted answer is listed here and fails the test.
    EXPECT_TRUE(r.unansweredPrompts.isEmpty()) << r.unansweredPrompts.join('\n').toStdString();
    EXPECT_TRUE(r.terminal.contains(QString::fromUtf8("Quarterly report é.pdf")))
        << r.terminal.toStdString();

    // The simulator must hold exactly one draft with the recipient, subject and the file's name,
    // size and hash.
    const QJsonArray drafts = sim->state()["drafts"].toArray();
    ASSERT_EQ(drafts.size(), 1) << r.err.toStdString() << r.terminal.toStdString();
    const QJsonObject draft = drafts[0].toObject();
    EXPECT_EQ(draft["to"].toString(), "ann+reports@example.com");
    EXPECT_EQ(draft["subject"].toString(), QString::fromUtf8("Café figures"));
    const QJsonArray attachments = draft["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0]["name"].toString(), QString::fromUtf8("Quarterly report é.pdf"));
    EXPECT_EQ(attachments[0]["size"].toInt(), bytes.size());
    // toHex gives lower-case hex, the form the simulator's sha256 field is compared in.
    EXPECT_EQ(
        attachments[0]["sha256"].toString(),
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // The user's own file is not handed over: it stays.
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
