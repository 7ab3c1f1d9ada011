// OWA 2007/2010 events posted to ev.owa: EditMessage Save, Send and PermanentDelete, and
// OWA 2010's ClientCache Get that carries the signature.
#include <QXmlStreamReader>

#include "Pages.h"
#include "Simulator.h"

namespace owasim {

namespace {

// Base content type that every edit event needs, except a PermanentDelete sent with no
// Content-Type header at all.
constexpr char kEventType[] = "application/x-www-utf8-encoded";

// The <params> document of an event: simple text elements and recipient lists.
struct EventParams {
    // Text of each non-list child of <params>; pieces of text within one element are concatenated.
    QMap<QByteArray, QByteArray> values;
    QMap<QByteArray, QList<QByteArray>> recipients;  // To, Cc, Bcc -> PND texts
    QList<QByteArray> order;                         // element names as they came
    QByteArray error;
    // Presence comes from order, so an empty element such as <Subj/> counts as given even though
    // values has no entry for it.
    bool has(const QByteArray& name) const { return order.contains(name); }
};

// Walks the XML by depth. Depth 1 must be <params>. Depth 2 holds allowed, non-repeated fields,
// and the To, Cc and Bcc children open a recipient list. Deeper down, a list may contain only Rcp
// elements, which carry PND, and item elements. The first error stops the walk.
EventParams parseParams(const QByteArray& rawBody, const QList<QByteArray>& allowed) {
    EventParams p;
    const QByteArray body = stripTrailingCrlf(rawBody);
    if (!isValidUtf8(body)) {
        p.error = "params are not UTF-8";
        return p;
    }
    QXmlStreamReader xml(body);
    int depth = 0;
    QByteArray current, list;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QByteArray name = xml.name().toUtf8();
            if (depth == 1) {
                if (name != "params") p.error = "event body is not a <params> document";
            } else if (depth == 2) {
                if (!allowed.contains(name))
                    p.error = "unexpected element <" + name + "> in params";
                else if (p.has(name))
                    p.error = "element <" + name + "> given twice";
                p.order.append(name);
                current = name;
                // The list is created empty as soon as the element is seen, so an empty <To/>
                // still yields an empty list.
                if (name == "To" || name == "Cc" || name == "Bcc") {
                    list = name;
                    p.recipients.insert(name, {});
                }
            } else if (!list.isEmpty() && name == "Rcp") {
                if (!xml.attributes().hasAttribute(QLatin1String("PND")))
                    p.error = "recipient without PND attribute";
                p.recipients[list].append(xml.attributes().value(QLatin1String("PND")).toUtf8());
            } else if (list.isEmpty() || name != "item") {
                p.error = "unexpected element <" + name + "> inside <" + current + ">";
            }
        } else if (xml.isEndElement()) {
            // Leaving any depth-2 element ends the current list.
            if (depth == 2) list.clear();
            --depth;
        } else if (xml.isCharacters() && depth == 2 && list.isEmpty()) {
            p.values[current] += xml.text().toUtf8();
        }
        if (!p.error.isEmpty()) return p;
    }
    // Malformed XML is reported only after the loop, unless a structural error came first.
    if (xml.hasError()) p.error = "malformed params: " + xml.errorString().toUtf8();
    return p;
}

// Trims each entry, drops blank ones and joins the rest: {" a@x ", "", "b"} gives "a@x; b".
QByteArray joined(const QList<QByteArray>& list) {
    QList<QByteArray> parts;
    for (const QByteArray& item : list)
        if (!item.trimmed().isEmpty()) parts.append(item.trimmed());
    return parts.join("; ");
}

}  // namespace

