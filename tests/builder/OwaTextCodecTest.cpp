#include "builder/text/OwaTextCodec.h"

#include <gtest/gtest.h>

using namespace OwaTextCodec;

TEST(OwaTextCodec, HtmlEscapeWritesEachSpecialCharacterAsItsEntity) {
    EXPECT_EQ(HtmlEscape(QString("a&b<c>d'e\"f")), QString("a&amp;b&lt;c&gt;d&#39;e&quot;f"));
    EXPECT_EQ(HtmlEscape(QByteArray("&amp;")), QByteArray("&amp;amp;"));
}

TEST(OwaTextCodec, XmlTextEncodeWritesUtf8AndLeavesAmpersands) {
    struct Case {
        QString text;
        QByteArray encoded;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a&b", "a&b"},
        {"<\">", "&lt;&quot;&gt;"},
        {"'", "'"},
        {QString::fromUtf8("é"), "\xC3\xA9"},
        {QString::fromUtf8("€"), "\xE2\x82\xAC"},
        // Outside the Basic Multilingual Plane: one four-byte sequence, not two
        // three-byte halves.
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80"},
        {QString::fromUtf8("a\xF0\x9D\x84\x9E"
                           "b"),
         "a\xF0\x9D\x84\x9E"
         "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlTextEncode(c.text), c.encoded) << c.text.toStdString();
    }
}

TEST(OwaTextCodec, XmlTextEncodeKeepsALoneSurrogateAsThreeBytes) {
    const QString lone = QString(QChar(0xD83D)) + "x";
    EXPECT_EQ(XmlTextEncode(lone), QByteArray("\xED\xA0\xBD"
                                              "x"));
}

TEST(OwaTextCodec, UrlEncodeKeepsOnlyAsciiLettersAndDigits) {
    EXPECT_EQ(UrlEncode("RgA+b/c=9"), QByteArray("RgA%2Bb%2Fc%3D9"));
    EXPECT_EQ(UrlEncode("a b-_.~"), QByteArray("a%20b%2D%5F%2E%7E"));
    EXPECT_EQ(UrlEncode("\xC3\xA9"), QByteArray("%C3%A9"));
}

TEST(OwaTextCodec, ScriptUnescapeReadsEachEscapeOnce) {
    EXPECT_EQ(UnescapeScriptText("a\\r\\nb\\tc"), QByteArray("a\r\nb\tc"));
    EXPECT_EQ(UnescapeScriptText("it\\'s \\\"x\\\" <\\/div>"), QByteArray("it's \"x\" </div>"));
    // An escaped backslash followed by "n" is a backslash and an "n".
    EXPECT_EQ(UnescapeScriptText("C:\\\\new"), QByteArray("C:\\new"));
}

TEST(OwaTextCodec, FillTemplateNeverReadsTheValueAsATemplate) {
    EXPECT_EQ(FillTemplate(QString("<b>%s</b>"), QString("100%s")), QString("<b>100%s</b>"));
    EXPECT_EQ(FillTemplate(QByteArray("<i>%s</i>%s"), QByteArray("x")), QByteArray("<i>x</i>%s"));
    EXPECT_EQ(FillTemplate(QString("none"), QString("x")), QString("none"));
}
