// OWA 2007/2010 pages: start page (premium, Light, language selection, error), the
// new-message form, the draft window's page and the attach-file dialog post.
#include "Multipart.h"
#include "Pages.h"
#include "Simulator.h"

namespace owasim {

namespace {

// Item type that newMessagePage publishes as ITEM_TYPE and that attachFile requires in the iT
// part.
constexpr char kItemType[] = "1";

QByteArray fontStyle(const Account& a) {
    static const char* const sizes[] = {"8", "10", "12", "14", "18", "24", "36"};
    // The size setting is parsed as an integer and clamped to 1..7 to pick a point size. "3" gives
    // 12pt; a non-numeric value parses as 0, clamps to 1 and gives 8pt.
    const int size = qBound(1, a.fontSize.toInt(), 7);
    QByteArray style =
        "font-family:" + a.fontName + "; font-size:" + sizes[size - 1] + "pt; color:" + a.fontColor;
    // Flags are bit tests, so 3 gives both italic and bold.
    if (a.fontFlags & 1) style += "; font-style:italic";
    if (a.fontFlags & 2) style += "; font-weight:bold";
    if (a.fontFlags & 4) style += "; text-decoration:underline";
    return style;
}

}  // namespace

void Simulator::issueCanary(const Request& r, const Session& s, Response& resp) {
    // A cookie that already matches the session canary keeps it. Otherwise a new canary is stored
    // for the session and sent as the cookie, which makes any earlier one stale.
    if (!s.canary.isEmpty() && r.cookie("UserContext") == s.canary) return;
    const QByteArray canary = State::randomToken(16) + "." + State::randomToken(8);
    mState.setCanary(s.id, canary);
    // Scripts read the canary from this cookie, so it is not HttpOnly.
    resp.setCookie("UserContext", canary, r.tls, false);
}

// Every response, rejections included, gets X-OWA-Version. Only ev.owa and the exact path "/owa/"
// are served.
Response Simulator::owa(Request& r, const Session& s) {
    Response resp;
    if (r.path == "/owa/ev.owa") {
        resp = event(r, s);
    } else if (r.path != "/owa/") {
        resp = Response::reject(404, "no such page: " + r.path);
    } else {
        const QByteArray ae = r.queryValue("ae"), a = r.queryValue("a");
        if (ae == "Item" && a == "New")
            resp = newMessagePage(r, s);
        else if (ae == "Item" && a.startsWith("Open"))
            resp = openDraftPage(r, s);
        else if (ae == "Dialog" && r.queryValue("t") == "AttachFileDialog" && r.method == "POST")
            resp = attachFile(r, s);
        else if (r.method == "GET" || r.method == "HEAD")
            resp = startPage(r, s);
        else
            resp = Response::reject(405, r.method + " on " + r.target);
    }
    resp.setHeader("X-OWA-Version", mOptions.owaBuild());
    return resp;
}

Response Simulator::startPage(const Request& r, const Session& s) {
    const QByteArray build = mOptions.owaBuild();
    Response resp;
    // The error page wins over language selection, which wins over the Light or premium start
    // page; every variant issues a canary.
    if (mOptions.errorPage)
        resp = Response::html(
            page("owa-error.html",
                 {{"BUILD", build}, {"MESSAGE", "There was a problem opening your mailbox."}}));
    else if (mOptions.firstLogon)
        resp = Response::html(page("owa-languageselection.html", {{"BUILD", build}}));
    else
        resp = Response::html(
            page(mOptions.light ? "owa-startpage-light.html" : "owa-startpage-premium.html",
                 {{"BUILD", build}, {"USER", htmlEscape(s.user)}, {"USER_JS", jsEscape(s.user)}}));
    issueCanary(r, s, resp);
    return resp;
}

Response Simulator::newMessagePage(const Request& r, const Session& s) {
    if (r.method != "GET") return Response::reject(405, "the new-message form is fetched with GET");
    if (r.queryValue("t") != "IPM.Note")
        return Response::reject(400, "new item of unknown type '" + r.queryValue("t") + "'");
    const Account& a = mOptions.account;
    QByteArray box;
    if (a.plainText) {
        if (a.autoSignature) box = htmlEscape(a.signatureText);
    } else {
        // The whole markup is HTML-escaped, so it goes into the page as text rather than as
        // elements.
        box = htmlEscape("<div style=\"" + fontStyle(a) + "\"><p>&nbsp;</p></div>");
        if (a.autoSignature && !a.signatureHtml.isEmpty())
            box += "\r\n" + htmlEscape(a.signatureHtml);
    }
    // OWA 2007 carries the signature in a script variable as well; OWA 2010 leaves it to
    // the client-cache event.
    QByteArray signatureScript;
    if (!mOptions.isOwa2010Family())
        signatureScript = "var a_sSigHtml = \"" + jsEscape(a.signatureHtml) + "\";";
    Response resp =
        Response::html(page(a.plainText ? "owa-newmail-plaintext.html" : "owa-newmail-html.html",
                            {{"BUILD", mOptions.owaBuild()},
                             {"ITEM_TYPE", kItemType},
                             {"BOX", box},
                             {"SIGNATURE_SCRIPT", signatureScript}}));
    issueCanary(r, s, resp);
    return resp;
}

// Renders a stored draft along with the id and change key its scripts post back. An unknown id
// still returns an OWA error page, but the response is marked as rejected.
Response Simulator::openDraftPage(const Request& r, const Session& s) {
    if (r.queryValue("t") != "IPM.Note" || r.queryValue("s") != "Draft")
        return Response::reject(400, "draft page asked without t=IPM.Note&s=Draft");
    const QByteArray id = r.queryValue("id");
    const std::optional<Draft> d = mState.draftById(id);
    if (!d) {
        Response resp =
            Response::html(page("owa-error.html", {{"BUILD", mOptions.owaBuild()},
                                                   {"MESSAGE",
                                                    "The item that you attempted to access appears "
                                                    "to have been deleted or moved."}}));
        resp.rejection = "no draft with id '" + id + "' (is the id URL-encoded?)";
        return resp;
    }
    QByteArray attachments;
    for (const Attachment& a : d->attachments)
        attachments += "<span>" + htmlEscape(a.name) + "</span> ";
    Response resp = Response::html(page(
        "owa-draft.html",
        {{"BUILD", mOptions.owaBuild()},
         {"ID_JS", jsEscape(d->id)},
         {"CK_JS", jsEscape(d->changeKey)},
         {"NEEDS_CANARY", mOptions.needsCanary() ? "true" : "false"},
         {"TO", htmlEscape(d->to)},
         {"CC", htmlEscape(d->cc)},
         {"BCC", htmlEscape(d->bcc)},
         {"SUBJECT", htmlEscape(d->subject)},
         {"ATTACHMENTS", attachments},
         {"BODY", d->bodyFormat == "text" ? "<pre>" + htmlEscape(d->body) + "</pre>" : d->body},
         {"PRESS_SEND", mOptions.pressSendScript()}}));
    issueCanary(r, s, resp);
    return resp;
}

// Checks the parts of the attach-file form, the canary, the item type, the draft and its change
// key, then appends up to three files. Until updateDraft, only the local copy changes, so a
// refusal partway through stores nothing.
Response Simulator::attachFile(const Request& r, const Session& s) {
    const MultipartForm form = parseMultipart(r);
    if (!form.error.isEmpty()) return Response::reject(400, form.error);
    const QList<QByteArray> required = {"mId", "mCK", "iT", "sFldId", "file1"};
    const QList<QByteArray> optional = {"hidcanary", "file2", "file3"};
    for (const QByteArray& name : required)
        if (!form.part(name)) return Response::reject(400, "attach-file post without part " + name);
    for (const FormPart& p : form.parts) {
        if (!required.contains(p.name) && !optional.contains(p.name))
            return Response::reject(400, "unknown part '" + p.name + "' in attach-file post");
        int count = 0;
        // Counting every part with the same name catches repeats of optional parts too.
        for (const FormPart& other : form.parts) count += other.name == p.name;
        if (count > 1) return Response::reject(400, "part '" + p.name + "' given twice");
    }
    const FormPart* canary = form.part("hidcanary");
    const QByteArray problem =
        canaryProblem(r, s, canary ? canary->data : QByteArray(), canary != nullptr);
    if (!problem.isEmpty()) {
        Response resp = eventError("Invalid canary", problem);
        resp.status = 500;
        // This exception name is sent for every build, unlike in event, which picks it by build
        // family.
        resp.setHeader("X-OWA-Error",
                       "Microsoft.Exchange.Clients.Owa.Core.OwaInvalidCanary14Exception");
        return resp;
    }
    if (form.part("iT")->data != kItemType)
        return eventError("The item type is not valid.",
                          "iT '" + form.part("iT")->data + "' is not the new-message page's a_iT");
    std::optional<Draft> d = mState.draftById(form.part("mId")->data);
    if (!d) return eventError("The item no longer exists.", "mId names no draft");
    if (form.part("mCK")->data != d->changeKey)
        return eventError("The item has been changed by someone else.",
                          "mCK is not the draft's current change key");
    for (const QByteArray& name : {QByteArray("file1"), QByteArray("file2"), QByteArray("file3")}) {
        const FormPart* file = form.part(name);
        if (!file) continue;
        if (!file->hasFileName) return Response::reject(400, name + " part without filename");
        // An empty file input, with no file name and no data, is skipped for file2 and file3 but
        // refused for file1.
        if (file->fileName.isEmpty()) {
            if (!file->data.isEmpty())
                return Response::reject(400, name + " carries data but no file name");
            if (name == "file1") return Response::reject(400, "file1 has no file");
            continue;
        }
        if (!isValidUtf8(file->fileName)) return Response::reject(400, "file name is not UTF-8");
        const QByteArray base = file->fileName.mid(file->fileName.lastIndexOf('\\') + 1);
        d->attachments.append(attachmentFrom(base, file->contentType, file->data));
    }
    // A new change key after each attach means the client must take CK_JS from this reply before
    // it saves or sends again.
    d->changeKey = State::randomToken(12).toBase64();
    mState.updateDraft(*d);
    QByteArray list;
    for (const Attachment& a : d->attachments) list += "<span>" + htmlEscape(a.name) + "</span>";
    return Response::html(page(
        "owa-attachfile-result.html",
        {{"ATTACHMENTS", list}, {"ID_JS", jsEscape(d->id)}, {"CK_JS", jsEscape(d->changeKey)}}));
}

}  // namespace owasim
