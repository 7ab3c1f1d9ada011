/*
 * Checks three text helpers against tables of inputs: FormMailErrorText, which turns a server's
 * error text into the text the composer shows; SystemMessageWithCode, which pairs a system text
 * with its number; and NormaliseMailboxUrl, which gives an address the form the build uses. Each
 * row is passed through its helper and compared, and the input is streamed into the failure so a
 * failing row names itself.
 */
#include <gtest/gtest.h>

#include "composer/MailErrorText.h"
#include "composer/MailboxUrl.h"
#include "platform/SystemError.h"
#include "support/QtPrinters.h"

namespace {

// A leading HTTP version line, in any case and after blanks, maps by its code: 401 to 5, 404 to
// 2222 and 503 to 1062. Anything else maps to 59, including 500, a missing code, a malformed code
// such as 4010, and blank text. The hex suffix is the same number, as 59 is 0x3b. Other text is
// shown as given, minus its trailing newlines.
TEST(MailErrorText, StatusLinesBecomeTheNearestSystemMessage) {
    const struct {
        const char* errorText;
        QString shown;
    } cases[] = {
        {"HTTP/1.1 401 Unauthorized", SystemErrorText(5) + " (0x5)"},
        {"  http/1.1 401", SystemErrorText(5) + " (0x5)"},
        {"HTTP/1.0 500 Internal Server Error", SystemErrorText(59) + " (0x3b)"},
        {"HTTP/1.1 404 Not Found", SystemErrorText(2222) + " (0x8ae)"},
        {"HTTP/1.1 503 Service Unavailable", SystemErrorText(1062) + " (0x426)"},
        {"HTTP/1.1", SystemErrorText(59) + " (0x3b)"},
        {"HTTP/1.1 4010 odd", SystemErrorText(59) + " (0x3b)"},
        {"", SystemErrorText(59) + " (0x3b)"},
        {" \r\n\t", SystemErrorText(59) + " (0x3b)"},
        {"An error has occurred attempting to save a new message.\n\nStatus Code: 500\n\n",
         "An error has occurred attempting to save a new message.\n\nStatus Code: 500"},
        {"Status HTTP/1.1 401", "Status HTTP/1.1 401"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormMailErrorText(QString::fromUtf8(c.errorText)), c.shown) << c.errorText;
}

TEST(MailErrorText, SystemMessagesAreTheSystemTextsWithTheirNumber) {
    EXPECT_EQ(SystemMessageWithCode(5), "Access is denied.\r\n (0x5)");
    EXPECT_EQ(SystemMessageWithCode(59), "An unexpected network error occurred.\r\n (0x3b)");
}

TEST(MailboxUrl, NormalisedAsTheBuildUsesIt) {
    const struct {
        const char* configured;
        const char* used;
    } cases[] = {
        {"https://mail.example.com/owa/", "https://mail.example.com/owa/"},
        {"  https://mail.example.com/owa \t", "https://mail.example.com/owa/"},
        {"mail.example.com\\exchange", "http://mail.example.com/exchange/"},
        {"HTTPS://Mail.Example.com/OWA", "HTTPS://Mail.Example.com/OWA/"},
        {"Http://mail.example.com", "Http://mail.example.com/"},
        {"https://mail.example.com/owa/?realm=example.com",
         "https://mail.example.com/owa/?realm=example.com"},
        {"mail.example.com/owa?x=1", "http://mail.example.com/owa?x=1"},
        {"httpsmail.example.com", "http://httpsmail.example.com/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormaliseMailboxUrl(QString::fromUtf8(c.configured)), c.used) << c.configured;
}

}  // namespace
