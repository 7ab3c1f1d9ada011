#pragma once

#include <QList>
#include <QString>

// One cookie of the process-wide jar (see CHttpShare).
struct CHttpCookie {
    QString name;
    QString value;
    QString domain;        // without a leading dot
    bool hostOnly = true;  // false: also sent to every sub-domain of `domain`
    QString path;
    bool secure = false;
    bool httpOnly = false;
    qint64 expires = 0;  // seconds since 1970; 0 for a cookie that ends with the process
};

// The jar with WinINet's cookie calls. InternetSetCookie takes a Set-Cookie value
// ("name=value; path=/; expires=…; domain=…; secure"), or just the value when `name` is
// given; an expiry in the past removes the cookie. A domain attribute must cover the
// URL's host. InternetGetCookie gives "a=1; b=2" for the cookies the jar would send to
// `url` (domain, path, secure flag, expiry), longest path first, or only the value of
// cookie `name` when given; false when there is none.
bool InternetSetCookie(const QString& url, const QString& name, const QString& data);
bool InternetGetCookie(const QString& url, const QString& name, QString& cookieData);

// Every cookie of the jar that has not expired, for the embedded browser's profile.
QList<CHttpCookie> CopyAllCookies();
