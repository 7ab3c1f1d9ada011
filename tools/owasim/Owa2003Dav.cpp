// Exchange 2000/2003 mailbox: the WebDAV PROPFIND of the mailbox root and OWA 2003's
// "Cmd=" form commands on the drafts folder and its items.
#include <QXmlStreamReader>

#include "Multipart.h"
#include "Pages.h"
#include "Simulator.h"

namespace owasim {

namespace {

// Content type that both the save post and the item posts must declare; any other base type is
// answered with 400.
constexpr char kUtf8FormType[] = "application/x-www-utf8-encoded";
// Namespace URIs compared with what QXmlStreamReader reports while propfind reads the request
// body.
constexpr char kDav[] = "DAV:";
constexpr char kHttpMail[] = "urn:schemas:httpmail:";
constexpr char kExchange[] = "http://schemas.microsoft.com/exchange/";
// Full property names used as line keys in command posts. The description key is the one whose
// value may span several lines.
constexpr char kSubject[] = "urn:schemas:httpmail:subject";
constexpr char kHtmlDescription[] = "urn:schemas:httpmail:htmldescription";

// An OWA 2003 command post: "name=value" lines joined by LF. The HTML description is the
// last field and runs to the end of the body, line feeds included.
struct CommandPost {
    // Field values keyed by the text before the first '=' of each line. A value may be empty, as
    // in "MsgCc=".
    QMap<QByteArray, QByteArray> fields;
    // A non-empty error means the post was refused; fields may then hold only the lines read
    // before the failure.
    QByteArray error;
};

// Splits the body into lines at each LF. Every line needs a key before its first '=', and that key
// must be in required or optional. Each key may appear only once. When the description key is
// reached, its value is taken from the body rather than the line, so it keeps every later LF.
// Missing required keys are checked only after the loop, so the other lines may come in any order.
// Example: "Cmd=save\nMsgTo=a\n...\nurn:schemas:httpmail:htmldescription=<p>x\ny</p>" gives the
// description "<p>x\ny</p>".
CommandPost parseCommandPost(const QByteArray& rawBody, const QList<QByteArray>& required,
                             const QList<QByteArray>& optional) {
    CommandPost post;
    // Every later check runs on the stripped body, and so does the description value.
    const QByteArray body = stripTrailingCrlf(rawBody);
    if (!isValidUtf8(body)) {
        post.error = "command post is not UTF-8";
        return post;
    }
    // Any CR fails the post, even one inside the description's HTML.
    if (body.contains('\r')) {
        post.error = "command post lines must be separated by LF alone";
        return post;
    }
    int pos = 0;
    while (pos < body.size()) {
        int end = body.indexOf('\n', pos);
        // The last line has no LF, so it runs to the end of the body.
        if (end < 0) end = body.size();
        const QByteArray line = body.mid(pos, end - pos);
        const int eq = line.indexOf('=');
        // An eq of -1 (no '=') or 0 (a line starting with '=') is refused on the next line; an
        // empty line between fields fails the same way.
        const QByteArray key = eq > 0 ? line.left(eq) : line;
        if (eq <= 0 || (!required.contains(key) && !optional.contains(key))) {
            post.error = "unknown line in command post: " + line.left(60);
            return post;
        }
        if (post.fields.contains(key)) {
            post.error = "field given twice: " + key;
            return post;
        }
        if (key == kHtmlDescription) {
            // This is the rest of the body, not just the line. Any lines after the description
            // become part of its value, which is why it must come last.
            post.fields.insert(key, body.mid(pos + eq + 1));
            break;
        }
        post.fields.insert(key, line.mid(eq + 1));
        // Once end + 1 passes the last byte, the loop ends. An empty body never enters the loop
        // and fails the required check below.
        pos = end + 1;
    }
    for (const QByteArray& key : required)
        if (!post.fields.contains(key)) {
            post.error = "command post without " + key;
            return post;
        }
    return post;
}

// OWA names a new item after its subject.
QByteArray itemFileName(const QByteArray& subject) {
    // Whitespace is trimmed before the characters are replaced. Each listed character and each
    // control byte becomes '_', so "Re: a/b?" turns into "Re_ a_b_".
    QByteArray name = subject.trimmed();
    for (char& c : name)
        if (QByteArray("/\\:*?\"<>|#%").contains(c) || static_cast<unsigned char>(c) < 32) c = '_';
    // Both an empty subject and an all-whitespace subject end up here.
    if (name.isEmpty()) name = "No Subject";
    // Cut to 60 bytes after the replacement, so the ".EML" suffix and "-n" counters that callers
    // add come on top.
    return name.left(60);
}

// MsgID: the item's address from its second-to-last slash on.
QByteArray msgIdOf(const QByteArray& location) {
    // Example: "/exchange/u/Drafts/Hi.EML" gives "/Drafts/Hi.EML". If there is only one slash, or
    // the only slash is at index 0, the whole location is returned.
    const int last = location.lastIndexOf('/');
    const int before = last > 0 ? location.lastIndexOf('/', last - 1) : -1;
    return before >= 0 ? location.mid(before) : location;
}

QByteArray xmlText(const QByteArray& text) {
    QByteArray out = text;
    // '&' is replaced first so the entities added after it are not escaped again. Quotes are left
    // alone, so the result fits element text, not attribute values.
    out.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    return out;
}

}  // namespace

// Routes OWA 2003 requests by method and path. The order of the checks matters: PROPFIND comes
// before any path test, and addattach comes before the generic POST to an item.
Response Simulator::owa2003(Request& r, const Session& s) {
    const QByteArray root = mailboxPath();
    const QByteArray drafts = root + "Drafts";
    QByteArray path = r.path;
    // Drops one trailing slash from everything except "/" and the root itself. The root keeps its
    // slash, so "…/Drafts/" is compared as "…/Drafts".
    if (path.endsWith('/') && path.size() > 1 && path.compare(root, Qt::CaseInsensitive) != 0)
        path.chop(1);

    // PROPFIND gets the raw, unnormalised path; propfind makes its own path check.
    if (r.method == "PROPFIND") return propfind(r, s);
    // Accepts the root with or without its trailing slash, as well as the bare "/exchange".
    if (path.compare(root, Qt::CaseInsensitive) == 0 ||
        (path + "/").compare(root, Qt::CaseInsensitive) == 0 || path == "/exchange") {
        if (r.method != "GET" && r.method != "HEAD")
            return Response::reject(405, r.method + " on the mailbox root");
        return Response::html(page("owa2003-base.html", {{"BASE", r.origin() + encodePath(root)}}));
    }
    if (path.compare(drafts, Qt::CaseInsensitive) == 0) {
        // Only a query starting with "Cmd=new" gets the compose form; other GETs of the folder get
        // a placeholder page.
        if (r.method == "GET" && r.query.startsWith("Cmd=new"))
            return Response::html(page("owa2003-newmail.html",
                                       {{"DRAFTS", htmlEscape(r.origin() + encodePath(drafts))}}));
        if (r.method == "POST") return owa2003Save(r);
        if (r.method == "GET") return Response::html("<HTML><BODY>Drafts</BODY></HTML>\r\n");
        return Response::reject(405, r.method + " on the drafts folder");
    }
    // Items are recognised by a case-insensitive ".EML" ending and looked up by the normalised
    // path.
    if (path.startsWith(drafts + "/") && path.toUpper().endsWith(".EML")) {
        const std::optional<Draft> d = mState.draftByLocation(path);
        if (!d) return Response::reject(404, "no draft at " + path);
        if (r.method == "DELETE") {
            // Same call as the successful send path, but with false; the reply is a 200 built from
            // a default Response.
            mState.moveDraft(d->id, false);
            Response resp;
            resp.status = 200;
            return resp;
        }
        if (r.method == "POST" && r.query.startsWith("Cmd=addattach"))
            return owa2003AddAttach(r, *d);
        if (r.method == "POST") return owa2003ItemPost(r, *d);
        if (r.method == "GET") return owa2003Open(r, *d);
        return Response::reject(405, r.method + " on a draft");
    }
    // Any other GET under the mailbox root, compared in lower case, gets a generic folder page.
    if (r.method == "GET" && path.toLower().startsWith(root.toLower()))
        return Response::html("<HTML><BODY>Folder</BODY></HTML>\r\n");
    return Response::reject(404, "no such item: " + r.path);
}

// Answers a Depth 0 PROPFIND of the mailbox root. Each requested property comes back in a 200
// propstat if it has a value, or in a 404 propstat if not.
Response Simulator::propfind(const Request& r, const Session& s) {
    Q_UNUSED(s);
    const QByteArray root = mailboxPath();
    // Both the root and the root minus its last character (its trailing slash) are accepted, in
    // any letter case.
    if (r.path.compare(root, Qt::CaseInsensitive) != 0 &&
        r.path.compare(root.chopped(1), Qt::CaseInsensitive) != 0)
        return Response::reject(404, "PROPFIND of " + r.path + " instead of the mailbox root");
    // Depth must be exactly "0"; a missing header does not match either.
    if (r.header("Depth") != "0")
        return Response::reject(
            400, "PROPFIND of the mailbox root needs Depth: 0, got '" + r.header("Depth") + "'");
    if (r.contentTypeBase() != "text/xml")
        return Response::reject(415,
                                "PROPFIND with Content-Type '" + r.header("Content-Type") + "'");

    // Properties asked for, as (namespace, name).
    QList<QPair<QString, QString>> asked;
    QXmlStreamReader xml(r.body);
    bool sawPropfind = false, inProp = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The first start element must be DAV:propfind; anything after it is read as request
            // content.
            if (!sawPropfind) {
                if (xml.name() != QLatin1String("propfind") ||
                    xml.namespaceUri() != QLatin1String(kDav))
                    return Response::reject(400, "PROPFIND body is not a DAV:propfind");
                sawPropfind = true;
            } else if (xml.name() == QLatin1String("prop") &&
                       xml.namespaceUri() == QLatin1String(kDav)) {
                inProp = true;
            } else if (inProp) {
                // Every start element inside DAV:prop is recorded as a requested property,
                // whatever its namespace.
                asked.append({xml.namespaceUri().toString(), xml.name().toString()});
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("prop")) {
            inProp = false;
        }
    }
    // !sawPropfind also catches an empty body, where errorString may say nothing.
    if (xml.hasError() || !sawPropfind)
        return Response::reject(400, "malformed PROPFIND body: " + xml.errorString().toUtf8());

