// The entry of kpcompose's desktop module (kpcompose-desktop.so).
#include <QApplication>
#include <QLoggingCategory>
#include <memory>

#include "common/UserInterfacePort.h"
#include "composer/Desktop.h"
#include "composer/DesktopLoader.h"
#include "composer/QtUserInterface.h"

namespace {

// The embedded browser reports its start-up settings and the engine's own errors on
// standard error: noise on the terminal kpcompose was started from, which has its own log.
// Whoever asks for them through Qt's or the engine's variables still gets them.
void QuietenEmbeddedBrowser() {
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
}

class CDesktopSession : public IDesktopSession {
public:
    CDesktopSession(int* argc, char** argv) {
        QuietenEmbeddedBrowser();
        // The draft window's embedded browser shares the application's GL contexts.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        m_application = std::make_unique<QApplication>(*argc, argv);
        m_port = std::make_unique<CQtUserInterface>();
        SetUserInterface(m_port.get());
        InstallDesktopWindows();
    }
    ~CDesktopSession() override {
        RemoveDesktopWindows();
        SetUserInterface(nullptr);
        m_port.reset();
        m_application.reset();
    }

private:
    std::unique_ptr<QApplication> m_application;
    std::unique_ptr<CQtUserInterface> m_port;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IDesktopSession* KpComposeStartDesktop(
    int* argc, char** argv) {
    return new CDesktopSession(argc, argv);
}
