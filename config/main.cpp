#include <QApplication>
#include <cstdio>

#include "common/UserInterfacePort.h"
#include "common/ui/Display.h"
#include "composer/QtUserInterface.h"
#include "config/KpconfigApp.h"

namespace {
constexpr const char* kNoDisplay =
    "kpconfig: the settings sheet needs a graphical session (DISPLAY or WAYLAND_DISPLAY).\n";
}

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fputs(kNoDisplay, stderr);
        return 0;
    }
    // Qt sees the program name only.
    static int qtArgc = 1;
    static char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("kpconfig"), nullptr};
    QApplication application(qtArgc, qtArgv);
    CQtUserInterface port;
    SetUserInterface(&port);
    CKpconfigApp app;
    app.InitInstance();
    SetUserInterface(nullptr);
    return 0;
}
