// The switch form of kpcompose's command line ("-To a -Subject b -Attach c ...").
#include "FuzzInput.h"
#include "composer/CmdLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MailRequest request;
    ParseCmdLine(QStringLiteral("kpcompose ") + fuzz::Text(data, size), request);
    return 0;
}
