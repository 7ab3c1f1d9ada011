#pragma once

#include <QApplication>
#include <cerrno>

#include "support/UserInterfaceScope.h"

// The test program's QApplication, made by the first test that needs widgets and kept
// for the rest of the program; dialogs are driven without a screen unless the caller
// chose a platform.
inline void EnsureApplication() {
    static int argc = 1;
    static char* argv[] = {program_invocation_short_name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}