// Returns an empty string when the canary is acceptable; otherwise it returns the first failed
// check. For builds that need a canary, the session canary must be set, the UserContext cookie
// must equal it, and the posted canary must be non-empty and equal the cookie.
QByteArray Simulator::canaryProblem(const Request& r, const Session& s, const QByteArray& sent,
                                    bool present) const {
    if (!mOptions.needsCanary())
        return present ? "canary sent to OWA " + mOptions.owaBuild() + ", which has none"
                       : QByteArray();
    const QByteArray cookie = r.cookie("UserContext");
    if (cookie.isEmpty()) return "UserContext cookie missing";
    if (s.canary.isEmpty() || cookie != s.canary)
        return "UserContext cookie does not belong to this session";
    if (!present || sent.isEmpty()) return "canary missing";
    if (sent != cookie) return "canary does not match the UserContext cookie";
    return {};
}

// Builds OWA's error fragment with X-OWA-EventResult 1 and records the reason. The status stays
// whatever Response::html gives; callers raise it to 500 where needed.
Response Simulator::eventError(const QByteArray& message, const QByteArray& reason) {
    Response resp =
        Response::html("<div id=err _msg=\"" + htmlEscape(message) + "\" _t=\"0\"></div>");
    resp.setHeader("X-OWA-EventResult", "1");
    resp.rejection = reason;
    return resp;
}

