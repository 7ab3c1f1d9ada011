/*
 * Checks the path helpers. One part checks how a program and its arguments are joined into one
 * command line string. Another checks that the running process reports its own command line. The
 * rest checks how the XDG folders follow the environment and fall back when it is empty or
 * unusable, and how the executable folder can be overridden for tests. The XDG checks compare
 * against folders that a CXdgSandbox reports.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "platform/Paths.h"
#include "support/XdgSandbox.h"

namespace {

// Only a program path or argument that holds a space and no quote is wrapped in quotes. For
// example, {"-Subject", "Hello world"} becomes /usr/bin/kpcompose -Subject "Hello world". A lone
// mailto: argument gets a leading "-". An empty argument still adds its separating space.
TEST(CommandLine, AssembledAsWindowsReportsIt) {
    const struct {
        const char* program;
        QStringList arguments;
        const char* expected;
    } cases[] = {
        {"/usr/bin/kpcompose", {}, "/usr/bin/kpcompose"},
        {"/opt/Kite post/kpcompose", {"-To", "a@b.c"}, "\"/opt/Kite post/kpcompose\" -To a@b.c"},
        {"/usr/bin/kpcompose",
         {"-Subject", "Hello world"},
         "/usr/bin/kpcompose -Subject \"Hello world\""},
        // An argument that already carries quotes is passed as it is.
        {"/usr/bin/kpcompose",
         {"-Body", "say \"hi there\""},
         "/usr/bin/kpcompose -Body say \"hi there\""},
        {"/usr/bin/kpcompose",
         {"mailto:a@b.c?subject=Two words"},
         "/usr/bin/kpcompose -mailto:a@b.c?subject=Two words"},
        // Only a single mailto: argument is the shell's registration form.
        {"/usr/bin/kpcompose",
         {"mailto:a@b.c", "-Silent"},
         "/usr/bin/kpcompose mailto:a@b.c -Silent"},
        {"/usr/bin/kpcompose", {""}, "/usr/bin/kpcompose "},
    };
    // The expected line is printed with each failure so the failing case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(AssembleCommandLine(c.program, c.arguments), QString::fromUtf8(c.expected))
            << c.expected;
}

TEST(CommandLine, ProcessCommandLineStartsWithTheExecutable) {
    const QString line = ProcessCommandLine();
    // Only the test binary's name is checked, not the folder it was started from.
    EXPECT_TRUE(line.contains("kp_platform_tests")) << line.toStdString();
}

TEST(Folders, XdgFoldersFollowTheEnvironmentWithFallbacks) {
    CXdgSandbox sandbox;
    EXPECT_EQ(XdgConfigHome(), sandbox.ConfigHome());
    EXPECT_EQ(XdgStateHome(), sandbox.StateHome());
    EXPECT_EQ(XdgFirstConfigDir(), sandbox.ConfigDir());

    // Three entries are set: a relative one, one under the sandbox root, and /third. The expected
    // result is the second one with a slash added, so relative entries are skipped and the first
    // absolute one wins.
    qputenv("XDG_CONFIG_DIRS",
            "relative/dir:" + QFile::encodeName(sandbox.Root()) + "second:/third");
    EXPECT_EQ(XdgFirstConfigDir(), sandbox.Root() + "second/");
    qputenv("XDG_CONFIG_DIRS", "");
    // An empty XDG_CONFIG_DIRS falls back to /etc/xdg/, ending in a slash like the other results.
    EXPECT_EQ(XdgFirstConfigDir(), "/etc/xdg/");
    qputenv("XDG_STATE_HOME", "not/absolute");
    // A relative XDG_STATE_HOME is ignored in favour of the home folder's .local/state/.
    EXPECT_EQ(XdgStateHome(), QDir::homePath() + "/.local/state/");
}

TEST(Folders, ExecutableFolderAndItsTestOverride) {
    const QString real = ExecutableFolder();
    EXPECT_TRUE(real.endsWith("/tests/")) << real.toStdString();
    // The override is given without a trailing slash and returned with one. Passing an empty
    // string removes it and restores the real folder.
    SetExecutableFolderForTesting("/tmp/somewhere");
    EXPECT_EQ(ExecutableFolder(), "/tmp/somewhere/");
    SetExecutableFolderForTesting({});
    EXPECT_EQ(ExecutableFolder(), real);
}

}  // namespace
