/*
 * Acts as the request handler standing in for a mail server: handle serves the admin endpoints
 * first, optionally redirects to a configured address, and then route dispatches by front end to
 * the sign-in forms, the ISA gate or the mailbox handlers. Mailbox requests need a session from
 * signedIn, which reads either a Basic Authorization header or the session cookies kept in State;
 * startSession creates that session and sets both cookies. stepOf sorts each request into a named
 * step such as signin, open or send, using rules that differ by front end.
 */
#include "Simulator.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace owasim {

namespace {

// Every path under this prefix goes to admin() before any redirect or sign-in check, whatever the
// front end.
constexpr char kAdminPrefix[] = "/__owasim/";

}  // namespace

// size is the byte count of data and sha256 is its lowercase hex digest (64 characters), so two
// uploads of the same bytes give equal records.
Attachment attachmentFrom(const QByteArray& name, const QByteArray& type, const QByteArray& data) {
    return Attachment{name, type, data.size(),
                      QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()};
}

Simulator::Simulator(const Options& options, State& state, FaultTable& faults)
    : mOptions(options), mState(state), mFaults(faults) {}

QByteArray Simulator::mailboxPath() const {
    return mOptions.isOwa2003() ? "/exchange/" + mOptions.account.user + "/" : "/owa/";
}

// True only for Office 365 runs reached under a host name other than "localhost", such as
// 127.0.0.1.
bool Simulator::isLoginHost(const Request& r) const {
    return mOptions.frontEnd == FrontEnd::Office365 && r.hostName() != "localhost";
}

// Checks run from the most specific paths down: admin, ISA, then every front end's sign-in pages
// and posts, then the per-front-end rules. The first match wins, and anything unmatched is a start
// page.
QByteArray Simulator::stepOf(const Request& r) const {
    const QByteArray& path = r.path;
    if (path.startsWith(kAdminPrefix)) return "admin";
    // CookieAuth.dll, matched case-insensitively, serves both the ISA form and its post, which
    // only the query's GetLogon prefix tells apart.
    if (path.compare("/CookieAuth.dll", Qt::CaseInsensitive) == 0)
        return r.query.startsWith("GetLogon") ? "isa-page" : "isa-signin";
    if (path == "/exchweb/bin/auth/owalogon.asp" || path == "/owa/auth/logon.aspx" ||
        path == "/login.srf")
        return "signin-page";
    if (path == "/exchweb/bin/auth/owaauth.dll" || path == "/owa/auth/owaauth.dll" ||
        path == "/ppsecure/post.srf")
        return "signin";
    // The build 15 front end classifies EWS calls by their SOAP operation, and treats any other
    // path whose query has an ItemID as opening an item.
    if (mOptions.frontEnd == FrontEnd::Owa2016) {
        if (path.compare("/EWS/Exchange.asmx", Qt::CaseInsensitive) == 0)
            return ewsStepOf(ewsOperationOf(r.header("SOAPAction"), r.body));
        if (path == "/owa/auth.owa") return "signin";
        if (path == "/owa/service.svc") return "send";
        return r.query.contains("ItemID=") ? "open" : "startpage";
    }
    // The Office 365 token post goes to the mailbox root itself, so only a POST with no query
    // counts.
    if (mOptions.frontEnd == FrontEnd::Office365 && r.method == "POST" && path == "/owa/" &&
        r.query.isEmpty())
        return "signin-token";
    if (mOptions.isOwa2003()) {
        if (r.method == "PROPFIND") return "propfind";
        if (r.method == "DELETE") return "delete";
        if (r.query.startsWith("Cmd=new")) return "newmail";
        if (r.query.startsWith("Cmd=open")) return "open";
        if (r.query.startsWith("Cmd=addattach")) return "upload";
        // A POST to anything but an .EML item is a save; posts to an item are split by the Cmd= at
        // the start of the body, of which only the first 20 bytes are read.
        if (r.method == "POST") {
            if (!path.toUpper().endsWith(".EML")) return "save";
            const QByteArray body = r.body.left(20);
            if (body.startsWith("Cmd=checknames")) return "checknames";
            if (body.startsWith("Cmd=send")) return "send";
            return "item";
        }
        return "startpage";
    }
    // OWA 2007/2010 events are told apart by the ns and ev query values; an unknown pair is a
    // generic event.
    if (path == "/owa/ev.owa") {
        const QByteArray ns = r.queryValue("ns"), ev = r.queryValue("ev");
        if (ns == "EditMessage" && ev == "Save") return "save";
        if (ns == "EditMessage" && ev == "Send") return "send";
        if (ns == "EditMessage" && ev == "PermanentDelete") return "delete";
        if (ns == "ClientCache") return "clientcache";
        return "event";
    }
    // The remaining pages use the ae, a and t query values; any a value beginning with Open counts
    // as opening an item.
    const QByteArray ae = r.queryValue("ae");
    if (ae == "Item" && r.queryValue("a") == "New") return "newmail";
    if (ae == "Item" && r.queryValue("a").startsWith("Open")) return "open";
    if (ae == "Dialog" && r.queryValue("t") == "AttachFileDialog") return "upload";
    return "startpage";
}

