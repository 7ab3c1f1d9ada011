#pragma once

#include <QString>
#include <QStringList>

// Installed desktop programs (XDG .desktop files) and the default handlers of URL
// schemes (mimeapps.list): the Linux sources of the Windows mail-client and browser
// registrations.

struct DesktopEntry {
    QString id;    // file name without ".desktop", e.g. "org.mozilla.Thunderbird"
    QString name;  // Name=
    QString exec;  // Exec=
    QStringList mimeTypes;
};

// $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS entry's applications folder.
QStringList ApplicationFolders();
bool FindDesktopEntry(const QString& id, DesktopEntry& entry);
// Programs that declare x-scheme-handler/mailto, by id, first found wins.
QList<DesktopEntry> ListMailClients();
// The default handler of a scheme ("mailto", "http") as a desktop id (without
// ".desktop"); empty when none is set.
QString DefaultSchemeHandler(const QString& scheme);
// Makes `desktopId` the user's default handler of `scheme` in
// $XDG_CONFIG_HOME/mimeapps.list, as `xdg-mime default` does.
bool SetDefaultSchemeHandler(const QString& scheme, const QString& desktopId);
// The Exec line of a desktop entry as a Windows open command: field codes %u %U %f
// %F become "%1", the others are dropped.
QString ExecAsOpenCommand(const QString& exec);
