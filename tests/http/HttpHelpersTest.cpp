// The free helpers: the User-Agent rules, error texts and header lookup.
#include "HttpTestServer.h"
#include "net/http/HttpErrors.h"
#include "net/http/HttpHelpers.h"

namespace {

using HttpHelpersTest = HttpClientTest;

TEST_F(HttpHelpersTest, UserAgentFollowsTheInternetExplorerMajorVersion) {
    const char* ie7 = "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.0; KTPT)";
    const char* ie6 = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; KTPT)";
    struct Case {
        const char* version;
        const char* agent;
    };
    // Major versions 7 and above get the newer agent. An empty version, a missing major (".9") and
    // a version with no dot ("11") fall back to the older one, even though "9.11..." counts as 9.
    for (const Case& c :
         {Case{"6.0.2900.2180", ie6}, Case{"7.0.5730.13", ie7}, Case{"8.0", ie7},
          Case{"9.11.9600.17842", ie7}, Case{"", ie6}, Case{".9", ie6}, Case{"11", ie6}}) {
        EXPECT_EQ(UserAgentForIeVersion(c.version), c.agent) << c.version;
    }
}

TEST_F(HttpHelpersTest, ErrorTextHasThreeParagraphs) {
    QString destination;
    FormatErrorText("HTTP read data error", ERROR_INTERNET_CONNECTION_RESET, &destination);
    EXPECT_EQ(destination,
              "Context: HTTP read data error\n\n"
              "System Text: The connection with the server was reset\n\n"
              "Error: 12031 (0x00002EFF)");
    QString text;
    // A buffer size of 10 is too small for the text of 12029, and an unknown number has no text;
    // each case yields a fixed message instead.
    GetSystemErrorText(12029, text, 10);
    EXPECT_EQ(text, "System text too large");
    GetSystemErrorText(0x7FFFFFF0, text, 1024);
    EXPECT_EQ(text, "Unknown system error");
    GetSystemErrorText(5, text, 1024);  // Windows numbers come from the platform's texts
    EXPECT_EQ(text, "Access is denied.");
}

TEST_F(HttpHelpersTest, GetHeaderValueKeepsBlankAndCarriageReturn) {
    const QString headers = "HTTP/1.1 302 Found\r\nLocation: /owa/\r\nX-Empty:\r\n\r\n";
    QString value;
    EXPECT_TRUE(GetHeaderValue(headers, "Location", value));
    // The returned value keeps the blank after the colon and the CR before the LF, so an empty
    // header still yields "\r" and counts as found.
    EXPECT_EQ(value, " /owa/\r");
    EXPECT_TRUE(GetHeaderValue(headers, "X-Empty:", value));  // "\r" is not empty
    EXPECT_EQ(value, "\r");
    // Names are matched with case, and a failed lookup leaves the value empty.
    EXPECT_FALSE(GetHeaderValue(headers, "location", value));  // case matters
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(GetHeaderValue("Location: x", "Refresh", value));
}

}  // namespace
