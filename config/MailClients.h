#pragma once

#include <QString>
#include <QStringList>

// The desktop's mail clients: programs whose desktop entry declares
// x-scheme-handler/mailto. The default is the desktop's mailto handler (what
// `xdg-mime query default x-scheme-handler/mailto` names); making one the default writes
// the user's mimeapps.list as `xdg-mime default` does.
struct CMailClientList {
    QStringList registeredNames;  // desktop ids, what SetDefaultMailClient is given
    QStringList displayNames;     // their Name= lines, what the list shows
    int nDefault = -1;            // the current default's position, -1 when none is listed
};

CMailClientList ListMailClientsForSheet();

// Makes the client the default mailto handler. A client that is the default already
// changes nothing. False when the name is empty or the choice could not be written or
// does not take effect.
bool SetDefaultMailClient(const QString& registeredName);
