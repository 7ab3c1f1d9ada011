/*
 * Checks the two readers of ISA sign-in pages. ReadIsa2004Destination takes the value of the 2004
 * form's hidden destination input. ReadIsa2006Values takes curl and formdir from the 2006 form's
 * inputs, falls back to the answered address's query, and reports whether both were found. Outputs
 * start at "old", so each case shows what a reader writes, including on a miss.
 */
#include "net/discovery/IsaFormValues.h"

#include <gtest/gtest.h>

#include "PageFixtures.h"

namespace {

TEST(Isa2004Destination, ReadsTheHiddenInput) {
    QByteArray destination;
    // The fixture's destination input is read byte for byte, with no decoding of the URL.
    EXPECT_TRUE(ReadIsa2004Destination(LoadPage("isa2004-logon.html"), destination));
    EXPECT_EQ(destination, "https://mail.example.com/exchange/");
}

// Each call is a separate miss. The 2006 page has no 2004 input, the second value is empty, and
// the third value has no closing quote.
TEST(Isa2004Destination, MissingEmptyOrUnclosedIsNotFound) {
    QByteArray destination = "old";
    EXPECT_FALSE(ReadIsa2004Destination(LoadPage("isa2006-logon.html"), destination));
    EXPECT_FALSE(ReadIsa2004Destination(
        "<form><INPUT type=\"hidden\" name=\"destination\" value=\"\">", destination));
    EXPECT_FALSE(ReadIsa2004Destination(
        "<form><INPUT type=\"hidden\" name=\"destination\" value=\"https://a/", destination));
    // The marker is matched exactly: another letter case is another form.
    EXPECT_FALSE(ReadIsa2004Destination(
        "<form><input type=\"hidden\" name=\"destination\" value=\"https://a/\">", destination));
}

// The page goes through QString. The two UTF-8 bytes of "é" come back unchanged as the same two
// bytes, not as one Latin-1 byte.
TEST(Isa2004Destination, KeepsNonAsciiAsUtf8) {
    QByteArray destination;
    EXPECT_TRUE(ReadIsa2004Destination(
        QString::fromUtf8(
            "<form><INPUT type=\"hidden\" name=\"destination\" value=\"https://a/\xC3\xA9\">"),
        destination));
    EXPECT_EQ(destination, "https://a/\xC3\xA9");
}

// One row: the address that answered, the page body, the expected return value, and the expected
// curl and formdir.
struct Isa2006Case {
    const char* name;
    QString answeredUrl;
    QString body;
    bool found;
    QByteArray curl;
    QByteArray formdir;
};

TEST(Isa2006Values, FromTheFormOrFromTheAddress) {
    const QString form = LoadPage("isa2006-logon.html");
    const QString script = LoadPage("isa2006-getlogon-script.html");
    const QString onlyCurl =
        "<form action=\"/CookieAuth.dll?Logon\">"
        "<input type=\"hidden\" id=\"curl\" name=\"curl\" value=\"Z2Fowa\">";
    // Form inputs take priority over the address. A form with curl but no formdir reports false
    // yet still writes curl ("Z2Fowa") and clears formdir. For the script page, the address
    // supplies what it has: formdir=7 alone gives "Z2FowaZ2F" and "7".
    const Isa2006Case cases[] = {
        {"hidden inputs of the form", "https://mail.example.com/owa/", form, true, "Z2FowaZ2F",
         "3"},
        // The form's inputs win over what the address says.
        {"form beats address", "https://m/CookieAuth.dll?GetLogon?curl=Z2Fx&formdir=9", form, true,
         "Z2FowaZ2F", "3"},
        {"form without formdir", "https://m/", onlyCurl, false, "Z2Fowa", ""},
        {"address with both",
         "https://m/CookieAuth.dll?GetLogon?curl=Z2Fexchange&reason=0&formdir=5", script, true,
         "Z2Fexchange", "5"},
        {"address value at the end", "https://m/CookieAuth.dll?GetLogon?reason=0&formdir=7", script,
         true, "Z2FowaZ2F", "7"},
        {"address without curl or formdir", "https://mail.example.com/owa/", script, true,
         "Z2FowaZ2F", "1"},
        {"no ISA marker at all", "https://m/?curl=a&formdir=b", LoadPage("owa2010-logon.html"),
         false, "", ""},
    };
    for (const Isa2006Case& c : cases) {
        // "old" in both outputs shows the reader overwrites them in every case, clearing them to
        // "" when the page has no ISA marker.
        QByteArray curl = "old", formdir = "old";
        EXPECT_EQ(ReadIsa2006Values(c.answeredUrl, c.body, curl, formdir), c.found) << c.name;
        EXPECT_EQ(curl, c.curl) << c.name;
        EXPECT_EQ(formdir, c.formdir) << c.name;
    }
}

}  // namespace
