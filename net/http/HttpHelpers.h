#pragma once

#include <QString>

// The User-Agent every request carries. Computed once per process from the Internet
// Explorer "Version" value (the registry layer answers it with the embedded browser's
// version when the hive has none).
QString GetUserAgent();
bool IsIE7OrLater();
// The same rules for a given version text, for callers that must not read the registry.
int IeMajorVersion(const QString& version);
QString UserAgentForIeVersion(const QString& version);

// "Context: …\n\nSystem Text: …\n\nError: 12029 (0x00002EDD)" with the labels from the
// string table; stored in `destination` when one is given. Returns the text.
QString FormatErrorText(const QString& context, unsigned long code, QString* destination = nullptr);

// The English system text of a Windows or WinINet error number, line breaks made blanks
// and trailing blanks removed; "Unknown system error" when there is none and "System text
// too large" when it does not fit `capacity` characters (with room for a terminator).
void GetSystemErrorText(unsigned long code, QString& buffer, int capacity);

// The value of cookie `name` that the shared jar would send to `url`. The name is found
// by a plain substring search of the cookie text, so "UserContext" also matches an
// earlier "XUserContext": callers rely on that search as it stands.
bool GetCookieValue(const QString& url, const QString& name, QString& value);

// The text after "name:" up to the line feed, blank and carriage return kept; true when
// that text is not empty. Case-sensitive, first occurrence.
bool GetHeaderValue(const QString& headers, const QString& name, QString& value);
