#pragma once

#include <QString>

// Service types as the URL parser of the original design reports them; text 42 shows
// the number of a scheme other than http and https.
inline constexpr unsigned long AFX_INET_SERVICE_FTP = 1;
inline constexpr unsigned long AFX_INET_SERVICE_GOPHER = 2;
inline constexpr unsigned long AFX_INET_SERVICE_HTTP = 3;
inline constexpr unsigned long AFX_INET_SERVICE_NNTP = 5;
inline constexpr unsigned long AFX_INET_SERVICE_TELNET = 6;
inline constexpr unsigned long AFX_INET_SERVICE_UNK = 0x1000;
inline constexpr unsigned long AFX_INET_SERVICE_FILE = 0x1003;
inline constexpr unsigned long AFX_INET_SERVICE_MAILTO = 0x1004;
inline constexpr unsigned long AFX_INET_SERVICE_NEWS = 0x1006;
inline constexpr unsigned long AFX_INET_SERVICE_HTTPS = 0x100B;

// An absolute URL split the way requests need it.
struct CParsedUrl {
    unsigned long serviceType = AFX_INET_SERVICE_UNK;
    QString serverName;  // host as written ("[::1]" keeps its brackets), lower case
    quint16 port = 0;    // the scheme's default port when the URL names none
    QString objectPath;  // path, query and fragment; "/" when the URL has no path
};

// False when the text is not an absolute URL with a host.
bool ParseUrl(const QString& url, CParsedUrl& parsed);

// The URL as WinINet reports a request's URL: an http or https URL that names its
// scheme's default port ("https://host:443/owa/") loses it ("https://host/owa/");
// anything else comes back unchanged.
QString WithoutDefaultPort(const QString& url);

// The object path as libcurl accepts it: blanks, controls and non-ASCII bytes
// percent-encoded, everything else (existing escapes included) unchanged.
QByteArray EncodeObjectPath(const QString& objectPath);
