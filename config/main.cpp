/*
 * Entry point of the settings program. The arguments are scanned for --help or --version first, so
 * both print and exit even without a graphical session. Otherwise the program checks for a
 * display, builds a QApplication that sees only the program name, and installs a Qt user-interface
 * port. It then runs the settings app's InitInstance and clears the port again before the port and
 * the QApplication are destroyed.
 */
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "common/UserInterfacePort.h"
#include "common/ui/Display.h"
#include "composer/QtUserInterface.h"
#include "config/KpconfigApp.h"
#include "config/SupportInfo.h"

namespace {
constexpr const char* kNoDisplay =
    "kpconfig: the settings sheet needs a graphical session (DISPLAY or WAYLAND_DISPLAY).\n";
constexpr const char* kUsage =
    "Usage: kpconfig [--help | --version]\n"
    "\n"
    "Opens the Tallowind Kitepost settings: the Outlook Web Access mailbox address and\n"
    "its check against the server, the default mail client, the remembered logon, the\n"
    "message options and the diagnostic log of kpcompose. An administrator's policy file\n"
    "Kitepost.pol may fix settings, hide pages or forbid the program.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";
}  // namespace

int main(int argc, char** argv) {
    // The switches may stand at any position, and the first one found wins. Any other argument is
    // ignored.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kpconfig (Kitepost) %s\n", KP_BUILD_VERSION);
            return 0;
        }
    }
    // A missing display still ends with exit code 0; only the message on stderr tells the
    // difference.
    if (!HasDisplay()) {
        std::fputs(kNoDisplay, stderr);
        return 0;
    }
    // Qt sees the program name only.
    static int qtArgc = 1;
    // Both values are static because QApplication keeps references to its argc and argv for its
    // whole lifetime. When argc is 0, a fixed name takes argv[0]'s place.
    static char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("kpconfig"), nullptr};
    QApplication application(qtArgc, qtArgv);
    CQtUserInterface port;
    // The port lives on the stack, so it is unregistered below before it goes out of scope.
    // Otherwise a pointer to a destroyed object would stay registered.
    SetUserInterface(&port);
    CKpconfigApp app;
    app.InitInstance();
    SetUserInterface(nullptr);
    return 0;
}
