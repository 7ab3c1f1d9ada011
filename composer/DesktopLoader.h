#pragma once

#include <QString>
#include <memory>

// What the desktop module opened: the Qt application with the Qt user-interface port and
// the desktop windows in place. Deleting it undoes all of that.
class IDesktopSession {
public:
    virtual ~IDesktopSession() = default;
};

// The module in the program's module folder (ModuleFolder()), and the function it exports:
// IDesktopSession* KpComposeStartDesktop(int* argc, char** argv).
inline constexpr const char* kDesktopModuleFile = "kpcompose-desktop.so";
inline constexpr const char* kDesktopStartSymbol = "KpComposeStartDesktop";
using DesktopStartFunction = IDesktopSession* (*)(int* argc, char** argv);

// The Qt platform a desktop session would use, or empty when there is no display to
// show windows on: none is named (DISPLAY, WAYLAND_DISPLAY), or the one named cannot be
// opened (a stale DISPLAY, a Wayland session without Qt's Wayland plugin). A platform
// that QT_QPA_PLATFORM names and needs no display server (offscreen) is taken as it is.
QString UsableDisplayPlatform();

// Loads the desktop module and starts its session on `platform`. Null when the module
// cannot be loaded; the reason then goes to standard error and the run stays on the
// console. `programName` must outlive the session.
std::unique_ptr<IDesktopSession> StartDesktop(const QString& platform, char* programName);