    const Account& a = mOptions.account;
    QByteArray found, missing;
    for (const auto& [ns, name] : asked) {
        const QByteArray n = name.toUtf8();
        QByteArray value;
        QByteArray prefix;
        QByteArray attrs;
        // Only httpmail "drafts" and five exchange names get values. Any other exchange name keeps
        // prefix "c" with an empty value, so it is listed as missing.
        if (ns == QLatin1String(kHttpMail) && n == "drafts") {
            prefix = "d";
            value = xmlText(r.origin() + encodePath(root + "Drafts"));
        } else if (ns == QLatin1String(kExchange)) {
            prefix = "c";
            if (n == "signaturehtml")
                value = xmlText(a.signatureHtml);
            else if (n == "composefontname")
                value = xmlText(a.fontName);
            else if (n == "composefontsize")
                value = a.fontSize, attrs = " b:dt=\"int\"";
            else if (n == "composefontcolor")
                value = xmlText(a.fontColor);
            else if (n == "composefontflags")
                value = QByteArray::number(a.fontFlags), attrs = " b:dt=\"int\"";
        }
        // Properties in other namespaces get prefix "e" plus their own xmlns declaration, for
        // example <e:foo xmlns:e="urn:x"/>.
        const QByteArray tag = (prefix.isEmpty() ? QByteArray("e") : prefix) + ":" + n;
        const QByteArray decl =
            prefix.isEmpty() ? " xmlns:e=\"" + ns.toUtf8() + "\"" : QByteArray();
        // An empty value puts the property in the 404 block. This includes a known property whose
        // account setting is empty, such as a blank signature.
        if (value.isEmpty())
            missing += "<" + tag + decl + "/>";
        else
            found += "<" + tag + attrs + ">" + value + "</" + tag + ">";
    }
    QByteArray xmlOut =
        "<?xml version=\"1.0\"?><a:multistatus "
        "xmlns:b=\"urn:uuid:c2f41010-65b3-11d1-a29f-00aa00c14882/\" "
        "xmlns:d=\"urn:schemas:httpmail:\" xmlns:c=\"http://schemas.microsoft.com/exchange/\" "
        "xmlns:a=\"DAV:\"><a:response><a:href>" +
        xmlText(r.origin() + encodePath(root)) + "</a:href>";
    // A propstat is written only when it has entries. A request for no properties gets just the
    // href.
    if (!found.isEmpty())
        xmlOut += "<a:propstat><a:status>HTTP/1.1 200 OK</a:status><a:prop>" + found +
                  "</a:prop></a:propstat>";
    if (!missing.isEmpty())
        xmlOut += "<a:propstat><a:status>HTTP/1.1 404 Resource Not Found</a:status><a:prop>" +
                  missing + "</a:prop></a:propstat>";
    xmlOut += "</a:response></a:multistatus>";
    Response resp;
    resp.status = 207;
    resp.setHeader("Content-Type", "text/xml");
    resp.setHeader("MS-WebStorage", "6.5.7638");
    resp.body = xmlOut;
    return resp;
}

