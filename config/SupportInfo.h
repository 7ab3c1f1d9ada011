#pragma once

#include <QString>

// What the Support page shows and opens.

// The maker's support, shown when no corporate help desk is configured.
inline constexpr const char* kMakerSupportWebsite = "https://www.tallowind.com/support/";
inline constexpr const char* kMakerSupportEmail = "support@tallowind.com";
inline constexpr const char* kVersionFileName = "version.txt";

// The version this program was built as.
QString BuildVersion();

// The product version: the text after "Version" in the last 256 bytes of "version.txt"
// beside the program, else the settings file's productVersion. False when neither gives
// one.
bool GetVersionText(QString& version);
// The same, from a given version file.
bool GetVersionTextFrom(const QString& versionFile, QString& version);

// The program of a browser's open command: the text between the first two quotes when
// it starts with one, otherwise the text up to the first blank after the last folder
// separator (or up to the first blank when it names no folder).
QString BrowserProgramFromCommand(const QString& command);

// Opens an address in a new window of the desktop's web browser, as "Report an issue"
// does: the browser program of HKEY_CLASSES_ROOT\http\shell\open\command, started with
// the address as its only argument. False when no browser could be started.
class CBrowser {
public:
    explicit CBrowser(bool newWindow) : m_bNewWindow(newWindow) {}
    bool Open(const QString& address);
    const QString& Program() const { return m_sProgram; }

private:
    bool m_bNewWindow;
    QString m_sProgram;
};
