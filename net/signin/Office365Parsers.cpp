/*
 * Pulls sign-in values out of Office 365 pages by plain text search rather than an HTML parser.
 * Script variables are cut out between fixed start and end markers. Form tags and their
 * double-quoted attributes are found by substring matching.
 */
#include "net/signin/Office365Parsers.h"

#include "net/signin/FormValueEncoding.h"
#include "net/signin/SignInUrl.h"

namespace {

inline constexpr char kPostUrlStart[] = "var srf_uPost='";
inline constexpr char kRBlobStart[] = "var srf_sRBlob='";
inline constexpr char kScriptValueEnd[] = "';";
inline constexpr char kPpftStart[] =
    "var srf_sFT='<input type=\"hidden\" name=\"PPFT\" id=\"i0327\" value=\"";
inline constexpr char kPpftEnd[] = "\"/>'";

inline constexpr char kFormTag[] = "<form";
inline constexpr char kInputTag[] = "<input";

// Uses the first occurrence of `start` and the first `end` after it; if either is missing the
// result is an empty string, which callers cannot tell apart from an empty value.
QString TextBetween(const QString& page, const char* start, const char* end) {
    const qsizetype at = page.indexOf(QLatin1String(start));
    if (at < 0) return {};
    const qsizetype valueStart = at + qstrlen(start);
    const qsizetype valueEnd = page.indexOf(QLatin1String(end), valueStart);
    if (valueEnd < 0) return {};
    return page.mid(valueStart, valueEnd - valueStart);
}

// One tag of the page, from its "<" to its ">" (or the page's end).
struct CTag {
    QString text;
    qsizetype end = 0;  // index of the tag's ">" in the page, or the page's size
};

CTag TagAt(const QString& page, qsizetype start) {
    qsizetype end = page.indexOf(QChar('>'), start);
    if (end < 0) end = page.size();
    // The text runs from the "<" up to, but not including, the ">", so an attribute search cannot
    // run past this tag.
    return CTag{page.mid(start, end - start), end};
}

// The page writes its attributes as name="value"; the key is matched exactly.
QString Attribute(const CTag& tag, const char* name) {
    const QString key = QString::asprintf("%s=\"", name);
    const qsizetype at = tag.text.indexOf(key);
    if (at < 0) return {};
    const qsizetype valueStart = at + key.size();
    const qsizetype valueEnd = tag.text.indexOf(QChar('"'), valueStart);
    if (valueEnd < 0) return {};
    return tag.text.mid(valueStart, valueEnd - valueStart);
}

}  // namespace

Office365LoginPageParser::Office365LoginPageParser(const QString& page) {
    const QString postUrl = TextBetween(page, kPostUrlStart, kScriptValueEnd);
    CParsedUrl parts;
    // A post address that does not parse leaves sPostUrl empty, which makes IsComplete false even
    // when both tokens were found.
    if (ParseUrl(postUrl, parts)) sPostUrl = postUrl;
    sRBlob = TextBetween(page, kRBlobStart, kScriptValueEnd);
    sPPFT = TextBetween(page, kPpftStart, kPpftEnd);
}

bool Office365LoginPageParser::IsComplete() const {
    return !sPostUrl.isEmpty() && !sRBlob.isEmpty() && !sPPFT.isEmpty();
}

Office365AutoLoginParser::Office365AutoLoginParser(const QString& page) {
    const qsizetype form = page.indexOf(QLatin1String(kFormTag));
    if (form < 0) return;
    const CTag formTag = TagAt(page, form);
    sSecondUrl = Attribute(formTag, "action");
    CParsedUrl parts;
    if (sSecondUrl.isEmpty() || !ParseUrl(sSecondUrl, parts)) return;

    // Inputs are searched from the form tag's ">" onward, in page order.
    qsizetype from = formTag.end;
    for (;;) {
        const qsizetype input = page.indexOf(QLatin1String(kInputTag), from);
        if (input < 0) break;
        const CTag tag = TagAt(page, input);
        const QString id = Attribute(tag, "id");
        const QString value = Attribute(tag, "value");
        // The walk stops at the first input lacking an id or a value, and inputs after it are not
        // sent; id "wa" with value "wsignin1.0" appends "wa=wsignin1%2E0&".
        if (id.isEmpty() || value.isEmpty()) break;
        sSecondPost += UrlEncodeFormValue(id) + '=' + UrlEncodeFormValue(value) + '&';
        from = tag.end;
    }
}
