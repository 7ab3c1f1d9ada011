#include "composer/DesktopLoader.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <cstdio>

#include "common/ui/Display.h"
#include "platform/Paths.h"

namespace {

// The display servers' client libraries are opened here only to ask whether a server
// answers; Qt's platform plugins link them anyway.
bool XServerAnswers() {
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    bool answers = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        // xcb_connect never returns null; a failed connection reports an error and must
        // still be disconnected.
        if (connection) {
            answers = hasError(connection) == 0;
            disconnect(connection);
        }
    }
    dlclose(library);
    return answers;
}

bool WaylandPluginInstalled() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                         QStringLiteral("/platforms"));
    return !platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}

bool WaylandServerAnswers() {
    void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(library, "wl_display_connect"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "wl_display_disconnect"));
    bool answers = false;
    if (connect && disconnect) {
        if (void* display = connect(nullptr)) {
            answers = true;
            disconnect(display);
        }
    }
    dlclose(library);
    return answers;
}

bool WaylandUsable() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && WaylandPluginInstalled() &&
           WaylandServerAnswers();
}

bool XUsable() { return !qEnvironmentVariableIsEmpty("DISPLAY") && XServerAnswers(); }

}  // namespace

namespace {

// A display was named but cannot be used: the user learns why no window opens.
QString NoWindowsBecause(const char* reason) {
    const QByteArray x = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!x.isEmpty() || !wayland.isEmpty())
        std::fprintf(stderr,
                     "kpcompose: no window can be opened (DISPLAY=%s WAYLAND_DISPLAY=%s: %s); "
                     "going on in the console.\n",
                     x.constData(), wayland.constData(), reason);
    return {};
}

}  // namespace

QString UsableDisplayPlatform() {
    if (!HasDisplay()) return NoWindowsBecause("no display socket on this machine");
    // QT_QPA_PLATFORM may list several platforms; Qt tries the first one first.
    const QString requested =
        qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0).section(u':', 0, 0).trimmed();
    if (requested == QLatin1String("xcb"))
        return XUsable() ? requested : NoWindowsBecause("the X server does not answer");
    if (requested.startsWith(QLatin1String("wayland")))
        return WaylandUsable() ? requested
                               : NoWindowsBecause("Wayland cannot be used (server or Qt plugin)");
    if (!requested.isEmpty()) return requested;
    if (WaylandUsable()) return QStringLiteral("wayland");
    if (XUsable()) return QStringLiteral("xcb");
    return NoWindowsBecause("the display server does not answer");
}

std::unique_ptr<IDesktopSession> StartDesktop(const QString& platform, char* programName) {
    const QByteArray path = (ModuleFolder() + QLatin1String(kDesktopModuleFile)).toLocal8Bit();
    // Never closed: Qt's objects and the module's code live until the process ends.
    void* module = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "kpcompose: the desktop module cannot be loaded: %s\n", dlerror());
        return nullptr;
    }
    auto start = reinterpret_cast<DesktopStartFunction>(dlsym(module, kDesktopStartSymbol));
    if (!start) {
        std::fprintf(stderr, "kpcompose: %s lacks %s\n", path.constData(), kDesktopStartSymbol);
        return nullptr;
    }
    // Qt sees the program name and the platform only: switches such as "-Subject" belong
    // to kpcompose, and Qt would take some (for example "-style") as its own.
    static QByteArray platformName;
    static char platformSwitch[] = "-platform";
    static char* argv[4] = {};
    static int argc = 0;
    platformName = platform.toLocal8Bit();
    argc = 0;
    argv[argc++] = programName;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        argv[argc++] = platformSwitch;
        argv[argc++] = platformName.data();
    }
    argv[argc] = nullptr;
    return std::unique_ptr<IDesktopSession>(start(&argc, argv));
}
