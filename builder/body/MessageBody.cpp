/*
 * Builds a draft's body from the caller's text and the user's compose font and signature, both for
 * the Exchange 2003 forms post and for the OWA 2007/2010 Save post. Small scanners
 * (OpeningTagLength, ClosingTagLength, IsBlockTag) decide whether a text is already HTML, and they
 * also strip tags from a script signature. PropertyValue and FontTemplateFromValues turn font
 * settings into a template holding one "%s". SplitBodyBox cuts a page's body box into such a
 * template plus the signature. owaBody and exchange2003Html then put text and signature into a
 * template and wrap the result in a document head and tail; the three switches given to the
 * constructor are the only per-object state they read.
 */
#include "builder/body/MessageBody.h"

#include "builder/text/OwaTextCodec.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <type_traits>

namespace {

// The Exchange 2003 document is assembled as kExchangeDocumentStart, this head end, the filled
// font template and this tail.
const char kExchangeHeadEnd[] = " </HEAD><BODY>";
const char kExchangeTail[] = "</BODY></HTML>";
const char kExchangeSignatureGap[] = "<BR /><BR /><BR /><BR />";

// The OWA head, tail and gaps are already entity-escaped, because owaBody's result stands as XML
// text in the Save post.
const char kOwaHead[] =
    "&lt;HTML dir=ltr&gt;&lt;HEAD&gt;&lt;STYLE title=owaParaStyle&gt;P {MARGIN-TOP: 0px; "
    "MARGIN-BOTTOM: 0px}&lt;/STYLE&gt;&lt;/HEAD&gt;&lt;BODY ocsi=\"1\"&gt;";
const char kOwaTail[] = "&lt;/BODY&gt;&lt;/HTML&gt;";
const char kOwaSignatureGap[] = "&lt;BR /&gt;&lt;BR /&gt;&lt;BR /&gt;&lt;BR /&gt;";
// In the plain-text body the signature is separated by four line feeds instead of four escaped <BR
// /> tags.
const char kOwaPlainSignatureGap[] = "\n\n\n\n";

// ScriptSignature takes the text that follows this marker, up to the next quote followed by ';'.
const char kScriptSignatureMarker[] = "var a_sSigHtml = \"";

// Tags that give a text its own line structure; their presence means the caller
// wrote HTML, not plain text.
constexpr std::array<const char*, 8> kBlockTagStarts = {"<br>", "<br ", "<div>", "<div ",
                                                        "<tr>", "<tr ", "<p>",   "<p "};

// Compose-font flags: 1 italic, 2 bold, 4 underline.
struct FontWrapper {
    const char* opening;
    const char* closing;
};
// Indexed directly by the flags value, so flags 3 (italic and bold) picks the STRONG/EM entry. %1
// is the face, %2 the colour and %3 the size.
constexpr std::array<FontWrapper, 8> kFontWrappers = {{
    {"<DIV dir=ltr><FONT face=\"%1\" color=%2 size=\"%3\">", "</FONT></DIV>"},
    {"<DIV dir=ltr><EM><FONT face=\"%1\" color=%2 size=\"%3\">", "</FONT></EM></DIV>"},
    {"<DIV dir=ltr><STRONG><FONT face=\"%1\" color=%2 size=\"%3\">", "</FONT></STRONG></DIV>"},
    {"<DIV dir=ltr><STRONG><EM><FONT face=\"%1\" color=%2 size=\"%3\">",
     "</FONT></EM></STRONG></DIV>"},
    {"<DIV dir=ltr><U><FONT face=\"%1\" color=%2 size=\"%3\">", "</FONT></U></DIV>"},
    {"<DIV dir=ltr><STRONG><U><FONT face=\"%1\" color=%2 size=\"%3\">",
     "</FONT></U></STRONG></DIV>"},
    {"<DIV dir=ltr><EM><U><FONT face=\"%1\" color=%2 size=\"%3\">", "</FONT></U></EM></DIV>"},
    {"<DIV dir=ltr><STRONG><EM><U><FONT face=\"%1\" color=%2 size=\"%3\">",
     "</FONT></U></EM></STRONG></DIV>"},
}};
// Used when the flags fall outside 0..7; its %s has no font around it.
const char kPlainFontTemplate[] = "<DIV>%s</DIV>";

// Only ASCII letters count, so a '<' followed by a digit, a blank or a non-Latin letter is never
// taken as the start of a tag.
bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Gives one character code for both QString and QByteArray, so the same tag scanners serve IsHtml
// (UTF-16) and ScriptSignature (bytes). A byte is read unsigned so that values above 127 do not
// turn negative.
template <typename Text>
int CharAt(const Text& text, qsizetype i) {
    if constexpr (std::is_same_v<Text, QString>) {
        return text.at(i).unicode();
    } else {
        return static_cast<unsigned char>(text.at(i));
    }
}

// Length of a raw opening tag ("<", a letter, no other "<" before ">") at i, or 0.
template <typename Text>
qsizetype OpeningTagLength(const Text& text, qsizetype i) {
    // Example: at i=1 in "a<br/>b" the scan stops at the '>' and returns 5. "<b <i>" returns 0
    // because a second '<' comes first, and "a < b" returns 0 because a blank follows the '<'.
    if (i + 1 >= text.size() || CharAt(text, i) != '<' || !IsAsciiLetter(CharAt(text, i + 1)))
        return 0;
    for (qsizetype j = i + 2; j < text.size(); ++j) {
        const int c = CharAt(text, j);
        if (c == '>') return j - i + 1;
        if (c == '<') return 0;
    }
    return 0;
}

// Length of a raw closing tag ("</", letters, ">") at i, or 0.
template <typename Text>
qsizetype ClosingTagLength(const Text& text, qsizetype i) {
    // Only letters may stand between "</" and ">", so "</p >" and "</h1>" give 0 and their
    // characters are treated as text.
    if (i + 2 >= text.size() || CharAt(text, i) != '<' || CharAt(text, i + 1) != '/' ||
        !IsAsciiLetter(CharAt(text, i + 2)))
        return 0;
    qsizetype j = i + 3;
    while (j < text.size() && IsAsciiLetter(CharAt(text, j))) ++j;
    return j < text.size() && CharAt(text, j) == '>' ? j - i + 1 : 0;
}

template <typename Text>
bool IsBlockTag(const Text& tag) {
    // The comparison is on a lower-cased copy, so "<BR>" and "<Div class=x>" both count. "<bread>"
    // does not, because each start ends in '>' or a blank.
    const Text lower = tag.toLower();
    for (const char* start : kBlockTagStarts) {
        if (lower.startsWith(start)) return true;
    }
    return false;
}

// The value of a compose-font property: from the end of its opening tag up to the
// closing tag, whose "</" and one-letter namespace prefix stand three characters
// before the marker.
QString PropertyValue(const QString& answer, const QString& name, bool tagMayHaveAttributes) {
    // With tagMayHaveAttributes false, '>' must follow the name directly. With true, start moves
    // past the first '>' after the name, which skips any attributes. Example: in
    // "<d:composefontsize b:dt=\"int\">3</d:composefontsize>", start lands on '3'. The closing
    // ":composefontsize>" is found three characters after the '<' of "</d", so the value is "3".
    const QString opening = ":" + name + (tagMayHaveAttributes ? "" : ">");
    const qsizetype at = answer.indexOf(opening);
    if (at < 0) return {};
    qsizetype start = at + opening.size();
    if (tagMayHaveAttributes) {
        const qsizetype end = answer.indexOf('>', start);
        if (end < 0) return {};
        start = end + 1;
    }
    const qsizetype closing = answer.indexOf(":" + name + ">", start);
    // If closing - 3 < start, the closing marker overlaps the opening tag, and no value is read.
    if (closing < 0 || closing - 3 < start) return {};
    return answer.mid(start, closing - 3 - start);
}

// Reads a number the way the C library's atoi does: blanks, a sign, digits.
int LeadingInteger(const QString& text) { return std::atoi(text.toLatin1().constData()); }

// Blanks are what isspace reports for the byte: space, tab, line breaks, vertical tab and form
// feed in the default locale.
qsizetype SkipSpaces(const QByteArray& text, qsizetype i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text.at(i)))) ++i;
    return i;
}

}  // namespace

