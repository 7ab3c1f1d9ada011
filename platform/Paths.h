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

// The machine-wide folder of an installation, relative to the executable's folder as the
// installation laid them out: <sysconfdir>/xdg/Tallowind Incorporated/Tallowind Kitepost/
// (/etc/xdg/... for a /usr installation). It holds the administrator's policy file.
QString InstalledConfigFolder();
// Where the administrator's policy file "Kitepost.pol" lies: beside the executable when it
// runs from the build tree (or a test set the executable folder), otherwise the
// installation's machine-wide folder. Never taken from the environment.
QString PolicyFolder();
// True when the policy file must be the administrator's: an installed program reads it only
// when it and its folder belong to root and nobody else may write them.
bool PolicyNeedsRootOwnership();
// True when `path` and its folder are owned by root and writable by no one else.
bool IsRootOwned(const QString& path);
// The folder of the language files: "Language/" beside the executable in the build tree,
// <datadir>/kitepost/Language/ in an installation.
QString LanguageFolder();
// The folder of the programs' own modules (the desktop module, the keyring module), loaded
// only from there by full path: beside the executable in the build tree,
// <libdir>/kitepost/ in an installation.
QString ModuleFolder();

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
