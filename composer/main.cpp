#include <QCoreApplication>
#include <cstring>
#include <memory>

#include "common/UserInterfacePort.h"
#include "common/ui/ConsoleUserInterface.h"
#include "composer/DesktopLoader.h"
#include "composer/KpOwaBrowserApp.h"
#include "composer/ProgramInfo.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
    // Answered before anything else: no display, settings or log are touched.
    if (argc == 2 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0))
        return PrintHelpOrVersion(argv[1]);

    char* programName = argc > 0 ? argv[0] : const_cast<char*>("kpcompose");

    // Qt Widgets, Qt Gui and the embedded browser are loaded only when a display can
    // really be opened; otherwise, or when the desktop module cannot be loaded, the run
    // stays on the console.
    std::unique_ptr<IDesktopSession> desktop;
    const QString platform = UsableDisplayPlatform();
    if (!platform.isEmpty()) desktop = StartDesktop(platform, programName);

    static int qtArgc = 1;
    static char* qtArgv[] = {programName, nullptr};
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<IUserInterface> port;
    if (!desktop) {
        application = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
        port = std::make_unique<CConsoleUserInterface>();
        SetUserInterface(port.get());
    }

    CKpOwaBrowserApp app(ProcessCommandLine(), ProcessArguments(), desktop != nullptr);
    app.InitInstance();
    const int exitCode = app.ExitCode();

    SetUserInterface(nullptr);
    desktop.reset();
    return exitCode;
}