CMessageBody::CMessageBody(bool insertFileName, bool useOwaFont, bool insertSignature)
    : bInsertFileName(insertFileName), bUseOwaFont(useOwaFont), bInsertSignature(insertSignature) {}

// The loop jumps from one '<' to the next. A recognised tag is skipped whole, and the first block
// tag ends the scan with true. Example: "a<b>c" skips "<b>" and returns false, while "x<br>y"
// returns true; empty text is plain.
bool CMessageBody::IsHtml(const QString& text) {
    for (qsizetype i = text.indexOf('<'); i >= 0 && i < text.size(); i = text.indexOf('<', i)) {
        if (const qsizetype length = OpeningTagLength(text, i)) {
            if (IsBlockTag(text.mid(i, length))) return true;
            i += length;
        } else if (const qsizetype closing = ClosingTagLength(text, i)) {
            i += closing;
        } else {
            ++i;
        }
    }
    return false;
}

QString CMessageBody::TextToHtml(const QString& text) {
    if (IsHtml(text)) return text;
    QString html = text;
    // CRLF is replaced first. If lone '\n' and '\r' were replaced first, one CRLF would turn into
    // two <br>.
    html.replace("\r\n", "<br>");
    html.replace("\n", "<br>");
    html.replace("\r", "<br>");
    return html;
}

