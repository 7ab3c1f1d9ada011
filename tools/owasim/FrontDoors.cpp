// Sign-in doors in front of OWA: ISA Server 2004/2006 forms, the Office 365 sign-in on
// its own host name, and the Waymark page that wraps OWA in a sub-frame.
#include "Pages.h"
#include "Simulator.h"

namespace owasim {

namespace {

constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr char kMailboxHost[] = "localhost";

// ISA writes the address to come back to with 'Z' and two hex digits for every character
// that is not a letter or digit ("/owa/" is "Z2FowaZ2F").
QByteArray zEncode(const QByteArray& text) {
    QByteArray out;
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        // Upper-case letters stop at 'Y', so a literal 'Z' is itself written as "Z5A" and decoding
        // stays unambiguous. Every other byte becomes three characters: "a b" is "aZ20b".
        if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Y') || (c >= '0' && c <= '9'))) {
            out += char(c);
        } else {
            out += 'Z';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Reverses zEncode. Each 'Z' must be followed by two characters that read as a hex number, or the
// whole text is invalid (nullopt). Other bytes are copied as they are, so an unencoded '/' still
// passes.
std::optional<QByteArray> zDecode(const QByteArray& text) {
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != 'Z') {
            out += text[i];
            continue;
        }
        bool ok = false;
        const int value = text.mid(i + 1, 2).toInt(&ok, 16);
        // The size check comes after the read because mid returns fewer than two characters near
        // the end. i + 2 must still index inside the text for the escape to be complete.
        if (!ok || i + 2 >= text.size()) return std::nullopt;
        out += char(value);
        i += 2;
    }
    return out;
}

// "GetLogon?curl=...&reason=0&formdir=3": the parameters follow the second '?'.
QByteArray isaParam(const Request& r, const QByteArray& name) {
    // When the query has no '?', indexOf gives -1 and the whole query is searched. The first
    // name=value piece wins, and its value is percent-decoded with '+' as space.
    const int q = r.query.indexOf('?');
    for (const QByteArray& part : r.query.mid(q + 1).split('&'))
        if (part.startsWith(name + "=")) return percentDecode(part.mid(name.size() + 1), true);
    return {};
}

}  // namespace

// Serves CookieAuth.dll itself and lets any other request through (nullopt) only when it is signed
// in. Everything else is redirected to the version's logon form, with the Z-encoded target as the
// return address.
std::optional<Response> Simulator::isaGate(Request& r) {
    // The path compares without case but the query must match exactly, so "getlogon?..." gets the
    // 404.
    if (r.path.compare("/CookieAuth.dll", Qt::CaseInsensitive) == 0) {
        if (r.query.startsWith("GetLogon?")) return isaLogonPage(r);
        if (r.query == "Logon") return isaSignIn(r);
        return Response::reject(404, "unknown CookieAuth.dll request " + r.query);
    }
    if (signedIn(r)) return std::nullopt;
    // Example: a target of "/owa/" gives the 2006 redirect
    // "/CookieAuth.dll?GetLogon?curl=Z2FowaZ2F&reason=0&formdir=3".
    const QByteArray back = zEncode(r.target);
    Response resp = Response::redirect(
        mOptions.isa == 2006
            ? r.origin() + "/CookieAuth.dll?GetLogon?curl=" + back + "&reason=0&formdir=3"
            : r.origin() + "/CookieAuth.dll?GetLogon?url=" + back + "&reason=0");
    // A GET is simply sent to the form; anything else had no business arriving unsigned.
    if (r.method != "GET")
        resp.rejection =
            r.cookie("ISASession").isEmpty() ? "no ISA session" : "unknown ISA session";
    return resp;
}

