// The build 15 front end (OWA 2013 and later): the forms sign-in, the single-page start
// page, the read form that opens a draft from its WebClientReadFormQueryString with a
// Send that closes the window, and the EWS endpoint beside them.
#include <QJsonDocument>
#include <QJsonObject>

#include "Pages.h"
#include "Simulator.h"

namespace owasim {

namespace {

// The same name is used for the cookie the start page sets and for the request header that
// service.svc expects to echo it.
constexpr char kCanaryCookie[] = "X-OWA-CANARY";

}  // namespace

// Routes each build 15 request. EWS comes first, with its path matched ignoring case, then the
// sign-in pages that need no session, then the /owa/ pages that do. Any other path gets 404, and
// every answer, refusals included, carries X-OWA-Version.
Response Simulator::owa15(Request& r) {
    if (r.path.compare("/EWS/Exchange.asmx", Qt::CaseInsensitive) == 0) return ews(r);
    Response resp;
    if (r.path == "/owa/auth/logon.aspx") {
        // Without ?url= the sign-in form returns the user to this origin's /owa/ start page;
        // reason=2 adds the wrong-password message.
        QByteArray destination = r.queryValue("url");
        if (destination.isEmpty()) destination = r.origin() + "/owa/";
        resp = Response::html(
            page("owa15-logon.html",
                 {{"BUILD", mOptions.owaBuild()},
                  {"DESTINATION", htmlEscape(destination)},
                  {"MESSAGE", r.queryValue("reason") == "2"
                                  ? "The user name or password you entered isn't correct. Try "
                                    "entering it again."
                                  : ""}}));
    } else if (r.path == "/owa/auth.owa" || r.path == "/owa/auth/owaauth.dll") {
        // Build 15 posts its form to auth.owa and still takes the older address.
        resp = owaSignIn(r);
    } else if (r.path == "/" || r.path == "/owa") {
        // Both the bare root and /owa without its slash redirect to the start page, and origin()
        // keeps the listener's scheme and port.
        resp = Response::redirect(r.origin() + "/owa/");
    } else if (!r.path.startsWith("/owa/")) {
        resp = Response::reject(404, "no such page: " + r.path);
    } else if (const std::optional<Session> s = signedIn(r)) {
        // Inside a session only service.svc and /owa/ itself exist; /owa/ with ItemID= in its
        // query opens the read form, and otherwise the start page.
        if (r.path == "/owa/service.svc")
            resp = owa15Service(r, *s);
        else if (r.path != "/owa/")
            resp = Response::reject(404, "no such page: " + r.path);
        else if (r.method != "GET" && r.method != "HEAD")
            resp = Response::reject(405, r.method + " on " + r.target);
        else if (r.query.contains("ItemID="))
            resp = owa15ReadForm(r, *s);
        else
            resp = Response::html(page("owa15-startpage.html", {{"BUILD", mOptions.owaBuild()},
                                                                {"USER_JS", jsEscape(s->user)}}));
        // Only successful GETs hand out or refresh the canary, so HEAD requests, refusals and
        // service calls leave it unchanged.
        if (resp.status == 200 && r.method == "GET") owa15Canary(r, *s, resp);
    } else {
        resp = notSignedIn(r);
    }
    resp.setHeader("X-OWA-Version", mOptions.owaBuild());
    return resp;
}

void Simulator::owa15Canary(const Request& r, const Session& s, Response& resp) {
    // The existing canary is kept while the browser echoes it in the cookie; a new one is made
    // when the session has none or the cookie differs.
    if (!s.canary.isEmpty() && r.cookie(kCanaryCookie) == s.canary) return;
    // 24 random bytes, hex-encoded into 48 characters, are stored in the session before the cookie
    // is set, so the next service call is checked against them.
    const QByteArray canary = State::randomToken(24).toHex();
    mState.setCanary(s.id, canary);
    // Passing false for httpOnly lets page script read the cookie and copy it into the
    // X-OWA-CANARY header; the secure flag follows whether the request came over TLS.
    resp.setCookie(kCanaryCookie, canary, r.tls, false);
}

Response Simulator::owa15ReadForm(const Request& r, const Session& s) {
    Q_UNUSED(s);
    // Both query values must be present with exactly these values; an ItemID without them gets
    // 400.
    if (r.queryValue("viewmodel") != "ReadMessageItem" || r.queryValue("exvsurl") != "1")
        return Response::reject(400, "read form asked without exvsurl=1&viewmodel=ReadMessageItem");
    const QByteArray id = r.queryValue("ItemID");
    const std::optional<Draft> d = mState.draftById(id);
    // An unknown id is answered with status 200 and the OWA error page, and the reason appears
    // only in rejection, for the request log.
    if (!d) {
        Response resp = Response::html(
            page("owa-error.html", {{"BUILD", mOptions.owaBuild()},
                                    {"MESSAGE",
                                     "The item that you attempted to access appears to have been "
                                     "deleted or moved."}}));
        resp.rejection = "no draft with ItemID '" + id + "' (is the id URL-encoded?)";
        return resp;
    }
    // Attachment names become escaped spans. The body goes in as HTML unless its format is text,
    // in which case it is escaped inside a pre.
    QByteArray attachments;
    for (const Attachment& a : d->attachments)
        attachments += "<span>" + htmlEscape(a.name) + "</span> ";
    return Response::html(page(
        "owa15-readform.html",
        {{"BUILD", mOptions.owaBuild()},
         {"ID_JS", jsEscape(d->id)},
         {"CK_JS", jsEscape(d->changeKey)},
         {"TO", htmlEscape(d->to)},
         {"CC", htmlEscape(d->cc)},
         {"BCC", htmlEscape(d->bcc)},
         {"SUBJECT", htmlEscape(d->subject)},
         {"ATTACHMENTS", attachments},
         {"BODY", d->bodyFormat == "text" ? "<pre>" + htmlEscape(d->body) + "</pre>" : d->body},
         {"PRESS_SEND", mOptions.pressSendScript()}}));
}

// Takes only POST ?action=SendItem with a JSON body naming ItemId and ChangeKey. It checks the
// canary, the draft, the change key and the recipients, in that order, and the first failure
// decides the status.
Response Simulator::owa15Service(const Request& r, const Session& s) {
    if (r.method != "POST" || r.queryValue("action") != "SendItem")
        return Response::reject(400, "service.svc serves only POST action=SendItem");
    // The session must have a canary, and it must match both the header and the cookie; any
    // mismatch gets 449.
    if (s.canary.isEmpty() || r.header(kCanaryCookie) != s.canary ||
        r.cookie(kCanaryCookie) != s.canary)
        return Response::reject(449, "X-OWA-CANARY header missing or not the session's canary");
    // A body that is not a JSON object gives an empty object, so ItemId reads as empty.
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    const QByteArray id = o["ItemId"].toString().toUtf8();
    const std::optional<Draft> d = mState.draftById(id);
    if (!d) return Response::reject(404, "no draft with id '" + id + "'");
    // A change key other than the draft's current one gets 409.
    if (o["ChangeKey"].toString().toUtf8() != d->changeKey)
        return Response::reject(409, "stale change key");
    QList<QByteArray> all = recipients(d->to) + recipients(d->cc) + recipients(d->bcc);
    // bad starts true for a draft with no recipients at all; once a recipient fails to resolve, ||
    // skips resolving the rest.
    bool bad = all.isEmpty();
    for (const QByteArray& rcpt : all) bad = bad || !resolves(rcpt);
    if (bad) return Response::reject(400, "unresolved recipient or none");
    // The draft is moved only after every check has passed, and the success JSON body is the same
    // for every send.
    mState.moveDraft(d->id, true);
    Response resp;
    resp.setHeader("Content-Type", "application/json; charset=utf-8");
    resp.body = "{\"Body\":{\"ResponseClass\":\"Success\",\"ResponseCode\":\"NoError\"}}";
    return resp;
}

}  // namespace owasim
