#include "net/signin/SignInUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitServiceUrl, TakesAddressesApart) {
    struct Case {
        QString url;
        unsigned service;
        QString server;
        quint16 port;
        QString object;
    } cases[] = {
        {"https://mail.example.com/owa/?ae=1", InternetService::Https, "mail.example.com", 443,
         "/owa/?ae=1"},
        {"HTTP://mail.example.com:8080", InternetService::Http, "mail.example.com", 8080, "/"},
        {"http://user:pw@host.example.com/exchange", InternetService::Http, "host.example.com", 80,
         "/exchange"},
        {"https://host.example.com?x=1", InternetService::Https, "host.example.com", 443, "/?x=1"},
        // A header value comes with its leading blank and carriage return.
        {" https://outlook.example.net/owa/\r", InternetService::Https, "outlook.example.net", 443,
         "/owa/"},
    };
    for (const Case& c : cases) {
        CServiceUrl parts;
        ASSERT_TRUE(SplitServiceUrl(c.url, parts)) << c.url.toStdString();
        EXPECT_EQ(parts.nService, c.service);
        EXPECT_EQ(parts.sServer, c.server);
        EXPECT_EQ(parts.nPort, c.port);
        EXPECT_EQ(parts.sObject, c.object);
    }
}

TEST(SplitServiceUrl, RefusesWhatNoRequestCanUse) {
    for (const QString url :
         {"", "mail.example.com/owa", "/owa/", "https://", "https:///owa", "https://host:0/",
          "https://host:70000/", "https://host:x/", "mailto://a@b", "javascript://x"}) {
        CServiceUrl parts;
        EXPECT_FALSE(SplitServiceUrl(url, parts)) << url.toStdString();
    }
}

TEST(BuildUrl, SchemeFromTheServiceAndNoPort) {
    EXPECT_EQ(BuildUrl(InternetService::Https, "m.example.com", "/owa/auth/owaauth.dll"),
              "https://m.example.com/owa/auth/owaauth.dll");
    EXPECT_EQ(BuildUrl(InternetService::Http, "m.example.com", "/CookieAuth.dll?Logon"),
              "http://m.example.com/CookieAuth.dll?Logon");
    EXPECT_EQ(BuildUrl(InternetService::Ftp, "m", "/x"), "http://m/x");
}

}  // namespace
