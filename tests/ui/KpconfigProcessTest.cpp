/*
 * Runs the built kpconfig binary with both display variables removed. It checks that the program
 * exits normally with code 0 after writing one stderr line saying it needs a graphical session.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "support/XdgSandbox.h"

namespace {

// KP_BINARY_DIR wins when set; otherwise the parent of the directory holding this test binary,
// found through /proc/self/exe.
QString BinaryDir() {
    const QString dir = qEnvironmentVariable("KP_BINARY_DIR");
    if (!dir.isEmpty()) return dir;
    return QDir::cleanPath(QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath() +
                           "/..");
}

TEST_F(XdgSandboxTest, KpconfigWithoutDisplaySaysSoAndEnds) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    process.setProcessEnvironment(environment);
    process.start(BinaryDir() + "/bin/kpconfig", {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.startsWith("kpconfig: the settings sheet needs a graphical session"))
        << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1);
}

}  // namespace
