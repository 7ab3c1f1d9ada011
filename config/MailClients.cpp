/*
 * Lists the desktop's mail clients with the position of the current mailto handler, and makes a
 * chosen client the handler, reading the setting back to confirm that it took effect.
 */
#include "config/MailClients.h"

#include "platform/DesktopEntries.h"

namespace {
const QString kMailto = QStringLiteral("mailto");
}

CMailClientList ListMailClientsForSheet() {
    CMailClientList list;
    const QString current = DefaultSchemeHandler(kMailto);
    for (const DesktopEntry& entry : ListMailClients()) {
        // The position is taken before the append, so it is the entry's own index. An empty
        // handler never matches, and the comparison ignores case.
        if (entry.id.compare(current, Qt::CaseInsensitive) == 0 && !current.isEmpty())
            list.nDefault = int(list.registeredNames.size());
        list.registeredNames << entry.id;
        list.displayNames << entry.name;
    }
    return list;
}

bool SetDefaultMailClient(const QString& registeredName) {
    if (registeredName.isEmpty()) return false;
    if (DefaultSchemeHandler(kMailto) == registeredName) return true;
    if (!SetDefaultSchemeHandler(kMailto, registeredName)) return false;
    // A list the desktop reads first may still name another client.
    return DefaultSchemeHandler(kMailto) == registeredName;
}
