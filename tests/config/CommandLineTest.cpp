// kpconfig's own switches answer on standard output, with or without a display.
#include <QProcess>
#include <QProcessEnvironment>

#include "support/XdgSandbox.h"

namespace {

// Each switch runs twice: once with no DISPLAY and once with DISPLAY set. Both runs must exit 0,
// start their output with the expected line, and write nothing to standard error.
TEST(KpconfigCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    // clang-format off
    const struct { const char* argument; const char* starts; } cases[] = {
        {"--help", "Usage: kpconfig [--help | --version]\n"},
        {"--version", "kpconfig (Kitepost) " KP_BUILD_VERSION "\n"},
    };
    // clang-format on
    for (const bool display : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.argument);
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // WAYLAND_DISPLAY is removed in both runs, so DISPLAY alone decides whether a display
            // is offered.
            environment.remove("WAYLAND_DISPLAY");
            if (display)
                environment.insert("DISPLAY", ":99");
            else
                environment.remove("DISPLAY");
            process.setProcessEnvironment(environment);
            process.start(BuildFolderForTest() + "/bin/kpconfig", {c.argument});
            // waitForFinished takes milliseconds, so kpconfig gets 30 seconds to end. If it has
            // not ended, the case fails before the exit code or output are read.
            ASSERT_TRUE(process.waitForFinished(30000));
            EXPECT_EQ(process.exitCode(), 0);
            EXPECT_TRUE(process.readAllStandardOutput().startsWith(c.starts));
            EXPECT_EQ(process.readAllStandardError(), "");
        }
    }
}

}  // namespace
