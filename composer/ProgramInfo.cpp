/*
 * Prints either the version line or the help text for kpcompose on standard output and returns 0
 * as the exit code. Any option other than --version, not only --help, gets the help: the
 * description, then kComposerUsage, then the two options handled here.
 */
#include "composer/ProgramInfo.h"

#include <cstdio>
#include <cstring>

#include "KitepostVersion.h"
#include "composer/KpOwaBrowserApp.h"

namespace {

constexpr const char* kDescription =
    "kpcompose prepares a mail as a draft in your Outlook Web Access mailbox and opens it,\n"
    "or sends it at once with -Silent. It is started by programs that send documents and\n"
    "as the handler of mailto: links. The mailbox is set up with kpconfig.\n\n";

constexpr const char* kOptions =
    "\n  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

int PrintHelpOrVersion(const char* option) {
    if (std::strcmp(option, "--version") == 0) {
        std::printf("kpcompose (Kitepost) %s\n", kKitepostVersion);
    } else {
        std::fputs(kDescription, stdout);
        std::fputs(kComposerUsage, stdout);
        std::fputs(kOptions, stdout);
    }
    // Flushed so the text is out before the caller ends the process.
    std::fflush(stdout);
    return 0;
}