Response Simulator::isaLogonPage(const Request& r) {
    // reason=2 is what isaSignInAnswer puts in its redirect after a wrong password, so the message
    // shows only then.
    const QByteArray message =
        isaParam(r, "reason") == "2"
            ? "You could not be logged on. Check your user name and password."
            : "";
    if (mOptions.isa == 2006) {
        QByteArray curl = isaParam(r, "curl"), formdir = isaParam(r, "formdir");
        // A form opened without a return address falls back to the Z-encoded mailbox path. The
        // values go into the page still Z-encoded, so they are HTML-escaped as they arrived.
        if (curl.isEmpty()) curl = zEncode(mailboxPath());
        if (formdir.isEmpty()) formdir = "3";
        return Response::html(page(
            "isa2006-logon.html",
            {{"CURL", htmlEscape(curl)}, {"FORMDIR", htmlEscape(formdir)}, {"MESSAGE", message}}));
    }
    QByteArray destination = isaParam(r, "url");
    if (destination.isEmpty()) destination = zEncode(mailboxPath());
    return Response::html(page("isa2004-logon.html",
                               {{"DESTINATION", htmlEscape(destination)}, {"MESSAGE", message}}));
}

Response Simulator::isaSignIn(const Request& r) {
    if (r.method != "POST") return Response::reject(405, "ISA sign-in must be a POST");
    if (r.contentTypeBase() != kFormType)
        return Response::reject(
            400, "ISA sign-in post with Content-Type '" + r.header("Content-Type") + "'");
    const FormFields form = parseUrlEncodedForm(r.body);
    const bool v2006 = mOptions.isa == 2006;
    // With no optional list, the post must carry exactly these fields, and each version has its
    // own set. The first problem found sets why, and each later check runs only while why is still
    // empty.
    QByteArray why = v2006
                         ? checkFormFields(form, {"curl", "flags", "forcedownlevel", "formdir",
                                                  "trusted", "username", "password", "SubmitCreds"})
                         : checkFormFields(form, {"destination", "flags", "username", "password",
                                                  "SubmitCreds", "forcedownlevel", "trusted"});
    const QByteArray back = form.value(v2006 ? "curl" : "destination");
    const std::optional<QByteArray> path = zDecode(back);
    if (why.isEmpty() && (!path || !path->startsWith('/')))
        why = "the return address '" + back + "' is not a Z-encoded path";
    // trusted is compared as text, so "00" or " 4" fail.
    if (why.isEmpty() && form.value("trusted") != "0" && form.value("trusted") != "4")
        why = "trusted must be 0 or 4";
    if (why.isEmpty() && v2006) {
        bool ok = false;
        // The parsed number is not kept. formdir only has to read as an integer, and it goes back
        // unchanged into the retry redirect.
        form.value("formdir").toInt(&ok);
        if (!ok) why = "formdir is not a number";
    }
    if (!why.isEmpty()) return Response::reject(400, why);
    Response resp = isaSignInAnswer(r, form, back, *path);
    // Fields are logged after the answer is built, in this fixed order and only when present, so
    // each version logs the fields it has.
    for (const char* name : {"destination", "curl", "formdir", "flags", "trusted"})
        if (form.has(name)) resp.logFields.append({name, form.value(name)});
    return resp;
}

Response Simulator::isaSignInAnswer(const Request& r, const FormFields& form,
                                    const QByteArray& back, const QByteArray& path) {
    const bool v2006 = mOptions.isa == 2006;
    // A wrong password sends the browser back to the form with reason=2 and the return address
    // still Z-encoded, keeping formdir for 2006. The redirect also carries the rejection text.
    if (!checkPassword(form.value("username"), form.value("password"))) {
        Response resp = Response::redirect(
            v2006 ? r.origin() + "/CookieAuth.dll?GetLogon?curl=" + back +
                        "&reason=2&formdir=" + form.value("formdir")
                  : r.origin() + "/CookieAuth.dll?GetLogon?url=" + back + "&reason=2");
        resp.rejection = "wrong user name or password";
        return resp;
    }
    // startSession gets the decoded path on this request's own origin and the host name it arrived
    // with.
    return startSession(r, r.origin() + path, r.hostName());
}

