#pragma once

#include <QString>
#include <QStringList>

#include "builder/MailRequest.h"

// The two command-line forms of kpcompose. Both take the whole process command line,
// program path included (quoted when it holds a blank). The request is filled as the
// parse goes, so after a failure it may hold a partial result.

// The mailto form: program path, then "-mailto:" and the link. Its texts are decoded by
// MailtoDecode; "attach=" and "attachment=" headers go to `request.linkFiles`.
bool ParseCmdMailto(const QString& cmdLine, MailRequest& request);

// The switch form: "-To", "-Cc", "-Bcc", "-Subject", "-Body", "-Attach", "-Alias", "-Silent".
// This one takes the switches written into one line, program path first, values split
// at blanks and quotes.
bool ParseCmdLine(const QString& cmdLine, MailRequest& request);
// The switch form as kpcompose receives it: the arguments after the program path, each
// a separate string. A switch's value is exactly the argument after it, whatever it
// holds (quotes, " -", a leading "-"); nothing in it can start another switch.
bool ParseCmdLine(const QStringList& arguments, MailRequest& request);

// Percent-decoding as mailto links and kpprovider write it: "+" is a blank, "%hh" is the
// character with that code (0-255, escapes are not combined into UTF-8), a decoded %00
// ends the text, and a "%" without two hex digits after it stays as it is.
QString UrlDecode(const QString& text);

// Percent-decoding of a mailto link (RFC 6068): "+" stays as it is, and escapes are UTF-8
// bytes, so %C3%A9 is one character. A byte that does not belong to a valid UTF-8 sequence
// becomes the character with its code, as a link of the byte-per-character kind meant it.
// A decoded %00 ends the text; a "%" without two hex digits after it stays as it is.
QString MailtoDecode(const QString& text);
