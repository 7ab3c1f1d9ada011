// The process-wide cookie jar: what servers set is sent by every client, and the
// WinINet-style calls read and write it by domain, path, secure flag and expiry.
#include <gmock/gmock.h>

#include "HttpTestServer.h"
#include "net/http/CookieJar.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpShare.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using CookieJarTest = HttpClientTest;

TEST_F(CookieJarTest, CookieSetForOneClientIsSentByAnother) {
    CTestHttpServer server;
    std::string cookieSeen;
    server.server().Post("/owa/auth.owa", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "sessionid=abc123; path=/");
        response.set_header("Set-Cookie", "UserContext=ctx456; path=/owa");
        response.set_content("signed in", "text/plain");
    });
    server.server().Get("/owa/", [&](const httplib::Request& request, httplib::Response& response) {
        cookieSeen = request.get_header_value("Cookie");
        response.set_content("inbox", "text/plain");
    });
    server.Start();

    CHttpClient signIn;
    Connect(signIn, server.Url("/owa/"));
    Prepare(signIn, "POST", server.Url("/owa/auth.owa"));
    signIn.addSegment(QByteArray("username=u"));
    ASSERT_EQ(signIn.SendRequest(), kSendOk);

    CHttpClient other;
    Connect(other, server.Url("/owa/"));
    Prepare(other, "GET", server.Url("/owa/"));
    ASSERT_TRUE(other.SendRequestHead());
    EXPECT_EQ(cookieSeen, "UserContext=ctx456; sessionid=abc123");

    QString value;
    ASSERT_TRUE(GetCookieValue(server.Url("/owa/"), "UserContext", value));
    EXPECT_EQ(value, "ctx456");
    EXPECT_FALSE(GetCookieValue(server.Url("/public/"), "UserContext", value));

    // A request path of its own (the draft deleter's curl handle) shares the jar too.
    CURL* deleter = curl_easy_init();
    CHttpShare::Instance().Attach(deleter);
    const QByteArray url = server.Url("/owa/").toUtf8();
    curl_easy_setopt(deleter, CURLOPT_URL, url.constData());
    curl_easy_setopt(
        deleter, CURLOPT_WRITEFUNCTION,
        +[](char*, size_t size, size_t count, void*) { return size * count; });
    cookieSeen.clear();
    EXPECT_EQ(curl_easy_perform(deleter), CURLE_OK);
    curl_easy_cleanup(deleter);
    EXPECT_EQ(cookieSeen, "UserContext=ctx456; sessionid=abc123");

    // Discovery expires the session cookies before it starts.
    ASSERT_TRUE(InternetSetCookie(server.Url("/owa/"), {},
                                  "sessionid=; path=/; expires=Thu, 01-Jan-1970 00:00:00 GMT"));
    Prepare(other, "GET", server.Url("/owa/"));
    ASSERT_TRUE(other.SendRequestHead());
    EXPECT_EQ(cookieSeen, "UserContext=ctx456");
}

// A handle is reset for every request. Requests that never reached a server (refused,
// then re-prepared) must neither switch the handle off the jar nor leave anything behind
// (the sanitizer run checks the latter).
TEST_F(CookieJarTest, RequestsThatNeverLeftKeepTheClientOnTheJar) {
    CTestHttpServer server;
    std::string cookieSeen;
    server.server().Get("/owa/", [&](const httplib::Request& request, httplib::Response& response) {
        cookieSeen = request.get_header_value("Cookie");
        response.set_header("Set-Cookie", "jarcheck=s1; path=/");
        response.set_content("inbox", "text/plain");
    });
    server.Start();

    CHttpClient client;
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1/owa/").arg(UnusedPort());
    Connect(client, nowhere);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Prepare(client, "GET", nowhere);
        EXPECT_FALSE(client.SendRequestHead());
    }
    // The same curl handle, now pointed at a server that answers.
    ASSERT_TRUE(client.SetURL(server.Url("/owa/")));
    ASSERT_TRUE(client.InitHttpConnection({}, {}));
    Prepare(client, "GET", server.Url("/owa/"));
    ASSERT_TRUE(client.SendRequestHead());
    EXPECT_THAT(cookieSeen, Not(HasSubstr("jarcheck")));
    Prepare(client, "GET", server.Url("/owa/"));
    ASSERT_TRUE(client.SendRequestHead());
    EXPECT_THAT(cookieSeen, HasSubstr("jarcheck=s1"));
}