// Handles Cmd=save on the drafts folder. It creates a new draft at a unique .EML address and
// redirects the browser to it.
Response Simulator::owa2003Save(const Request& r) {
    if (r.contentTypeBase() != kUtf8FormType)
        return Response::reject(400,
                                "save post with Content-Type '" + r.header("Content-Type") + "'");
    // Only the first line is checked here; parseCommandPost still refuses any CR in the body.
    if (!r.body.startsWith("Cmd=save\n") && !r.body.startsWith("Cmd=save\r\n"))
        return Response::reject(400, "post to the drafts folder is not Cmd=save");
    const CommandPost post =
        parseCommandPost(r.body, {"Cmd", "MsgTo", "MsgCc", "MsgBcc", kSubject, kHtmlDescription},
                         {"urn:schemas:httpmail:importance",
                          "http://schemas.microsoft.com/exchange/sensitivity-long"});
    if (!post.error.isEmpty()) return Response::reject(400, post.error);

    Draft d;
    d.id = State::newItemId();
    d.to = post.fields.value("MsgTo");
    d.cc = post.fields.value("MsgCc");
    d.bcc = post.fields.value("MsgBcc");
    d.subject = post.fields.value(kSubject);
    d.body = post.fields.value(kHtmlDescription);
    d.bodyFormat = "html";
    const QByteArray folder = mailboxPath() + "Drafts/";
    const QByteArray name = itemFileName(d.subject);
    d.location = folder + name + ".EML";
    // A taken address gets a counter instead, starting at 2. Two saves titled "Hi" produce
    // "Hi.EML" and then "Hi-2.EML".
    for (int n = 2; mState.locationTaken(d.location); ++n)
        d.location = folder + name + "-" + QByteArray::number(n) + ".EML";
    mState.addDraft(d);
    return Response::redirect(r.origin() + encodePath(d.location));
}

