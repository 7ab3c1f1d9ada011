// The switch form of kpcompose's command line as the program receives it: one string per
// argument ("-To", "a", "-Subject", "b", ...). The input's NUL bytes separate the
// arguments, as they do in /proc/self/cmdline.
#include <QStringList>

#include "FuzzInput.h"
#include "composer/CmdLineParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList arguments;
    for (const QByteArray& argument : fuzz::Bytes(data, size).split('\0'))
        arguments << QString::fromUtf8(argument);
    MailRequest request;
    ParseCmdLine(arguments, request);
    return 0;
}
