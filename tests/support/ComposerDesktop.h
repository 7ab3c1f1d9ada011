#pragma once

#include "composer/Desktop.h"
#include "support/TestApplication.h"
#include "support/XdgSandbox.h"

// The composer as its desktop module sets it up: the application, the desktop's progress
// dialog and draft window in place of the console's, and the composer's texts.
inline void EnsureComposerDesktop() {
    // The embedded browser's sandbox cannot run as root; the program itself never sets this.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EnsureApplication();
    InstallDesktopWindows();
    InstallComposerStrings();
}