Response Simulator::event(const Request& r, const Session& s) {
    if (r.method != "POST") return Response::reject(405, "events are posted");
    if (r.queryValue("oeh") != "1") return Response::reject(400, "event without oeh=1");
    const QByteArray ns = r.queryValue("ns"), ev = r.queryValue("ev");
    const bool clientCache = ns == "ClientCache" && ev == "Get";
    if (!clientCache &&
        !(ns == "EditMessage" && (ev == "Save" || ev == "Send" || ev == "PermanentDelete")))
        return Response::reject(400, "unknown event " + ns + "/" + ev);
    if (clientCache && !mOptions.isOwa2010Family())
        return Response::reject(400, "ClientCache is an OWA 2010 event");
    // The browser-side delete request sets no content type; every other edit event must
    // say how its params are encoded.
    const bool typeOptional = ev == "PermanentDelete" && !r.hasHeader("Content-Type");
    if (!clientCache && !typeOptional && r.contentTypeBase() != kEventType)
        return Response::reject(400, ev + " with Content-Type '" + r.header("Content-Type") + "'");

    // Each event accepts a fixed set of params; ClientCache Get accepts only the canary.
    QList<QByteArray> allowed;
    if (ev == "Save")
        allowed = {"Subj",         "Imp",      "Sensitivity", "Body", "Text",
                   "DeliveryRcpt", "ReadRcpt", "canary",      "To",   "Cc",
                   "Bcc",          "Id",       "CK"};
    else if (ev == "Send")
        allowed = {"Id", "CK", "To", "Cc", "Bcc", "canary"};
    else if (ev == "PermanentDelete")
        allowed = {"Id", "canary"};
    else
        allowed = {"canary"};
    const EventParams p = parseParams(r.body, allowed);
    if (!p.error.isEmpty()) return Response::reject(400, p.error);

    // The canary is checked before any draft lookup, so a bad canary never reaches state.
    const QByteArray problem = canaryProblem(r, s, p.values.value("canary"), p.has("canary"));
    if (!problem.isEmpty()) {
        Response resp = eventError("Invalid canary", problem);
        resp.status = 500;
        resp.setHeader("X-OWA-Error",
                       mOptions.isOwa2010Family()
                           ? "Microsoft.Exchange.Clients.Owa.Core.OwaInvalidCanary14Exception"
                           : "Microsoft.Exchange.Clients.Owa.Core.OwaInvalidCanaryException");
        return resp;
    }

    if (clientCache) {
        const Account& a = mOptions.account;
        QByteArray text =
            page("owa2010-clientcache.js", {{"AUTO_SIGNATURE", a.autoSignature ? "1" : "0"},
                                            {"SIGNATURE_HTML", jsEscape(a.signatureHtml)},
                                            {"SIGNATURE_TEXT", jsEscape(a.signatureText)},
                                            {"FORMAT", a.plainText ? "1" : "2"},
                                            {"FONT", jsEscape(a.fontName)}});
        // Line ends in the template become CRLF in the reply.
        text.replace("\n", "\r\n");
        Response resp;
        resp.setHeader("Content-Type", "text/javascript; charset=utf-8");
        resp.body = text;
        return resp;
    }

    // Save creates a new draft when there is no Id. With an Id, it overwrites a stored draft whose
    // change key equals CK.
    if (ev == "Save") {
        for (const char* name : {"Subj", "Body", "Text"})
            if (!p.has(name))
                return Response::reject(400, QByteArray("Save without <") + name + ">");
        const QByteArray text = p.values.value("Text");
        if (text != "0" && text != "1") return Response::reject(400, "<Text> must be 0 or 1");
        Draft d;
        if (p.has("Id")) {
            const std::optional<Draft> existing = mState.draftById(p.values.value("Id"));
            if (!existing) return eventError("The item no longer exists.", "Save of an unknown Id");
            if (existing->changeKey != p.values.value("CK"))
                return eventError("The item has been changed.", "Save with a stale change key");
            d = *existing;
        } else {
            d.id = State::newItemId();
        }
        // Each save issues a fresh change key, which the result page returns; a later Save or Send
        // with the old key fails as stale.
        d.changeKey = State::randomToken(12).toBase64();
        d.subject = p.values.value("Subj");
        d.body = p.values.value("Body");
        d.bodyFormat = text == "1" ? "text" : "html";
        // Posted lists replace the recipients outright; a list that is left out clears that field.
        d.to = joined(p.recipients.value("To"));
        d.cc = joined(p.recipients.value("Cc"));
        d.bcc = joined(p.recipients.value("Bcc"));
        if (p.has("Id"))
            mState.updateDraft(d);
        else
            mState.addDraft(d);
        QByteArray marks;
        // Resolved names are marked rwRR with the name in _ao; unresolved names are marked rwUR.
        for (const QByteArray* field : {&d.to, &d.cc, &d.bcc})
            for (const QByteArray& name : recipients(*field))
                marks += resolves(name) ? "<span class=\"rwRR\" _ao=\"" + htmlEscape(name) + "\">" +
                                              htmlEscape(name) + "</span>"
                                        : "<span class=\"rwUR\">" + htmlEscape(name) + "</span>";
        Response resp = Response::html(page(
            "owa-save-result.html", {{"ID", d.id}, {"CK", d.changeKey}, {"RECIPIENTS", marks}}));
        resp.setHeader("X-OWA-EventResult", "0");
        return resp;
    }

    const QByteArray id = p.values.value("Id");
    if (id.isEmpty()) return Response::reject(400, ev + " without <Id>");
    std::optional<Draft> d = mState.draftById(id);
    if (!d)
        return eventError(
            "The item that you attempted to access appears to have been deleted or moved.",
            ev + " of an unknown Id");
    Response ok;
    ok.setHeader("Content-Type", "text/html; charset=utf-8");
    ok.setHeader("X-OWA-EventResult", "0");
    // Delete needs no change key; only an existing Id.
    if (ev == "PermanentDelete") {
        mState.moveDraft(id, false);
        return ok;
    }
    if (d->changeKey != p.values.value("CK"))
        return eventError("The item has been changed.", "Send with a stale change key");
    // As with Save, recipients come only from this post, so a Send without lists meets the
    // no-recipients error.
    d->to = joined(p.recipients.value("To"));
    d->cc = joined(p.recipients.value("Cc"));
    d->bcc = joined(p.recipients.value("Bcc"));
    QList<QByteArray> unresolved, all;
    for (const QByteArray* field : {&d->to, &d->cc, &d->bcc})
        for (const QByteArray& name : recipients(*field)) {
            all.append(name);
            if (!resolves(name)) unresolved.append(name);
        }
    // An empty recipient list is checked before unresolved names.
    if (all.isEmpty())
        return eventError("The message has no recipients.", "Send without recipients");
    if (!unresolved.isEmpty())
        return eventError("One or more names could not be resolved.",
                          "Send with unresolved recipients " + unresolved.join("; "));
    // The draft is stored before it is moved, so the moved item carries the posted recipients.
    mState.updateDraft(*d);
    mState.moveDraft(id, true);
    return ok;
}

}  // namespace owasim