Response Simulator::office365(Request& r) {
    // The mailbox address is built from localhost and the listener's own port, not from the Host
    // header. It is therefore the same whichever name the browser used.
    const QByteArray scheme = r.tls ? "https://" : "http://";
    const QByteArray port = ":" + QByteArray::number(r.localPort);
    const QByteArray mailbox = scheme + kMailboxHost + port + "/owa/";
    // On the login side, "/" and any OWA path redirect to login.srf, which shows the form. The
    // form posts to ppsecure/post.srf, and a good post answers with a page that posts a token to
    // the mailbox's /owa/.
    if (isLoginHost(r)) {
        const QByteArray loginPage =
            r.origin() + "/login.srf?wa=wsignin1.0&wreply=" + percentEncode(mailbox);
        auto showLogin = [&](const QByteArray& error) {
            // Each showing issues a fresh blob and a PPFT token tied to that blob. The post must
            // return both, PPFT as itself and the blob as PPSX, and the check below compares them.
            const QByteArray blob = mState.issueToken("rblob", {});
            const QByteArray ppft = mState.issueToken("ppft", blob);
            return Response::html(page(
                "o365-login.html",
                {{"POST_URL",
                  r.origin() + "/ppsecure/post.srf?wa=wsignin1.0&wreply=" + percentEncode(mailbox)},
                 {"RBLOB", blob},
                 {"PPFT", ppft},
                 {"ERROR", jsEscape(error)}}));
        };
        if (r.path == "/" || r.path.startsWith("/owa")) return Response::redirect(loginPage);
        if (r.path == "/login.srf" && r.method == "GET") return showLogin({});
        if (r.path != "/ppsecure/post.srf") return Response::reject(404, "no such page: " + r.path);
        if (r.method != "POST") return Response::reject(405, "credential post must be a POST");
        if (r.contentTypeBase() != kFormType)
            return Response::reject(
                400, "credential post with Content-Type '" + r.header("Content-Type") + "'");
        const FormFields form = parseUrlEncodedForm(r.body);
        QByteArray why = checkFormFields(
            form, {"login", "passwd", "type", "LoginOptions", "NewUser", "MEST", "PPSX", "PPFT",
                   "idsbho", "PwdPad", "sso", "i1", "i2", "i3", "i4", "i12"});
        // type is checked as the exact text "11".
        if (why.isEmpty() && form.value("type") != "11") why = "type must be 11";
        if (why.isEmpty()) {
            const std::optional<QByteArray> blob = mState.takeToken("ppft", form.value("PPFT"));
            if (!blob)
                why = "PPFT was not issued by the sign-in page or was used already";
            else if (*blob != form.value("PPSX"))
                why = "PPSX does not carry the page's srf_sRBlob";
        }
        if (!why.isEmpty()) return Response::reject(400, why);
        if (!checkPassword(form.value("login"), form.value("passwd"))) {
            // A wrong password answers with a fresh form rather than a redirect. The error text is
            // script-escaped into the page, and the rejection is still recorded.
            Response resp = showLogin("Your account or password is incorrect.");
            resp.rejection = "wrong user name or password";
            return resp;
        }
        return Response::html(
            page("o365-autopost.html",
                 {{"ACTION", mailbox}, {"TOKEN", mState.issueToken("t", mOptions.account.user)}}));
    }

    // The mailbox host.
    if (r.method == "POST" && r.path == "/owa/" && r.query.isEmpty()) {
        if (r.contentTypeBase() != kFormType)
            return Response::reject(
                400, "token post with Content-Type '" + r.header("Content-Type") + "'");
        const FormFields form = parseUrlEncodedForm(r.body);
        QByteArray why = checkFormFields(form, {"wa", "t"});
        if (why.isEmpty() && !mState.takeToken("t", form.value("t")))
            why = "sign-in token unknown or used already";
        if (!why.isEmpty()) return Response::reject(400, why);
        return startSession(r, mailbox, kMailboxHost);
    }
    if (r.path == "/" || r.path == "/owa") return Response::redirect(mailbox);
    if (!r.path.startsWith("/owa/")) return Response::reject(404, "no such page: " + r.path);
    const std::optional<Session> s = signedIn(r);
    if (s) return owa(r, *s);
    if (r.method != "GET") return Response::reject(440, "not signed in");
    return Response::redirect(scheme + "127.0.0.1" + port +
                              "/login.srf?wa=wsignin1.0&wreply=" + percentEncode(mailbox));
}

Response Simulator::waymarkPage(const Request& r) {
    Q_UNUSED(r);
    // The sub-frame address is relative, so it resolves to this same path with the query
    // twwmsubfr=1.
    return Response::html(page("waymark.html", {{"SUBFRAME", "?twwmsubfr=1"}}));
}

}  // namespace owasim