Response Simulator::handle(Request& r) {
    if (r.path.startsWith(kAdminPrefix)) return admin(r);
    if (!mOptions.redirectTo.isEmpty()) {
        QByteArray target = mOptions.redirectTo;
        if (target.endsWith('/')) target.chop(1);
        // The port search starts after "://" so the scheme's own colon is not taken for a port
        // separator.
        const int hostStart = target.indexOf("://") + 3;
        const bool hasPort = target.indexOf(':', hostStart) > 0;
        if (!hasPort) target += ":" + QByteArray::number(r.localPort);
        if (!target.startsWith(r.origin())) return Response::redirect(target + r.target);
    }
    return route(r);
}

// Office 365 and build 15 take over all their own routing; the others may first pass the ISA gate,
// which either answers the request itself or lets it continue to the OWA paths below.
Response Simulator::route(Request& r) {
    if (mOptions.frontEnd == FrontEnd::Office365) return office365(r);
    if (mOptions.frontEnd == FrontEnd::Owa2016) return owa15(r);
    if (mOptions.isa) {
        if (std::optional<Response> gate = isaGate(r)) return *gate;
    }
    if (mOptions.isOwa2003()) {
        if (r.path == "/exchweb/bin/auth/owalogon.asp") return owa2003LogonPage(r);
        if (r.path == "/exchweb/bin/auth/owaauth.dll") return owa2003SignIn(r);
        if (r.path == "/" || r.path == "/exchange")
            return Response::redirect(r.origin() + "/exchange/");
        // Paths outside /exchange/, other than the root, are 404s before any session check; only
        // paths inside it need a session.
        if (!r.path.startsWith("/exchange/"))
            return Response::reject(404, "no such page: " + r.path);
        const std::optional<Session> s = signedIn(r);
        if (!s) return notSignedIn(r);
        return owa2003(r, *s);
    }
    if (r.path == "/owa/auth/logon.aspx") return owaLogonPage(r);
    if (r.path == "/owa/auth/owaauth.dll") return owaSignIn(r);
    if (r.path == "/" || r.path == "/owa") return Response::redirect(r.origin() + "/owa/");
    if (!r.path.startsWith("/owa/")) return Response::reject(404, "no such page: " + r.path);
    // The Waymark page is served without a session, but only for a plain GET of /owa/ that carries
    // neither twwmsubfr= nor an ae value.
    if (mOptions.frontEnd == FrontEnd::Waymark && r.method == "GET" && r.path == "/owa/" &&
        !r.query.contains("twwmsubfr=") && r.queryValue("ae").isEmpty())
        return waymarkPage(r);
    const std::optional<Session> s = signedIn(r);
    if (!s) return notSignedIn(r);
    return owa(r, *s);
}

bool Simulator::checkPassword(const QByteArray& user, const QByteArray& password) const {
    // OWA accepts "user", "DOMAIN\user" and "user@domain" for the same account.
    QByteArray name = user;
    const int slash = name.indexOf('\\');
    if (slash >= 0) name = name.mid(slash + 1);
    const int at = name.indexOf('@');
    if (at >= 0) name = name.left(at);
    return name.compare(mOptions.account.user, Qt::CaseInsensitive) == 0 &&
           password == mOptions.account.password;
}

std::optional<Session> Simulator::signedIn(const Request& r) const {
    // The Basic front end without ISA keeps no session: every request carries the credentials and
    // gets a fresh Session value.
    if (mOptions.frontEnd == FrontEnd::Owa2003Basic && !mOptions.isa) {
        const QByteArray auth = r.header("Authorization");
        if (!auth.startsWith("Basic ")) return std::nullopt;
        // The decoded pair is split at its first colon, so a password may itself contain colons; a
        // pair without any colon is refused.
        const QByteArray pair = QByteArray::fromBase64(auth.mid(6).trimmed());
        const int colon = pair.indexOf(':');
        if (colon < 0 || !checkPassword(pair.left(colon), pair.mid(colon + 1))) return std::nullopt;
        return Session{"basic", mOptions.account.user, {}, {}, r.hostName()};
    }
    // Behind ISA the session lives in the ISA cookies instead of OWA's.
    const QByteArray idName = mOptions.isa ? "ISASession" : "sessionid";
    const QByteArray dataName = mOptions.isa ? "ISAcadata" : "cadata";
    std::optional<Session> s = mState.session(r.cookie(idName), r.cookie(dataName));
    // A session is only valid on the host name it was created for, so a cookie carried to another
    // name of this server reads as not signed in.
    if (!s || s->host != r.hostName()) return std::nullopt;
    return s;
}

