/*
 * Builds the texts of the Exchange 2000/2003 path and reads its answers by plain text search,
 * without an XML parser. The PROPFIND answer gives the drafts folder address, signature and font.
 * NewMailUrl and SaveFormBody are built from that folder. The Location header of the save answer
 * gives the draft's address, and MsgId turns it into the name used by the checknames and send
 * posts, while AddAttachUrl extends it. Every value except the HTML description passes through
 * OneLine, so the line structure of a post stays fixed.
 */
#include "builder/exchange2003/Exchange2003Drafts.h"

#include "builder/attach/AttachmentFile.h"
#include "builder/body/MessageBody.h"

namespace Exchange2003Drafts {

namespace {

const char kPropfind[] =
    "<?xml version='1.0'?>"
    "<d:propfind xmlns:d='DAV:' xmlns:e='urn:schemas:httpmail:' "
    "xmlns:f='http://schemas.microsoft.com/exchange/'>"
    "<d:prop><e:drafts/><f:signaturehtml/><f:composefontname/><f:composefontsize/>"
    "<f:composefontcolor/><f:composefontflags/></d:prop></d:propfind>";

const char kDraftsFolderName[] = "Drafts";
const char kNewMailQuery[] = "/?Cmd=new";
const char kAddAttachQuery[] = "/?Cmd=addattach&Target=";
const char kResolvedMark[] = "<span id=\"error\"></span>";

const char kSendHeadEnd[] = "</HEAD><BODY><DIV>";
const char kSendHtmlTail[] = "</DIV></BODY></HTML>";

// The text between the first marker and the closing tag, whose "</" and one-letter
// namespace prefix stand three characters before the second marker.
QString ElementText(const QString& body, const QString& marker) {
    // Example: for "<c:signaturehtml>Hi</c:signaturehtml>", the marker is found at 2, so start is
    // 17. The second marker is at 22, and 22 - 3 = 19 is the "</", so the result is "Hi".
    const qsizetype at = body.indexOf(marker);
    if (at < 0) return {};
    const qsizetype start = at + marker.size();
    const qsizetype closing = body.indexOf(marker, start);
    // A missing closing marker, or one that overlaps the opening text, gives an empty string
    // instead of a negative length.
    if (closing < 0 || closing - 3 < start) return {};
    return body.mid(start, closing - 3 - start);
}

QString ReadDraftsFolder(const QString& body) {
    const QString statusMarker = ":status>";
    const qsizetype status = body.indexOf(statusMarker);
    if (status <= 0) return {};
    const qsizetype statusStart = status + statusMarker.size();
    const qsizetype statusEnd = body.indexOf("</", statusStart);
    if (statusEnd < 0) return {};
    // Only the first status element is checked; its text up to the next "</" must contain "200
    // OK", as in "HTTP/1.1 200 OK".
    if (body.mid(statusStart, statusEnd - statusStart).indexOf("200 OK") <= 0) return {};

    const QString draftsMarker = ":drafts>";
    const qsizetype drafts = body.indexOf(draftsMarker);
    if (drafts <= 0) return {};
    const qsizetype start = drafts + draftsMarker.size();
    // The value runs to the next "</" and keeps any surrounding blanks; ReadDraftsFolderAnswer
    // trims them later.
    const qsizetype end = body.indexOf("</", start);
    if (end < 0) return {};
    return body.mid(start, end - start);
}

// A value of one "name=value" line of a command post: every line break (CR LF, CR or LF)
// becomes a blank, so that no value can add lines such as "MsgBcc=" to the post.
QString OneLine(QString value) {
    // CR LF is replaced first so that a Windows line break becomes one blank instead of two.
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

}  // namespace

QByteArray DraftsFolderPropfind() { return QByteArray(kPropfind); }

bool ReadDraftsFolderAnswer(const QString& body, bool insertSignature, bool useOwaFont,
                            SDraftsFolderAnswer& answer) {
    // The struct is reset first, so fields that are not wanted come back empty rather than keeping
    // an earlier call's values.
    answer = SDraftsFolderAnswer();
    answer.sDraftsFolderUrl = ReadDraftsFolder(body);
    if (insertSignature) {
        QString signature = ElementText(body, ":signaturehtml>");
        // The "&amp;" entity is decoded last, so an escaped entity such as "&amp;lt;" becomes the
        // text "&lt;" and not "<".
        signature.replace("&lt;", "<");
        signature.replace("&gt;", ">");
        signature.replace("&amp;", "&");
        answer.sSignatureHtml = signature;
    }
    if (useOwaFont) answer.sFontTemplate = CMessageBody::FontTemplateFromPropfind(body);
    // Trimming happens before the emptiness test, so a drafts element holding only blanks counts
    // as no folder.
    answer.sDraftsFolderUrl = answer.sDraftsFolderUrl.trimmed();
    return !answer.sDraftsFolderUrl.isEmpty();
}

QString DraftsFolder(const QString& draftsFolderUrl, const QString& mailboxUrl) {
    return draftsFolderUrl.isEmpty() ? mailboxUrl + kDraftsFolderName : draftsFolderUrl;
}

QString NewMailUrl(const QString& draftsFolderUrl, const QString& mailboxUrl) {
    return DraftsFolder(draftsFolderUrl, mailboxUrl) + kNewMailQuery;
}

QString SaveFormBody(const SMailTexts& texts, const QString& fontTemplate,
                     const QString& signatureHtml, const CMessageBody& body) {
    // The HTML description is the last line because it is not passed through OneLine; its own line
    // breaks must not be read as new fields.
    return "Cmd=save\nMsgTo=" + OneLine(texts.sTo) + "\nMsgCc=" + OneLine(texts.sCc) +
           "\nMsgBcc=" + OneLine(texts.sBcc) +
           "\nurn:schemas:httpmail:importance=1"
           "\nhttp://schemas.microsoft.com/exchange/sensitivity-long="
           "\nurn:schemas:httpmail:subject=" +
           OneLine(texts.sSubject) + "\nurn:schemas:httpmail:htmldescription=" +
           body.exchange2003Html(texts.sBody, fontTemplate, signatureHtml);
}

bool GetNewMailLocation(const QString& headers, QString& location) {
    location.clear();
    const QString header = "\nLocation:";
    const qsizetype at = headers.indexOf(header);
    if (at <= 0) return false;
    const QString rest = headers.mid(at + header.size());
    const qsizetype eml = rest.indexOf(".EML");
    if (eml <= 0) return false;
    const QString value = rest.left(eml + 4);
    qsizetype blank = 0;
    while (blank < value.size() && value.at(blank).isSpace()) ++blank;
    location = value.mid(blank);
    return true;
}

QString MsgId(const QString& newMailLocation) {
    const qsizetype last = newMailLocation.lastIndexOf('/');
    if (last < 1) return newMailLocation;
    const qsizetype previous = newMailLocation.left(last).lastIndexOf('/');
    if (previous < 1) return newMailLocation;
    return newMailLocation.mid(previous);
}

QString CheckNamesFormBody(const QString& newMailLocation) {
    // The recipient fields are sent empty, so the names already saved in the draft identified by
    // MsgID are the ones checked.
    return "Cmd=checknames\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=" + MsgId(newMailLocation);
}

bool AllNamesResolved(const QString& answerBody) {
    // OWA leaves its error element empty when no name is unresolved or ambiguous.
    return answerBody.toLower().contains(kResolvedMark);
}

QString SendFormBody(const QString& newMailLocation, const QString& subject, const QString& body) {
    // The recipients stay empty because the saved draft already holds them. An empty body is
    // replaced by CMessageBody's empty paragraph, so the DIV is never empty.
    return "Cmd=send\nMsgTo=\nMsgCc=\nMsgBcc=\nMsgID=" + MsgId(newMailLocation) +
           "\nhttp://schemas.microsoft.com/exchange/sensitivity-long="
           "\nurn:schemas:httpmail:subject=" +
           OneLine(subject) +
           "\nurn:schemas:httpmail:htmldescription=" + CMessageBody::kExchangeDocumentStart +
           kSendHeadEnd + (body.isEmpty() ? QString(CMessageBody::kEmptyParagraph) : body) +
           kSendHtmlTail;
}

// The Target value is left empty and the address is used as it is; the file itself goes in the
// post's part, whose headers AttachPartHeaders builds.
QString AddAttachUrl(const QString& newMailLocation) { return newMailLocation + kAddAttachQuery; }

QByteArray AttachPartHeaders(const QString& fileName, const QString& contentType) {
    return AttachmentFile::FormPartHeaders("attachFile", fileName, contentType);
}

}  // namespace Exchange2003Drafts
