#include "builder/owa/Owa2010Signature.h"

#include "PageFixture.h"

namespace {

QString Answer(const char* name) { return QString::fromUtf8(LoadPage(name)); }

}  // namespace

TEST(Owa2010Signature, RequestBodyNeedsTheCookie) {
    EXPECT_EQ(COwa2010Signature::RequestBody("a<b"),
              QByteArray("<params><canary>a&lt;b</canary></params>"));
    EXPECT_TRUE(COwa2010Signature::RequestBody("").isEmpty());
}

TEST(Owa2010Signature, SignatureFromClientCacheAnswers) {
    struct Case {
        const char* answer;
        bool plainText;
        bool ok;
        QByteArray signature;
    };
    const Case cases[] = {
        // A whole document: cut at its body's end; escapes read once, so "C:\\new" stays.
        {"owa2010-clientcache-crlf.txt", false, true,
         "&lt;html&gt;&lt;head&gt;&lt;/head&gt;&lt;body&gt;&lt;div&gt;Anna Lind&lt;br&gt;Sales "
         "&#39;North&#39;&lt;/div&gt;\r\n&lt;div&gt;C:\\new&lt;/div&gt;"},
        // The plain-text mailbox reads sSigTxt only.
        {"owa2010-clientcache-crlf.txt", true, true, "Anna Lind\r\nSales &#39;North&#39;"},
        // Line feed only after the value, while later lines end in CR LF.
        {"owa2010-clientcache-lf.txt", false, true,
         "&lt;font face=Calibri&gt;Anna &amp;amp; Bo&lt;/font&gt;&lt;/div&gt;"},
        {"owa2010-clientcache-lf.txt", true, true, ""},
        {"owa2010-clientcache-nosignature.txt", false, true, ""},
        {"owa2010-clientcache-unterminated.txt", false, false, ""},
    };
    for (const Case& c : cases) {
        QByteArray signature = "stale";
        EXPECT_EQ(COwa2010Signature::SignatureFromAnswer(Answer(c.answer), c.plainText, signature),
                  c.ok)
            << c.answer << " plain=" << c.plainText;
        EXPECT_EQ(signature, c.signature) << c.answer << " plain=" << c.plainText;
    }
}