// Handles Cmd=send and Cmd=checknames on a draft. Both reply with the check-names page built from
// the merged recipients; only send stores the draft and moves it.
Response Simulator::owa2003ItemPost(const Request& r, const Draft& draft) {
    if (r.contentTypeBase() != kUtf8FormType)
        return Response::reject(400,
                                "item post with Content-Type '" + r.header("Content-Type") + "'");
    const QByteArray body = stripTrailingCrlf(r.body);
    // The command is read from the stripped body, so "Cmd=send" with no further lines fails here.
    const bool send = body.startsWith("Cmd=send\n");
    if (!send && !body.startsWith("Cmd=checknames\n"))
        return Response::reject(400, "unknown command in item post: " + body.left(20));
    const CommandPost post =
        send ? parseCommandPost(
                   r.body, {"Cmd", "MsgTo", "MsgCc", "MsgBcc", "MsgID", kSubject, kHtmlDescription},
                   {"http://schemas.microsoft.com/exchange/sensitivity-long"})
             : parseCommandPost(r.body, {"Cmd", "MsgTo", "MsgCc", "MsgBcc", "MsgID"}, {});
    if (!post.error.isEmpty()) return Response::reject(400, post.error);
    // MsgID must percent-decode to the item's last two path segments, in any letter case. This is
    // the value owa2003Open places in MSGID_JS.
    if (percentDecode(post.fields.value("MsgID"), false)
            .compare(msgIdOf(draft.location), Qt::CaseInsensitive) != 0)
        return Response::reject(
            400, "MsgID '" + post.fields.value("MsgID") + "' does not name the posted item");

    // Edits go to a copy. Checknames never stores it, so merged recipients last only for this
    // response.
    Draft d = draft;
    // Empty recipient lines keep the recipients the draft already has.
    for (auto [key, field] : {std::pair{"MsgTo", &d.to}, {"MsgCc", &d.cc}, {"MsgBcc", &d.bcc}})
        if (!post.fields.value(key).isEmpty()) *field = post.fields.value(key);
    QList<QByteArray> unresolved, resolved;
    for (const QByteArray* field : {&d.to, &d.cc, &d.bcc})
        for (const QByteArray& name : recipients(*field))
            (resolves(name) ? resolved : unresolved).append(name);
    // On a refused send this page is still the body; the refusal is recorded only in rejection.
    Response resp = Response::html(
        page("owa2003-checknames.html", {{"UNRESOLVED", htmlEscape(unresolved.join("; "))},
                                         {"RESOLVED", htmlEscape(resolved.join("; "))}}));
    if (!send) return resp;
    // Unresolved names are checked before an empty recipient list.
    if (!unresolved.isEmpty()) {
        resp.rejection = "send refused: unresolved recipients " + unresolved.join("; ");
        return resp;
    }
    if (resolved.isEmpty()) {
        resp.rejection = "send refused: the message has no recipients";
        return resp;
    }
    // Subject and body are replaced only on send, and the draft is updated before it is moved so
    // that the moved item carries them.
    d.subject = post.fields.value(kSubject);
    d.body = post.fields.value(kHtmlDescription);
    mState.updateDraft(d);
    mState.moveDraft(d.id, true);
    return Response::html("<HTML><BODY>Sent</BODY></HTML>\r\n");
}