QString CMessageBody::FontTemplateFromPropfind(const QString& answer) {
    return FontTemplateFromValues(PropertyValue(answer, "composefontname", false),
                                  PropertyValue(answer, "composefontsize", true),
                                  PropertyValue(answer, "composefontcolor", false),
                                  PropertyValue(answer, "composefontflags", true));
}

QString CMessageBody::FontTemplateFromValues(QString name, QString size, QString color,
                                             QString flagsText) {
    // Each missing value falls back on its own (Arial, size 2, black, no flags), so even an empty
    // PROPFIND answer yields a full template.
    if (name.isEmpty()) name = "Arial";
    if (size.isEmpty()) size = "2";
    if (color.isEmpty()) color = "#000000";
    if (flagsText.isEmpty()) flagsText = "0";
    // atoi reads " 3x" as 3 and unreadable text as 0. Unreadable flags therefore pick the unstyled
    // font wrapper, not kPlainFontTemplate.
    const int flags = LeadingInteger(flagsText);
    if (flags < 0 || flags >= static_cast<int>(kFontWrappers.size())) return kPlainFontTemplate;
    const FontWrapper& wrapper = kFontWrappers[flags];
    // Filled with arg() rather than a format call, so a "%" in the font name is kept.
    return QString::fromLatin1(wrapper.opening).arg(name, color, size) + "%s" +
           QString::fromLatin1(wrapper.closing);
}

QString CMessageBody::exchange2003Html(const QString& body, const QString& fontTemplate,
                                       const QString& signatureHtml) const {
    // With bInsertFileName off, the caller's text is dropped and the body becomes the empty
    // paragraph; a signature is still appended.
    const QString text = bInsertFileName ? body : QString();
    QString inner = text.isEmpty() ? QString(kEmptyParagraph) : TextToHtml(text);
    if (!signatureHtml.isEmpty()) inner += kExchangeSignatureGap + signatureHtml;
    // An empty template stands for a bare "%s", so the text goes in without a font wrapper.
    const QString templ = fontTemplate.isEmpty() ? QStringLiteral("%s") : fontTemplate;
    // The parentheses make the first sum const char* + QString. kExchangeDocumentStart +
    // kExchangeHeadEnd on its own would add two pointers and not compile.
    return kExchangeDocumentStart + (kExchangeHeadEnd + OwaTextCodec::FillTemplate(templ, inner)) +
           kExchangeTail;
}

