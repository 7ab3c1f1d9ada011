/*
 * Checks how BuildUrl picks a scheme from an internet service constant, and when
 * KeepsTransportSecurity lets a sign-in move from one address to another.
 */
#include "net/signin/SignInUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildUrl, SchemeFromTheServiceAndNoPort) {
    EXPECT_EQ(BuildUrl(AFX_INET_SERVICE_HTTPS, "m.example.com", "/owa/auth/owaauth.dll"),
              "https://m.example.com/owa/auth/owaauth.dll");
    EXPECT_EQ(BuildUrl(AFX_INET_SERVICE_HTTP, "m.example.com", "/CookieAuth.dll?Logon"),
              "http://m.example.com/CookieAuth.dll?Logon");
    // Any service other than HTTPS, FTP included, gives http. A port never appears in the result.
    EXPECT_EQ(BuildUrl(AFX_INET_SERVICE_FTP, "m", "/x"), "http://m/x");
}

TEST(KeepsTransportSecurity, AnHttpsPageSendsOnlyToHttps) {
    EXPECT_TRUE(
        KeepsTransportSecurity("https://mail.example.com/owa/", "https://login.example.net/p"));
    EXPECT_FALSE(
        KeepsTransportSecurity("https://mail.example.com/owa/", "http://login.example.net/p"));
    // A target without a scheme counts as leaving https.
    EXPECT_FALSE(KeepsTransportSecurity("https://mail.example.com/owa/", "login.example.net/p"));
    // A sign-in that began without encryption has nothing to lose.
    EXPECT_TRUE(KeepsTransportSecurity("http://127.0.0.1:8080/owa/", "http://127.0.0.1:8080/p"));
}

}  // namespace