// The cookie names follow the same ISA switch as signedIn, which must read back what is set here;
// both cookies are set with r.tls.
Response Simulator::startSession(const Request& r, const QByteArray& location,
                                 const QByteArray& host) {
    const QByteArray id = mState.newSession(mOptions.account.user, host);
    Response resp = Response::redirect(location);
    resp.setCookie(mOptions.isa ? "ISASession" : "sessionid", id, r.tls);
    resp.setCookie(mOptions.isa ? "ISAcadata" : "cadata", mState.sessionCadata(id), r.tls);
    return resp;
}

// Commas are treated as semicolons and blank entries are dropped: "a@x, b@y;;" gives ["a@x",
// "b@y"].
QList<QByteArray> Simulator::recipients(const QByteArray& field) const {
    QList<QByteArray> out;
    QByteArray text = field;
    text.replace(',', ';');
    for (const QByteArray& part : text.split(';'))
        if (!part.trimmed().isEmpty()) out.append(part.trimmed());
    return out;
}

// Every recipient resolves except those in the account's unresolvable list, matched whole and
// case-insensitively.
bool Simulator::resolves(const QByteArray& recipient) const {
    for (const QByteArray& bad : mOptions.account.unresolvable)
        if (bad.compare(recipient, Qt::CaseInsensitive) == 0) return false;
    return true;
}

Response Simulator::admin(const Request& r) {
    // sizeof counts the terminating NUL, so subtracting 1 skips the 10-character prefix:
    // "/__owasim/state" gives "state".
    const QByteArray what = r.path.mid(sizeof kAdminPrefix - 1);
    if (what == "state" && r.method == "GET") {
        Response resp;
        resp.setHeader("Content-Type", "application/json");
        resp.body = QJsonDocument(mState.dump(mOptions.frontEndName())).toJson();
        return resp;
    }
    if (what == "fault" && r.method == "POST") {
        QList<Fault> parsed;
        // One "STEP:ACTION[:times=N]" per line, or JSON objects {"step", "action", "times"}.
        QList<QByteArray> specs = r.body.split('\n');
        // A body that parses as JSON replaces the line list; a single object is treated as a
        // one-element array, and a missing times becomes 1.
        const QJsonDocument json = QJsonDocument::fromJson(r.body);
        if (!json.isNull()) {
            specs.clear();
            const QJsonArray items = json.isArray() ? json.array() : QJsonArray{json.object()};
            for (const QJsonValue& v : items) {
                const QJsonObject o = v.toObject();
                specs.append((o["step"].toString() + ":" + o["action"].toString() +
                              ":times=" + QString::number(o["times"].toInt(1)))
                                 .toUtf8());
            }
        }
        // Every spec is parsed before any is added, so one bad line rejects the whole post with a
        // 400 and leaves the fault table unchanged; blank lines are skipped.
        for (const QByteArray& line : specs) {
            if (line.trimmed().isEmpty()) continue;
            QByteArray error;
            const std::optional<Fault> f = Fault::parse(line, &error);
            if (!f) return Response::reject(400, error);
            parsed.append(*f);
        }
        for (const Fault& f : parsed) mFaults.add(f);
        Response resp;
        resp.setHeader("Content-Type", "text/plain");
        resp.body = "ok\n";
        return resp;
    }
    // DELETE clears the table before listing, so its answer is empty, while GET only lists. A
    // times value of zero or below prints as times=0.
    if (what == "fault" && (r.method == "DELETE" || r.method == "GET")) {
        if (r.method == "DELETE") mFaults.clear();
        Response resp;
        resp.setHeader("Content-Type", "text/plain");
        for (const Fault& f : mFaults.list())
            resp.body +=
                f.describe() +
                (f.times > 0 ? ":times=" + QByteArray::number(f.times) : QByteArray(":times=0")) +
                "\n";
        return resp;
    }
    if (what == "ews-fault") return ewsFaultAdmin(r);
    return Response::reject(404, "unknown admin endpoint " + r.path);
}

}  // namespace owasim