QByteArray CMessageBody::owaBody(const QString& body, bool plainText,
                                 const QByteArray& bodyTemplate,
                                 const QByteArray& signature) const {
    // The signature needs both the switch and a non-empty text. bUseOwaFont matters only in the
    // HTML branch.
    const bool withSignature = bInsertSignature && !signature.isEmpty();
    if (plainText) {
        QByteArray text;
        // Plain text skips TextToHtml, so its line breaks stay as they are, and no font template
        // is applied.
        if (bInsertFileName) text = OwaTextCodec::XmlTextEncode(OwaTextCodec::HtmlEscape(body));
        if (withSignature) text += kOwaPlainSignatureGap + signature;
        // OWA refuses a plain-text save whose body is empty.
        return text.isEmpty() ? QByteArray(" ") : text;
    }
    QByteArray text;
    if (bInsertFileName)
        text = OwaTextCodec::XmlTextEncode(OwaTextCodec::HtmlEscape(TextToHtml(body)));
    if (withSignature) text += kOwaSignatureGap + signature;
    // The template is used only when bUseOwaFont is set and a template was found. Otherwise the
    // escaped text sits directly between kOwaHead and kOwaTail.
    const QByteArray inner = bUseOwaFont && !bodyTemplate.isEmpty()
                                 ? OwaTextCodec::FillTemplate(bodyTemplate, text)
                                 : text;
    return kOwaHead + inner + kOwaTail;
}

bool CMessageBody::SplitBodyBox(const QByteArray& content, bool escaped, bool isE2010,
                                QByteArray& bodyTemplate, QByteArray& signature) {
    // Both outputs are reset first, so after any false return the caller holds a bare "%s" and no
    // signature.
    bodyTemplate = "%s";
    signature.clear();
    // OWA 2010 leaves the box empty when the user has no compose font; OWA 2007
    // always writes one, so an empty 2007 box means a page we do not understand.
    if (content.trimmed().isEmpty()) return isE2010;

    const QByteArray lt = escaped ? "&lt;" : "<";
    const QByteArray gt = escaped ? "&gt;" : ">";
    const QByteArray filler = escaped ? "&amp;nbsp;" : "&nbsp;";

    // First pass: it counts consecutive opening tags, each being lt, a letter, then gt with no lt
    // in between. Only blanks may separate them, and together they form the template head.
    const qsizetype headStart = SkipSpaces(content, 0);
    qsizetype headEnd = headStart;
    int openings = 0;
    for (qsizetype pos = headStart;; pos = SkipSpaces(content, headEnd)) {
        const qsizetype nameAt = pos + lt.size();
        if (!content.mid(pos).startsWith(lt) || nameAt >= content.size() ||
            !IsAsciiLetter(static_cast<unsigned char>(content.at(nameAt))))
            break;
        const qsizetype end = content.indexOf(gt, nameAt);
        const qsizetype nextLt = content.indexOf(lt, nameAt);
        if (end < 0 || (nextLt >= 0 && nextLt < end)) break;
        ++openings;
        headEnd = end + gt.size();
    }
    if (openings == 0) return false;

    qsizetype pos = SkipSpaces(content, headEnd);
    // One filler entity may stand for the empty text between head and tail; it is skipped, not
    // copied into the template.
    if (content.mid(pos).startsWith(filler)) pos += filler.size();
    const qsizetype tailStart = SkipSpaces(content, pos);
    qsizetype tailEnd = tailStart;
    int closings = 0;
    // Second pass: it counts consecutive closing tags made of letters only. Their number must
    // equal the number of openings.
    for (pos = tailStart;; pos = SkipSpaces(content, tailEnd)) {
        const QByteArray closingStart = lt + "/";
        if (!content.mid(pos).startsWith(closingStart)) break;
        qsizetype end = pos + closingStart.size();
        const qsizetype nameAt = end;
        while (end < content.size() && IsAsciiLetter(static_cast<unsigned char>(content.at(end))))
            ++end;
        if (end == nameAt || !content.mid(end).startsWith(gt)) break;
        ++closings;
        tailEnd = end + gt.size();
    }
    // Example, unescaped: "<DIV><FONT face=x>&nbsp;</FONT></DIV><P>sig</P>" gives two openings,
    // the skipped filler and two closings. The template is the escaped form of "<DIV><FONT
    // face=x>%s</FONT></DIV>" and the signature is "<P>sig</P>". The "<P>" ends the tail because
    // it opens rather than closes.
    if (closings != openings) return false;

    QByteArray head = content.mid(headStart, headEnd - headStart);
    QByteArray tail = content.mid(tailStart, tailEnd - tailStart);
    // An unescaped box is escaped here, so the template has the same form as one read from an
    // escaped box.
    if (!escaped) {
        head = OwaTextCodec::HtmlEscape(head);
        tail = OwaTextCodec::HtmlEscape(tail);
    }
    bodyTemplate = head + "%s" + tail;
    // The signature is everything after the tail, with leading blanks skipped, in the box's own
    // form.
    signature = content.mid(SkipSpaces(content, tailEnd));
    return true;
}

