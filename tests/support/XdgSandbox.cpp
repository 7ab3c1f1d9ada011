/*
 * Gives each test its own XDG configuration, state and system-configuration folders inside a
 * temporary folder, and writes hive and settings files there. The constructor saves the three
 * variables' old values, creates the folders and points the variables at them; the destructor
 * restores the old values or unsets the variables that were unset. All path getters build on
 * Root(), so each path they return lies inside the temporary folder for the object's lifetime.
 */
#include "support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "resources/StringTables.h"

namespace {
const char* const kVariables[3] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS"};
const char* const kProductPath = "Tallowind Incorporated/Tallowind Kitepost/";
}  // namespace

CXdgSandbox::CXdgSandbox() {
    // The failure is recorded but not fatal; the test goes on with paths that may not exist.
    if (!m_dir.isValid()) ADD_FAILURE() << "cannot create a temporary folder";
    for (int i = 0; i < 3; ++i) {
        // Only set variables are saved, so the destructor can tell "was unset" (empty optional)
        // from "was set to an empty value".
        if (qEnvironmentVariableIsSet(kVariables[i])) m_saved[i] = qgetenv(kVariables[i]);
    }
    QDir().mkpath(ConfigHome());
    QDir().mkpath(StateHome());
    QDir().mkpath(ConfigDir());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(StateHome()));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(ConfigDir()));
}

CXdgSandbox::~CXdgSandbox() {
    for (int i = 0; i < 3; ++i) {
        if (m_saved[i])
            qputenv(kVariables[i], *m_saved[i]);
        else
            qunsetenv(kVariables[i]);
    }
}

// Each folder getter ends with '/', so the product subfolder and file names can be appended
// directly.
QString CXdgSandbox::Root() const { return m_dir.path() + QLatin1Char('/'); }
QString CXdgSandbox::ConfigHome() const { return Root() + QLatin1String("config/"); }
QString CXdgSandbox::StateHome() const { return Root() + QLatin1String("state/"); }
QString CXdgSandbox::ConfigDir() const { return Root() + QLatin1String("etc-xdg/"); }

QString CXdgSandbox::UserHivePath() const {
    return ConfigHome() + QLatin1String(kProductPath) + QLatin1String("user.reg");
}

QString CXdgSandbox::MachineHivePath() const {
    return SettingsFolder() + QLatin1String("machine.reg");
}

QString CXdgSandbox::SettingsFolder() const { return ConfigDir() + QLatin1String(kProductPath); }

QString CXdgSandbox::UserDataFolder() const { return StateHome() + QLatin1String(kProductPath); }

namespace {
QByteArray HiveText(const QString& regText) {
    // Text that already starts with the header is written unchanged; otherwise the header and a
    // blank line are put in front.
    if (regText.startsWith(QLatin1String("Windows Registry Editor"))) return regText.toUtf8();
    return (QLatin1String("Windows Registry Editor Version 5.00\n\n") + regText).toUtf8();
}
}  // namespace

void CXdgSandbox::WriteUserHive(const QString& regText) const {
    WriteFileForTest(UserHivePath(), HiveText(regText));
    // Leaves the user hive readable and writable by its owner alone.
    QFile::setPermissions(UserHivePath(), QFile::ReadOwner | QFile::WriteOwner);
}

void CXdgSandbox::WriteMachineHive(const QString& regText) const {
    WriteFileForTest(MachineHivePath(), HiveText(regText));
}

void CXdgSandbox::WriteSettingsXml(const QByteArray& xml) const {
    WriteFileForTest(SettingsFolder() + QLatin1String("settings.xml"), xml);
}

void CXdgSandbox::WriteSettings(const QString& children) const {
    WriteSettingsXml(
        ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>" + children + "</settings>\n")
            .toUtf8());
}

void WriteFileForTest(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening fails, for example, when the path names a folder; the test is marked failed but
    // continues.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return;
    }
    file.write(bytes);
}

QByteArray ReadFileForTest(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

QString BuildFolderForTest() {
    const QString fromEnvironment = qEnvironmentVariable("KP_BINARY_DIR");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    // /proc/self/exe links to the running test program, e.g. /b/bin/test; its folder is /b/bin,
    // and that folder's parent, /b, is returned.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(QFileInfo(exe).absolutePath()).absolutePath();
}

void InstallComposerStrings() { InstallStringTable(KpcomposeStringTable()); }

void InstallConfigStrings() { InstallStringTable(KpconfigStringTable()); }
