#pragma once

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// Points XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_CONFIG_DIRS at folders inside a fresh
// temporary folder, and restores the previous values when it goes. Settings, hives,
// the log and settings.xml of the code under test then land in the sandbox.
class CXdgSandbox {
public:
    CXdgSandbox();
    ~CXdgSandbox();
    CXdgSandbox(const CXdgSandbox&) = delete;
    CXdgSandbox& operator=(const CXdgSandbox&) = delete;

    QString Root() const;        // the temporary folder, ending with '/'
    QString ConfigHome() const;  // $XDG_CONFIG_HOME/
    QString StateHome() const;   // $XDG_STATE_HOME/
    QString ConfigDir() const;   // the first $XDG_CONFIG_DIRS entry/
    // <ConfigHome>/Tallowind Incorporated/Tallowind Kitepost/user.reg
    QString UserHivePath() const;
    // <ConfigDir>/Tallowind Incorporated/Tallowind Kitepost/
    QString SettingsFolder() const;
    // <StateHome>/Tallowind Incorporated/Tallowind Kitepost/
    QString UserDataFolder() const;

    // <ConfigDir>/Tallowind Incorporated/Tallowind Kitepost/machine.reg
    QString MachineHivePath() const;

    // Write the user or machine hive from `.reg` text (the header line is added when
    // missing); keys are written in full, e.g. "[HKEY_CURRENT_USER\\SOFTWARE\\...]".
    void WriteUserHive(const QString& regText) const;
    void WriteMachineHive(const QString& regText) const;
    // Writes settings.xml with the given XML text.
    void WriteSettingsXml(const QByteArray& xml) const;
    // Writes a settings.xml whose <settings> holds the given child elements,
    // e.g. "<mailboxURL>https://mail.example.com/owa/</mailboxURL>".
    void WriteSettings(const QString& children) const;

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_saved[3];
};

// A gtest fixture that holds a CXdgSandbox for each test.
class XdgSandboxTest : public ::testing::Test {
protected:
    CXdgSandbox sandbox;
};

// Writes `bytes` to `path`, creating the parent folders.
void WriteFileForTest(const QString& path, const QByteArray& bytes);
QByteArray ReadFileForTest(const QString& path);

// The build folder (<build>/bin holds the programs and tools): $KP_BINARY_DIR, or the
// parent of the folder that holds the running test executable.
QString BuildFolderForTest();

// Installs the kpcompose (or kpconfig) English string table for this process.
void InstallComposerStrings();
void InstallConfigStrings();