QByteArray CMessageBody::ScriptSignature(const QByteArray& page, bool plainText) {
    const qsizetype marker = page.indexOf(kScriptSignatureMarker);
    if (marker < 0) return {};
    // sizeof counts the array's terminating zero, hence the - 1 to land on the first character
    // inside the quote.
    const qsizetype start = marker + qsizetype(sizeof(kScriptSignatureMarker)) - 1;
    const qsizetype end = page.indexOf("\";", start);
    if (end < 0) return {};
    QByteArray value = OwaTextCodec::UnescapeScriptText(page.mid(start, end - start));
    if (!plainText) return OwaTextCodec::HtmlEscape(value);

    // Line breaks and tabs become blanks first, so in the plain form only block tags produce
    // "\r\n".
    for (const char* lineBreak : {"\r\n", "\r", "\n", "\t"}) value.replace(lineBreak, " ");
    QByteArray text;
    text.reserve(value.size());
    // Block tags become "\r\n", other tags are dropped and every other byte is kept. Example:
    // "A<br>B <b>C</b>" becomes "A\r\nB C".
    for (qsizetype i = 0; i < value.size();) {
        if (const qsizetype length = OpeningTagLength(value, i)) {
            if (IsBlockTag(value.mid(i, length))) text += "\r\n";
            i += length;
        } else if (const qsizetype closing = ClosingTagLength(value, i)) {
            i += closing;
        } else {
            text += value.at(i++);
        }
    }
    text = text.trimmed();
    while (text.contains("  ")) text.replace("  ", " ");
    text.replace("&nbsp;", " ");
    // Escaped like every other signature, so that a "<" or "&" in it cannot break the
    // Save post's XML.
    return OwaTextCodec::HtmlEscape(OwaTextCodec::DecodeAttributeEntities(text));
}

QByteArray CMessageBody::WithoutRemoteImages(const QByteArray& signature) {
    static const char* const kRemoteSources[] = {"src=\"http", "src='http", "src=http",
                                                 "src=&quot;http"};
    // Searching a lower-cased copy also matches "&LT;IMG". toLower changes bytes one for one, so
    // positions found in the copy are valid in the original, from which the kept parts are copied.
    const QByteArray lower = signature.toLower();
    QByteArray result;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype start = lower.indexOf("&lt;img", pos);
        if (start < 0) break;
        const qsizetype end = lower.indexOf("&gt;", start);
        // An image tag without a closing "&gt;" ends the scan and is kept with the rest of the
        // text.
        if (end < 0) break;
        // The +4 covers the closing "&gt;" itself.
        const qsizetype length = end + 4 - start;
        const QByteArray tag = lower.mid(start, length);
        bool remote = false;
        // A source starting with http also matches https. Example: "&lt;img
        // src=&quot;https...&quot;&gt;" is dropped, while "&lt;img src=&quot;cid:x&quot;&gt;"
        // stays.
        for (const char* source : kRemoteSources) remote = remote || tag.contains(source);
        result += signature.mid(pos, start - pos);
        if (!remote) result += signature.mid(start, length);
        pos = start + length;
    }
    return result + signature.mid(pos);
}
