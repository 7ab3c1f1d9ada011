#include <QApplication>
#include <QCoreApplication>
#include <cstring>
#include <memory>

#include "common/UserInterfacePort.h"
#include "common/ui/ConsoleUserInterface.h"
#include "common/ui/Display.h"
#include "composer/KpOwaBrowserApp.h"
#include "composer/ProgramInfo.h"
#include "composer/QtUserInterface.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
    // Answered before anything else: no display, settings or log are touched.
    if (argc == 2 &&
        (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0))
        return PrintHelpOrVersion(argv[1]);

    // Qt sees the program name only: switches such as "-Subject" belong to kpcompose, and
    // Qt would take some (for example "-style") as its own.
    static int qtArgc = 1;
    static char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("kpcompose"), nullptr};

    const bool bHasDisplay = HasDisplay();
    std::unique_ptr<QCoreApplication> application;
    std::unique_ptr<IUserInterface> port;
    if (bHasDisplay) {
        // The draft window's embedded browser shares the application's GL contexts.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        application = std::make_unique<QApplication>(qtArgc, qtArgv);
        port = std::make_unique<CQtUserInterface>();
    } else {
        application = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
        port = std::make_unique<CConsoleUserInterface>();
    }
    SetUserInterface(port.get());

    CKpOwaBrowserApp app(ProcessCommandLine(), bHasDisplay);
    app.InitInstance();
    const int exitCode = app.ExitCode();

    SetUserInterface(nullptr);
    return exitCode;
}
