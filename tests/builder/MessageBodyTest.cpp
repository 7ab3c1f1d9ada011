#include "builder/body/MessageBody.h"

#include <gtest/gtest.h>

namespace {

const QString kExchangeHead =
    "<!DOCTYPE HTML PUBLIC \"-//W3C/DTD HTML 4.0 Transitional//EN\">"
    "<HTML><HEAD><META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\"> "
    "</HEAD><BODY>";
const QString kExchangeTail = "</BODY></HTML>";

const QByteArray kOwaHead =
    "&lt;HTML dir=ltr&gt;&lt;HEAD&gt;&lt;STYLE title=owaParaStyle&gt;P {MARGIN-TOP: 0px; "
    "MARGIN-BOTTOM: 0px}&lt;/STYLE&gt;&lt;/HEAD&gt;&lt;BODY ocsi=\"1\"&gt;";
const QByteArray kOwaTail = "&lt;/BODY&gt;&lt;/HTML&gt;";
const QByteArray kOwaGap = "&lt;BR /&gt;&lt;BR /&gt;&lt;BR /&gt;&lt;BR /&gt;";

}  // namespace

TEST(MessageBody, TextToHtmlKeepsHtmlAndBreaksPlainLines) {
    struct Case {
        const char* text;
        const char* html;
    };
    const Case cases[] = {
        {"one\r\ntwo\nthree\rfour", "one<br>two<br>three<br>four"},
        {"<b>bold</b>\nnext", "<b>bold</b><br>next"},
        {"a <p>para</p>\nb", "a <p>para</p>\nb"},
        {"<P class=x>Hi</P>\n", "<P class=x>Hi</P>\n"},
        {"x<BR>y\n", "x<BR>y\n"},
        {"<div>\n</div>", "<div>\n</div>"},
        {"<tr>\n", "<tr>\n"},
        // Not a line tag: "<br/>", "<pre>", a comparison, an unfinished tag.
        {"<br/>\nx", "<br/><br>x"},
        {"<pre>\n</pre>", "<pre><br></pre>"},
        {"a < b & c > d\n", "a < b & c > d<br>"},
        {"<p\n", "<p<br>"},
        {"< p>\n", "< p><br>"},
        // A line tag counts wherever it stands, even inside another tag.
        {"<b title='<p>'>x</b>\n", "<b title='<p>'>x</b>\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMessageBody::TextToHtml(QString::fromUtf8(c.text)), QString::fromUtf8(c.html))
            << c.text;
    }
}

TEST(MessageBody, ComposeFontFlagsChooseTheWrapper) {
    struct Case {
        const char* flags;
        const char* templ;
    };
    const Case cases[] = {
        {"0", "<DIV dir=ltr><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT></DIV>"},
        {"1",
         "<DIV dir=ltr><EM><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT></EM></DIV>"},
        {"3",
         "<DIV dir=ltr><STRONG><EM><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT></EM>"
         "</STRONG></DIV>"},
        {"6",
         "<DIV dir=ltr><EM><U><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT></U></EM>"
         "</DIV>"},
        {"7",
         "<DIV dir=ltr><STRONG><EM><U><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT>"
         "</U></EM></STRONG></DIV>"},
        {"9", "<DIV>%s</DIV>"},
        {"-1", "<DIV>%s</DIV>"},
        {"2x",
         "<DIV dir=ltr><STRONG><FONT face=\"Verdana\" color=#1f497d size=\"3\">%s</FONT>"
         "</STRONG></DIV>"},
    };
    for (const Case& c : cases) {
        const QString answer =
            QString(
                "<a:prop><c:composefontname>Verdana</c:composefontname>"
                "<c:composefontsize b:dt=\"int\">3</c:composefontsize>"
                "<c:composefontcolor>#1f497d</c:composefontcolor>"
                "<c:composefontflags b:dt=\"int\">%1</c:composefontflags></a:prop>")
                .arg(c.flags);
        EXPECT_EQ(CMessageBody::FontTemplateFromPropfind(answer), QString(c.templ)) << c.flags;
    }
}

TEST(MessageBody, MissingComposeFontPropertiesTakeTheDefaults) {
    EXPECT_EQ(
        CMessageBody::FontTemplateFromPropfind(
            "<a:prop><c:composefontname/><c:composefontsize/></a:prop>"),
        QString("<DIV dir=ltr><FONT face=\"Arial\" color=#000000 size=\"2\">%s</FONT></DIV>"));
}

TEST(MessageBody, Exchange2003HtmlWrapsTextFontAndSignature) {
    const QString font =
        "<DIV dir=ltr><FONT face=\"Arial\" color=#000000 size=\"2\">%s</FONT></DIV>";
    struct Case {
        bool insertFileName;
        const char* body;
        QString fontTemplate;
        const char* signature;
        QString inner;
    };
    const Case cases[] = {
        {true, "Hello\nWorld", font, "",
         "<DIV dir=ltr><FONT face=\"Arial\" color=#000000 size=\"2\">Hello<br>World</FONT></DIV>"},
        {true, "Hi", "", "<b>Anna</b>", "Hi<BR /><BR /><BR /><BR /><b>Anna</b>"},
        {true, "", "", "", "&nbsp;"},
        // InsertFileName off: the application's text is replaced by an empty paragraph.
        {false, "secret", font, "<i>Sig</i>",
         "<DIV dir=ltr><FONT face=\"Arial\" color=#000000 size=\"2\">&nbsp;<BR /><BR /><BR /><BR />"
         "<i>Sig</i></FONT></DIV>"},
        // A "%" in the text or the signature is text, not a format.
        {true, "100%s sure", "", "50%", "100%s sure<BR /><BR /><BR /><BR />50%"},
    };
    for (const Case& c : cases) {
        const CMessageBody body(c.insertFileName, true, true);
        EXPECT_EQ(body.exchange2003Html(QString::fromUtf8(c.body), c.fontTemplate,
                                        QString::fromUtf8(c.signature)),
                  kExchangeHead + c.inner + kExchangeTail)
            << c.body;
    }
}

TEST(MessageBody, SplitBodyBoxCutsTemplateAndSignature) {
    struct Case {
        const char* content;
        bool escaped;
        bool isE2010;
        bool ok;
        const char* templ;
        const char* signature;
    };
    const Case cases[] = {
        {"&lt;div&gt;&lt;font face=&quot;Calibri&quot;&gt;&amp;nbsp;&lt;/font&gt;&lt;/div&gt;",
         true, true, true,
         "&lt;div&gt;&lt;font face=&quot;Calibri&quot;&gt;%s&lt;/font&gt;&lt;/div&gt;", ""},
        {"&lt;DIV&gt; &lt;FONT size=2&gt;\r\n&amp;nbsp;\r\n&lt;/FONT&gt;&lt;/DIV&gt;\r\n"
         "&lt;p&gt;Anna&lt;/p&gt;",
         true, false, true, "&lt;DIV&gt; &lt;FONT size=2&gt;%s&lt;/FONT&gt;&lt;/DIV&gt;",
         "&lt;p&gt;Anna&lt;/p&gt;"},
        // No filler: the closing tags follow at once.
        {"&lt;div&gt;&lt;/div&gt;", true, false, true, "&lt;div&gt;%s&lt;/div&gt;", ""},
        // Raw form (OWA 2007 RTM): the cut parts are escaped.
        {"<DIV><FONT face=\"Arial\">&nbsp;</FONT></DIV>\n<P>Anna</P>", false, false, true,
         "&lt;DIV&gt;&lt;FONT face=&quot;Arial&quot;&gt;%s&lt;/FONT&gt;&lt;/DIV&gt;",
         "<P>Anna</P>"},
        // Empty box: fine for OWA 2010, a page we do not understand for 2007.
        {"  \r\n ", true, true, true, "%s", ""},
        {"", true, false, false, "%s", ""},
        // Tag counts that differ, and a box that starts with text.
        {"&lt;div&gt;&lt;font&gt;&amp;nbsp;&lt;/font&gt;", true, true, false, "", ""},
        {"Hello &lt;div&gt;", true, true, false, "", ""},
        // Raw tags in a box that should be escaped are no tags.
        {"<div>&nbsp;</div>", true, true, false, "", ""},
    };
    for (const Case& c : cases) {
        QByteArray templ, signature;
        const bool ok =
            CMessageBody::SplitBodyBox(c.content, c.escaped, c.isE2010, templ, signature);
        EXPECT_EQ(ok, c.ok) << c.content;
        if (ok && c.ok) {
            EXPECT_EQ(templ, QByteArray(c.templ)) << c.content;
            EXPECT_EQ(signature, QByteArray(c.signature)) << c.content;
        }
    }
}

TEST(MessageBody, ScriptSignatureHtmlAndPlainForms) {
    const QByteArray page =
        "<script>var a_sSigHtml = \"<div>Anna&nbsp;Lind<\\/div><div>Sales   <b>North<\\/b>"
        "<\\/div>\\r\\n<P class=x>Tel: 1 < 2<\\/P>\";</script>";
    EXPECT_EQ(CMessageBody::ScriptSignature(page, false),
              QByteArray("&lt;div&gt;Anna&amp;nbsp;Lind&lt;/div&gt;&lt;div&gt;Sales   "
                         "&lt;b&gt;North&lt;/b&gt;&lt;/div&gt;\r\n&lt;P class=x&gt;Tel: 1 &lt; "
                         "2&lt;/P&gt;"));
    EXPECT_EQ(CMessageBody::ScriptSignature(page, true),
              QByteArray("Anna Lind\r\nSales North \r\nTel: 1 &lt; 2"));
    // Entities of the HTML are read back before the text is escaped once.
    EXPECT_EQ(CMessageBody::ScriptSignature("var a_sSigHtml = \"<p>R&amp;D &quot;x&quot;\";", true),
              QByteArray("R&amp;D &quot;x&quot;"));
    EXPECT_EQ(CMessageBody::ScriptSignature("var a_sSigHtml = \"\";", false), QByteArray());
    EXPECT_EQ(CMessageBody::ScriptSignature("<html>no signature</html>", true), QByteArray());
}

TEST(MessageBody, RemoteSignatureImagesAreDropped) {
    struct Case {
        const char* signature;
        const char* kept;
    };
    const Case cases[] = {
        {"a&lt;img src=&quot;http://x/logo.png&quot;&gt;b", "ab"},
        {"a&lt;IMG alt=1 SRC=\"https://x/l.png\"&gt;b", "ab"},
        {"&lt;img src='http://x'&gt;&lt;img src=http://y&gt;", ""},
        {"a&lt;img src=&quot;cid:logo&quot;&gt;b", "a&lt;img src=&quot;cid:logo&quot;&gt;b"},
        {"a&lt;img src=data:image/png;base64,AA&gt;b&lt;img src=http://z&gt;c",
         "a&lt;img src=data:image/png;base64,AA&gt;bc"},
        {"unfinished &lt;img src=http://x", "unfinished &lt;img src=http://x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMessageBody::WithoutRemoteImages(c.signature), QByteArray(c.kept))
            << c.signature;
    }
}

TEST(MessageBody, OwaHtmlBody) {
    struct Case {
        bool insertFileName, useOwaFont, insertSignature;
        const char* body;
        QByteArray templ;
        QByteArray signature;
        QByteArray inner;
    };
    const QByteArray font = "&lt;div&gt;&lt;font face=Calibri&gt;%s&lt;/font&gt;&lt;/div&gt;";
    const Case cases[] = {
        {true, true, true, "R&D <team>\nok", font, "&lt;b&gt;Anna&lt;/b&gt;",
         "&lt;div&gt;&lt;font face=Calibri&gt;R&amp;D &lt;team&gt;&lt;br&gt;ok" + kOwaGap +
             "&lt;b&gt;Anna&lt;/b&gt;&lt;/font&gt;&lt;/div&gt;"},
        {true, false, true, "Hi", font, "", "Hi"},
        {true, true, false, "Hi", "", "&lt;b&gt;Anna&lt;/b&gt;", "Hi"},
        // InsertFileName off: the wrapper holds the signature alone, or nothing.
        {false, false, true, "dropped", "", "Sig", kOwaGap + "Sig"},
        {false, true, true, "dropped", font, "",
         "&lt;div&gt;&lt;font face=Calibri&gt;&lt;/font&gt;&lt;/div&gt;"},
        {true, false, false, "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "", "",
         "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        const CMessageBody body(c.insertFileName, c.useOwaFont, c.insertSignature);
        EXPECT_EQ(body.owaBody(QString::fromUtf8(c.body), false, c.templ, c.signature),
                  kOwaHead + c.inner + kOwaTail)
            << c.body;
    }
}

TEST(MessageBody, OwaPlainTextBody) {
    struct Case {
        bool insertFileName, insertSignature;
        const char* body;
        QByteArray signature;
        QByteArray expected;
    };
    const Case cases[] = {
        {true, true, "a<b\r\nc", "Anna &amp; Bo", "a&lt;b\r\nc\n\n\n\nAnna &amp; Bo"},
        {true, false, "text", "Anna", "text"},
        {false, true, "text", "Anna", "\n\n\n\nAnna"},
        // Nothing at all still saves one space.
        {true, true, "", "", " "},
        {false, false, "text", "Anna", " "},
    };
    for (const Case& c : cases) {
        const CMessageBody body(c.insertFileName, true, c.insertSignature);
        EXPECT_EQ(body.owaBody(QString::fromUtf8(c.body), true, "ignored %s", c.signature),
                  c.expected)
            << c.body;
    }
}
