#pragma once

#include <QString>
#include <QStringList>

// Where the programs find their files. Folder results end with '/'.

// The company and product folders below every per-user and machine-wide folder.
inline constexpr const char* kCompanyFolderName = "Tallowind Incorporated";
inline constexpr const char* kProductFolderName = "Tallowind Kitepost";

// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
QString XdgConfigHome();
// $XDG_STATE_HOME, or ~/.local/state when unset or not absolute.
QString XdgStateHome();
// The first absolute entry of $XDG_CONFIG_DIRS, or /etc/xdg.
QString XdgFirstConfigDir();

// The folder of the running executable (from /proc/self/exe), where the policy file
// and the Language folder lie.
QString ExecutableFolder();
// Test-only: makes ExecutableFolder() answer `folder` for the rest of the process
// (empty restores the real folder). Deliberately not reachable from the environment,
// so a user cannot move the administrator's policy file aside.
void SetExecutableFolderForTesting(const QString& folder);

// The process command line as one string, as Windows reports it: the program path
// (quoted when it holds a blank), then the arguments joined by blanks; an argument
// holding a blank and no double quote is quoted; a single argument that starts with
// "mailto:" becomes "-mailto:..." unquoted.
QString ProcessCommandLine();
QString AssembleCommandLine(const QString& program, const QStringList& arguments);
// The process arguments one by one, as the program was given them (UTF-8), the program
// path excluded.
QStringList ProcessArguments();

// Creates `folder` and its missing parents. True when it exists as a folder afterwards.
bool CreateFolderPath(const QString& folder);
// The same, but every level it creates is private to the user (mode 0700), whatever
// the umask; levels that exist already are left as they are.
bool CreatePrivateFolderPath(const QString& folder);
