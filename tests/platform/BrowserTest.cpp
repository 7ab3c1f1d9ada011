#include <gtest/gtest.h>

#include <QByteArray>

#include "platform/Browser.h"

namespace {

// Without a display nothing can show the page: the caller is told, so it can print
// the address instead.
TEST(Browser, NoDisplayReportsFailure) {
    const QByteArray display = qgetenv("DISPLAY"), wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(OpenInDefaultBrowser("https://mail.example.com/owa/"));
    EXPECT_FALSE(OpenInDefaultBrowser(""));
    if (!display.isEmpty()) qputenv("DISPLAY", display);
    if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
}

}  // namespace
