// OWA's own forms-based sign-in (OWA 2003 and OWA 2007/2010) and Basic authentication.
#include "Pages.h"
#include "Simulator.h"

namespace owasim {

namespace {

constexpr char kFormType[] = "application/x-www-form-urlencoded";
// Shown on either logon page only when its query carries reason=2, which both sign-in answers add
// after a wrong password.
constexpr char kLogonFailed[] =
    "The user name or password you entered is not valid. Try entering it again.";

// The destination a sign-in form posts must be an address of this server (any of its
// loopback names: after a redirect to another host name the client still names the
// address it was configured with): OWA refuses to send a signed-in browser elsewhere.
QByteArray destinationProblem(const Request& r, const QByteArray& destination) {
    // Strips the scheme so the authority starts the string; any other scheme, including a relative
    // path, is refused before the host is examined.
    QByteArray rest;
    if (destination.startsWith("http://"))
        rest = destination.mid(7);
    else if (destination.startsWith("https://"))
        rest = destination.mid(8);
    else
        return "destination is not an absolute http(s) address: " + destination.left(80);
    const QByteArray authority = rest.left(rest.indexOf('/')).toLower();
    const int colon = authority.lastIndexOf(':');
    const QByteArray host = colon > 0 ? authority.left(colon) : authority;
    // Without an explicit port the scheme's default applies (443 or 80); a port that is not a
    // number becomes 0 and fails the comparison below.
    const int port =
        colon > 0 ? authority.mid(colon + 1).toInt() : (destination.startsWith("https") ? 443 : 80);
    if (host != "127.0.0.1" && host != "localhost" && host != "[::1]")
        return "destination names another server: " + destination.left(80);
    // The port must be the one this request arrived on, so a destination naming another listener
    // on the same machine is refused.
    if (port != r.localPort) return "destination names another port: " + destination.left(80);
    return {};
}

// Checks run in order and the first failure becomes the reason for a 400: method, content type,
// the field set via checkFormFields, then the trusted, flags and forcedownlevel values; an empty
// result means the form is acceptable.
QByteArray signInFormProblem(const Request& r, const FormFields& form,
                             const QList<QByteArray>& required, const QList<QByteArray>& optional) {
    if (r.method != "POST") return "sign-in must be a POST";
    if (r.contentTypeBase() != kFormType)
        return "sign-in post with Content-Type '" + r.header("Content-Type") + "'";
    QByteArray why = checkFormFields(form, required, optional);
    if (!why.isEmpty()) return why;
    const QByteArray trusted = form.value("trusted");
    // Only 0 and 4 are accepted for trusted; flags need only parse as an integer, and
    // forcedownlevel is checked only when it is present.
    if (trusted != "0" && trusted != "4") return "trusted must be 0 or 4, not '" + trusted + "'";
    bool ok = false;
    form.value("flags").toInt(&ok);
    if (!ok) return "flags is not a number: '" + form.value("flags") + "'";
    if (form.has("forcedownlevel") && form.value("forcedownlevel") != "0" &&
        form.value("forcedownlevel") != "1")
        return "forcedownlevel must be 0 or 1";
    return {};
}

// The values that tell a public from a private sign-in, for the request log.
HeaderList signInFields(const FormFields& form) {
    HeaderList out;
    // Fields absent from the form are left out rather than logged empty, so the log shows which of
    // them the client sent.
    for (const char* name :
         {"destination", "flags", "trusted", "forcedownlevel", "curl", "formdir"})
        if (form.has(name)) out.append({name, form.value(name)});
    return out;
}

}  // namespace

// An explicit url query wins; otherwise the form posts back to the mailbox root. The destination
// is HTML-escaped because page() inserts values raw.
Response Simulator::owa2003LogonPage(const Request& r) {
    QByteArray destination = r.queryValue("url");
    if (destination.isEmpty()) destination = r.origin() + mailboxPath();
    return Response::html(page("owa2003-logon.html",
                               {{"DESTINATION", htmlEscape(destination)},
                                {"MESSAGE", r.queryValue("reason") == "2" ? kLogonFailed : ""}}));
}

// OWA 2003 requires SubmitCreds and allows no extra fields; the destination is checked only once
// the form itself passes, and the log fields are attached whether the password was right or not.
Response Simulator::owa2003SignIn(const Request& r) {
    const FormFields form = parseUrlEncodedForm(r.body);
    QByteArray why = signInFormProblem(r, form,
                                       {"destination", "flags", "username", "password",
                                        "SubmitCreds", "forcedownlevel", "trusted"},
                                       {});
    if (why.isEmpty()) why = destinationProblem(r, form.value("destination"));
    if (!why.isEmpty()) return Response::reject(400, why);
    Response resp = owa2003SignInAnswer(r, form);
    resp.logFields = signInFields(form);
    return resp;
}

// A wrong password sends the browser back to the logon page with its destination percent-encoded
// and reason=2, so the page shows the failure text; the rejection is recorded even though the
// status is a redirect. Success opens a session bound to the request's host name and redirects to
// the posted destination.
Response Simulator::owa2003SignInAnswer(const Request& r, const FormFields& form) {
    if (!checkPassword(form.value("username"), form.value("password"))) {
        Response resp = Response::redirect(r.origin() + "/exchweb/bin/auth/owalogon.asp?url=" +
                                           percentEncode(form.value("destination")) + "&reason=2");
        resp.rejection = "wrong user name or password";
        return resp;
    }
    return startSession(r, form.value("destination"), r.hostName());
}

// Same as the OWA 2003 page, but the default destination is /owa/ and the build number comes from
// the options.
Response Simulator::owaLogonPage(const Request& r) {
    QByteArray destination = r.queryValue("url");
    if (destination.isEmpty()) destination = r.origin() + "/owa/";
    return Response::html(
        page("owa-logon.html", {{"BUILD", mOptions.owaBuild()},
                                {"COPYRIGHT", "Copyright (c) 2006 Microsoft Corporation."},
                                {"DESTINATION", htmlEscape(destination)},
                                {"MESSAGE", r.queryValue("reason") == "2" ? kLogonFailed : ""}}));
}

// Unlike OWA 2003, SubmitCreds and isUtf8 are optional here.
Response Simulator::owaSignIn(const Request& r) {
    const FormFields form = parseUrlEncodedForm(r.body);
    QByteArray why = signInFormProblem(
        r, form, {"destination", "flags", "username", "password", "forcedownlevel", "trusted"},
        {"isUtf8", "SubmitCreds"});
    if (why.isEmpty()) why = destinationProblem(r, form.value("destination"));
    if (!why.isEmpty()) return Response::reject(400, why);
    Response resp = owaSignInAnswer(r, form);
    resp.logFields = signInFields(form);
    return resp;
}

// Mirrors owa2003SignInAnswer, sending failures back to the OWA 2007/2010 logon path instead.
Response Simulator::owaSignInAnswer(const Request& r, const FormFields& form) {
    if (!checkPassword(form.value("username"), form.value("password"))) {
        Response resp = Response::redirect(r.origin() + "/owa/auth/logon.aspx?url=" +
                                           percentEncode(form.value("destination")) + "&reason=2");
        resp.rejection = "wrong user name or password";
        return resp;
    }
    return startSession(r, form.value("destination"), r.hostName());
}

// A 401 whose Basic realm is the host name the client used, with why passed on as the rejection
// reason.
Response Simulator::basicChallenge(const Request& r, const QByteArray& why) {
    Response resp = Response::reject(401, why);
    resp.setHeader("WWW-Authenticate", "Basic realm=\"" + r.hostName() + "\"");
    return resp;
}

Response Simulator::notSignedIn(const Request& r) {
    // Either front end's session cookie, when present, marks the request as carrying a stale or
    // unknown session rather than none.
    const bool hadCookie = !r.cookie("sessionid").isEmpty() || !r.cookie("ISASession").isEmpty();
    const QByteArray why = hadCookie ? "unknown or expired session cookie" : "not signed in";
    // Without ISA the Basic front end has no form to redirect to, so it challenges again; an
    // Authorization header that was sent means its credentials failed.
    if (mOptions.frontEnd == FrontEnd::Owa2003Basic && !mOptions.isa)
        return basicChallenge(r, r.hasHeader("Authorization") ? "wrong Basic credentials" : why);
    if (r.method != "GET") {
        // Scripted requests get OWA's time-out status rather than the sign-in page.
        Response resp = Response::reject(440, why);
        return resp;
    }
    // The full original address is percent-encoded into url so the logon page posts it back as the
    // destination and the user lands where they started; reason=0 shows no failure text.
    const QByteArray url = percentEncode(r.origin() + r.target);
    Response resp =
        mOptions.isOwa2003()
            ? Response::redirect(r.origin() + "/exchweb/bin/auth/owalogon.asp?url=" + url +
                                 "&reason=0")
            : Response::redirect(r.origin() + "/owa/auth/logon.aspx?url=" + url + "&reason=0");
    // A browser with a stale cookie is simply shown the sign-in form again: not a refusal.
    return resp;
}

}  // namespace owasim