TEST_F(CookieJarTest, GetCookieMatchesDomainPathSecureAndExpiry) {
    ASSERT_TRUE(
        InternetSetCookie("https://mail.contoso.test/owa/", {}, "cadata=1; path=/; secure"));
    ASSERT_TRUE(InternetSetCookie("https://mail.contoso.test/owa/", {},
                                  "wide=2; domain=.contoso.test; path=/"));
    ASSERT_TRUE(InternetSetCookie("https://mail.contoso.test/owa/", "deep", "3; path=/owa/x"));
    ASSERT_TRUE(InternetSetCookie("https://mail.contoso.test/owa/", {},
                                  "old=4; path=/; expires=Wed, 01-Jan-2020 00:00:00 GMT"));
    EXPECT_FALSE(InternetSetCookie("https://mail.contoso.test/", {}, "evil=5; domain=.other.test"));

    struct Case {
        const char* url;
        const char* expected;  // nullptr: no cookie
    };
    for (const Case& c : {
             Case{"https://mail.contoso.test/owa/", "cadata=1; wide=2"},
             Case{"http://mail.contoso.test/owa/", "wide=2"},
             Case{"https://mail.contoso.test/owa/x/y", "deep=3; cadata=1; wide=2"},
             Case{"https://mail.contoso.test/owa/xy", "cadata=1; wide=2"},
             Case{"https://login.contoso.test/", "wide=2"},
             Case{"https://contoso.test.example/", nullptr},
         }) {
        QString cookies;
        EXPECT_EQ(InternetGetCookie(c.url, {}, cookies), c.expected != nullptr) << c.url;
        EXPECT_EQ(cookies, c.expected ? QString(c.expected) : QString()) << c.url;
    }

    QString value;
    ASSERT_TRUE(InternetGetCookie("https://mail.contoso.test/owa/x/", "deep", value));
    EXPECT_EQ(value, "3");

    QList<CHttpCookie> all = CopyAllCookies();
    all.removeIf([](const CHttpCookie& c) { return !c.domain.endsWith("contoso.test"); });
    ASSERT_EQ(all.size(), 3);  // the expired one is not copied
    const auto wide =
        std::find_if(all.begin(), all.end(), [](const CHttpCookie& c) { return c.name == "wide"; });
    ASSERT_NE(wide, all.end());
    EXPECT_EQ(wide->domain, "contoso.test");
    EXPECT_FALSE(wide->hostOnly);
}

TEST_F(CookieJarTest, GetCookieValueFindsTheNameAsASubstring) {
    // The name is searched in the cookie text, so a cookie whose name ends in UserContext
    // and comes first is what is found.
    const QString url = "https://owa.quirk.test/owa/";
    ASSERT_TRUE(InternetSetCookie(url, {}, "XUserContext=wrong; path=/owa/"));
    ASSERT_TRUE(InternetSetCookie(url, {}, "UserContext=right; path=/"));
    QString value;
    ASSERT_TRUE(GetCookieValue(url, "UserContext", value));
    EXPECT_EQ(value, "wrong");
    ASSERT_TRUE(GetCookieValue(url, "UserContext=", value));
    EXPECT_EQ(value, "wrong");
    EXPECT_FALSE(GetCookieValue(url, "", value));
    EXPECT_FALSE(GetCookieValue("", "UserContext", value));
    EXPECT_TRUE(value.isEmpty());
}

}  // namespace
