#pragma once

#include <QString>

#include "builder/MailRequest.h"

// The two command-line forms of kpcompose. Both take the whole process command line,
// program path included (quoted when it holds a blank). The request is filled as the
// parse goes, so after a failure it may hold a partial result.

// The mailto form: program path, then "-mailto:" and the link.
bool ParseCmdMailto(const QString& cmdLine, MailRequest& request);

// The switch form: "-To", "-Cc", "-Bcc", "-Subject", "-Body", "-Attach", "-Alias", "-Silent".
bool ParseCmdLine(const QString& cmdLine, MailRequest& request);

// Percent-decoding as mailto links and kpprovider write it: "+" is a blank, "%hh" is the
// character with that code (0-255, escapes are not combined into UTF-8), a decoded %00
// ends the text, and a "%" without two hex digits after it stays as it is.
QString UrlDecode(const QString& text);
