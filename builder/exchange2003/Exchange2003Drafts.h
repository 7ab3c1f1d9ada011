#pragma once

#include <QByteArray>
#include <QString>

#include "builder/MailTexts.h"

class CMessageBody;

// Texts of the Exchange 2000/2003 draft: the WebDAV query of the mailbox root, the
// OWA 2003 "Cmd=" form posts and the reading of their answers. Form posts are lines
// of name=value separated by "\n" with the values inserted without any encoding, as
// OWA 2003 reads them; a line break in a value becomes a blank. The HTML description
// is the last line and runs to the end of the post.
namespace Exchange2003Drafts {

inline constexpr char kFormContentType[] = "application/x-www-UTF8-encoded";
inline constexpr char kPropfindContentType[] = "text/xml";
inline constexpr char kPropfindDepth[] = "0";

// The PROPFIND of the mailbox root: drafts folder, signature and compose font.
QByteArray DraftsFolderPropfind();

// What the 207 answer of the PROPFIND tells.
struct SDraftsFolderAnswer {
    QString sDraftsFolderUrl;
    QString sSignatureHtml;  // read only when the signature is wanted
    QString sFontTemplate;   // read only when the compose font is wanted
};

// Reads the PROPFIND's 207 answer (body as UTF-8 text). False when no drafts folder
// came back: without it no draft can be made.
bool ReadDraftsFolderAnswer(const QString& body, bool insertSignature, bool useOwaFont,
                            SDraftsFolderAnswer& answer);

// The drafts folder, or the mailbox's "Drafts" when the query gave none.
QString DraftsFolder(const QString& draftsFolderUrl, const QString& mailboxUrl);
// The new-message probe, and the Referer of the save and of the deletion.
QString NewMailUrl(const QString& draftsFolderUrl, const QString& mailboxUrl);

// The "Cmd=save" post (sent as UTF-8).
QString SaveFormBody(const SMailTexts& texts, const QString& fontTemplate,
                     const QString& signatureHtml, const CMessageBody& body);

// The draft's address from the save answer's Location header: up to and including
// ".EML", without the blank before it.
bool GetNewMailLocation(const QString& headers, QString& location);

// How the "Cmd=" forms name the draft: the location's last two path segments with
// their slashes ("/Drafts/Hello.EML"), or the whole location when it has fewer.
QString MsgId(const QString& newMailLocation);

// The "Cmd=checknames" post, and whether its answer shows every name resolved.
QString CheckNamesFormBody(const QString& newMailLocation);
bool AllNamesResolved(const QString& answerBody);

// The "Cmd=send" post: the body goes as it is, without font or signature.
QString SendFormBody(const QString& newMailLocation, const QString& subject, const QString& body);

// The "Cmd=addattach" post's address and its file part's header lines.
QString AddAttachUrl(const QString& newMailLocation);
QByteArray AttachPartHeaders(const QString& fileName, const QString& contentType);

}  // namespace Exchange2003Drafts
