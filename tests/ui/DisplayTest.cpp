/*
 * Checks HasDisplay against combinations of DISPLAY, WAYLAND_DISPLAY and XDG_RUNTIME_DIR. A real
 * Unix socket and a plain file in a temporary runtime folder, plus an X display number with no
 * socket, let each case decide whether the session socket is really there. DisplayEnvironment sets
 * each case's values and restores the test program's own values when it is destroyed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include "common/ui/Display.h"

namespace {

// Sets the three variables for one case and restores them afterwards.
class DisplayEnvironment {
public:
    DisplayEnvironment() {
        for (int i = 0; i < 3; ++i)
            if (qEnvironmentVariableIsSet(kNames[i])) m_saved[i] = qgetenv(kNames[i]);
    }
    ~DisplayEnvironment() {
        for (int i = 0; i < 3; ++i) {
            if (m_saved[i])
                qputenv(kNames[i], *m_saved[i]);
            else
                qunsetenv(kNames[i]);
        }
    }
    void Set(const QByteArray& display, const QByteArray& wayland, const QByteArray& runtime) {
        const QByteArray values[3] = {display, wayland, runtime};
        for (int i = 0; i < 3; ++i) {
            // A null array unsets the variable, while an empty non-null one sets it to the empty
            // string, so {} and "" in the cases below differ.
            if (values[i].isNull())
                qunsetenv(kNames[i]);
            else
                qputenv(kNames[i], values[i]);
        }
    }

private:
    static constexpr const char* kNames[3] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::optional<QByteArray> m_saved[3];
};

// A display whose socket is not there is no display: the programs then use the console
// instead of failing to open a window.
TEST(Display, NeedsTheSessionsSocketOnThisMachine) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray socketPath = QFile::encodeName(runtime.path() + "/wayland-7");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-initialising the address leaves a terminating NUL after the copied path, which memcpy
    // does not write.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A regular file with a socket-like name must not count as a Wayland socket.
    QFile plainFile(runtime.path() + "/wayland-file");
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));

    int unused = 4711;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) ++unused;
    const QByteArray goneX = ":" + QByteArray::number(unused);
    const QByteArray dir = QFile::encodeName(runtime.path());

    // clang-format off
    const struct {
        QByteArray display, wayland, runtime;
        bool expected;
    } cases[] = {
        {{},                         {},            {},  false},
        {"",                         "",            dir, false},
        {goneX,                      {},            {},  false},
        {"unix" + goneX + ".0",      {},            {},  false},
        {"nonsense",                 {},            {},  false},
        {"otherhost:0",              {},            {},  true},   // reached over the network
        {"localhost:10.0",           {},            {},  true},   // ssh forwarding
        {{},                         "wayland-7",   dir, true},
        {{},                         socketPath,    {},  true},
        {{},                         "wayland-7",   {},  false},
        {{},                         "wayland-1",   dir, false},
        {{},                         "wayland-file", dir, false},
        {goneX,                      "wayland-7",   dir, true},
    };
    // clang-format on
    DisplayEnvironment environment;
    // Each case replaces all three variables, so no value carries over from the case before. A
    // relative WAYLAND_DISPLAY needs XDG_RUNTIME_DIR to find wayland-7, an absolute path does not,
    // and a display on another host counts without a socket check.
    for (const auto& c : cases) {
        environment.Set(c.display, c.wayland, c.runtime);
        // The message prints the case's three values, so a failure shows which combination went
        // wrong.
        EXPECT_EQ(HasDisplay(), c.expected)
            << "DISPLAY=" << c.display.constData() << " WAYLAND_DISPLAY=" << c.wayland.constData()
            << " XDG_RUNTIME_DIR=" << c.runtime.constData();
    }
    ::close(fd);
}

}  // namespace
