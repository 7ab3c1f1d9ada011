#pragma once

#include <QApplication>
#include <cerrno>

#include "common/UserInterfacePort.h"

// The test program's QApplication, made by the first test that needs widgets and kept
// for the rest of the program; dialogs are driven without a screen unless the caller
// chose a platform.
inline void EnsureApplication() {
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Points the process's user-interface port at `port` for one scope, and back at the
// console port when the scope ends, also when an assertion leaves it early.
class CUserInterfaceScope {
public:
    explicit CUserInterfaceScope(IUserInterface& port) { SetUserInterface(&port); }
    ~CUserInterfaceScope() { SetUserInterface(nullptr); }
    CUserInterfaceScope(const CUserInterfaceScope&) = delete;
    CUserInterfaceScope& operator=(const CUserInterfaceScope&) = delete;
};
