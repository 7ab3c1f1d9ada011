/*
 * Checks that UrlEncodeFormValue turns a QString into UTF-8 and writes every byte except ASCII
 * letters and digits as %XX in upper-case hex, so '.', '-', '_', '~' and '*' are escaped too. A
 * surrogate pair beyond the BMP becomes one four-byte sequence, and an unpaired surrogate becomes
 * U+FFFD.
 */
#include "net/signin/FormValueEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncodeFormValue, EncodesEveryByteButAsciiLettersAndDigits) {
    struct Case {
        QString value;
        QByteArray encoded;
    } cases[] = {
        {"a b", "a%20b"},
        {QString(QChar(0xE9)), "%C3%A9"},
        {"+", "%2B"},
        {".", "%2E"},
        {"-_~*", "%2D%5F%7E%2A"},
        {"DOMAIN\\j.doe@example.com", "DOMAIN%5Cj%2Edoe%40example%2Ecom"},
        {"p&ss=w%rd", "p%26ss%3Dw%25rd"},
        {"AZaz09", "AZaz09"},
        {"", ""},
        {QString(QChar(0x20AC)), "%E2%82%AC"},  // three-byte character
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncodeFormValue(c.value), c.encoded) << c.encoded.constData();
}

TEST(UrlEncodeFormValue, CharacterOutsideTheBmpIsOneFourByteSequence) {
    // U+1F600 (an emoji) and U+20BB7 (a rare CJK name character).
    EXPECT_EQ(UrlEncodeFormValue(QString::fromUtf8("\xF0\x9F\x98\x80")), "%F0%9F%98%80");
    EXPECT_EQ(UrlEncodeFormValue(QString::fromUtf8("x\xF0\xA0\xAE\xB7y")), "x%F0%A0%AE%B7y");
}

TEST(UrlEncodeFormValue, LoneSurrogateBecomesTheReplacementCharacter) {
    // Neither half is paired, so each becomes its own EF BF BD: two replacement characters, not
    // one.
    const QString lowFirst = QString(QChar(0xDE00)) + QChar(0xD83D);  // halves in the wrong order
    EXPECT_EQ(UrlEncodeFormValue(lowFirst), "%EF%BF%BD%EF%BF%BD");
    EXPECT_EQ(UrlEncodeFormValue(QString("a") + QChar(0xD83D)), "a%EF%BF%BD");
    EXPECT_EQ(UrlEncodeFormValue(QString(QChar(0xD83D)) + "b"), "%EF%BF%BDb");
}

}  // namespace
