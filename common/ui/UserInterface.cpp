/*
 * Holds the process-wide port: a pointer set through SetUserInterface, falling back to a console
 * port created on first use whenever no pointer is set, including after it is reset to nullptr.
 */
#include <atomic>

#include "common/UserInterfacePort.h"
#include "common/ui/ConsoleUserInterface.h"

namespace {

IUserInterface& ConsolePort() {
    static CConsoleUserInterface port;
    return port;
}

std::atomic<IUserInterface*> g_port{nullptr};

}  // namespace

IUserInterface& UserInterface() {
    IUserInterface* port = g_port.load();
    return port ? *port : ConsolePort();
}

void SetUserInterface(IUserInterface* port) { g_port.store(port); }

int ShowMessage(const QString& text, unsigned flags) {
    return UserInterface().ShowMessage(text, flags, QString::fromLatin1(kMessageCaption));
}
