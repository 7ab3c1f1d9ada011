// The mailto form of kpcompose's command line ("-mailto:" and a link).
#include "FuzzInput.h"
#include "composer/CmdLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MailRequest request;
    ParseCmdMailto(QStringLiteral("kpcompose -mailto:") + fuzz::Text(data, size), request);
    return 0;
}