// Takes the draft by value, appends one uploaded file, stores it, and lists every attachment,
// earlier ones included.
Response Simulator::owa2003AddAttach(const Request& r, Draft d) {
    const MultipartForm form = parseMultipart(r);
    if (!form.error.isEmpty()) return Response::reject(400, form.error);
    if (form.parts.size() != 1 || form.parts[0].name != "attachFile")
        return Response::reject(400,
                                "an attachment post carries exactly one part named attachFile");
    const FormPart& file = form.parts[0];
    if (!file.hasFileName || file.fileName.isEmpty())
        return Response::reject(400, "attachFile part without a file name");
    if (!isValidUtf8(file.fileName)) return Response::reject(400, "file name is not UTF-8");
    QByteArray name = file.fileName;
    // Keeps what follows the last backslash, so "C:\docs\a.txt" becomes "a.txt". With no
    // backslash, lastIndexOf gives -1 and the whole name is kept; forward slashes are not touched.
    name = name.mid(name.lastIndexOf('\\') + 1);
    d.attachments.append(attachmentFrom(name, file.contentType, file.data));
    mState.updateDraft(d);
    QByteArray list;
    for (const Attachment& a : d.attachments) list += "<LI>" + htmlEscape(a.name) + "</LI>";
    return Response::html("<HTML><BODY><UL id=\"attachments\">" + list + "</UL></BODY></HTML>\r\n");
}

// Renders a stored draft. Its HTML body is inserted unescaped, and the page scripts get the
// absolute item URL and the encoded MsgID that a later send post must return.
Response Simulator::owa2003Open(const Request& r, const Draft& d) {
    const QByteArray location = r.origin() + encodePath(d.location);
    QByteArray attachments;
    for (const Attachment& a : d.attachments) attachments += htmlEscape(a.name) + " ";
    return Response::html(
        page("owa2003-draft.html", {{"SUBJECT", htmlEscape(d.subject)},
                                    {"TO", htmlEscape(d.to)},
                                    {"CC", htmlEscape(d.cc)},
                                    {"ATTACHMENTS", attachments},
                                    {"BODY", d.body},
                                    {"LOCATION_JS", jsEscape(location)},
                                    {"MSGID_JS", jsEscape(encodePath(msgIdOf(d.location)))},
                                    {"PRESS_SEND", mOptions.pressSendScript()}}));
}

}  // namespace owasim
