/*
 * Checks that BuildUrl joins host and path under https for the HTTPS service and http for any
 * other service, adding no port.
 */
#include "net/signin/SignInUrl.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildUrl, SchemeFromTheServiceAndNoPort) {
    EXPECT_EQ(BuildUrl(AFX_INET_SERVICE_HTTPS, "m.example.com", "/owa/auth/owaauth.dll"),
              "https://m.example.com/owa/auth/owaauth.dll");
    EXPECT_EQ(BuildUrl(AFX_INET_SERVICE_HTTP, "m.example.com", "/CookieAuth.dll?Logon"),
              "http://m.example.com/CookieAuth.dll?Logon");
    EXPECT_EQ(BuildUrl(AFX_INET_SERVICE_FTP, "m", "/x"), "http://m/x");
}

}  // namespace
