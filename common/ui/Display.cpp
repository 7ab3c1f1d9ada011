#include "common/ui/Display.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QString>
#include <cstdlib>

namespace {

bool SocketExists(const QByteArray& path) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// DISPLAY is "[host]:number[.screen]". A display on this machine ("", "unix") is reached
// through its socket in /tmp/.X11-unix; one on another host (an ssh forwarding too) is
// taken as there.
bool X11DisplayReachable(const QByteArray& display) {
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0) return false;
    const QByteArray host = display.left(colon);
    if (!host.isEmpty() && host != "unix") return true;
    QByteArray number = display.mid(colon + 1);
    const qsizetype dot = number.indexOf('.');
    if (dot >= 0) number.truncate(dot);
    bool ok = false;
    number.toUInt(&ok);
    return ok && SocketExists("/tmp/.X11-unix/X" + number);
}

// WAYLAND_DISPLAY names a socket in $XDG_RUNTIME_DIR, or an absolute path.
bool WaylandDisplayReachable(const QByteArray& display) {
    if (display.startsWith('/')) return SocketExists(display);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && SocketExists(runtime + '/' + display);
}

}  // namespace

bool HasDisplay() {
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty() && WaylandDisplayReachable(wayland)) return true;
    const QByteArray x11 = qgetenv("DISPLAY");
    return !x11.isEmpty() && X11DisplayReachable(x11);
}
