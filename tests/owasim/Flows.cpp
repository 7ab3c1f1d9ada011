/*
 * Replays each front end's sign-in as the client sends it and builds OWA Save params. Each walk
 * starts with a GET of the mailbox URL, scrapes any hidden form values with between(), then posts
 * the credentials, and returns only the last answer. Tests read cookies such as UserContext from
 * the same TestBrowser afterwards. This means later requests ride on the session these walks set
 * up.
 */
#include "Flows.h"

namespace kptest {

namespace {

// Every sign-in post in this file uses this content type; Save and attach posts in the tests pass
// their own.
constexpr char kFormType[] = "application/x-www-form-urlencoded";

}  // namespace

// Sends flags=6 and trusted=4 and a trailing CRLF, as the 2003 client writes them. The user and
// password are URL-encoded because kPassword holds a space, '+' and '&'.
Answer signInOwa2003(TestBrowser& b, const OwaSimProcess& sim, const QByteArray& password) {
    // Fetches the sign-in page first, as the client does; its answer is not used.
    b.get(sim.mailboxUrl());
    const QByteArray body = "destination=" + urlEncode(sim.mailboxUrl().toUtf8()) +
                            "&flags=6&username=" + urlEncode(kUser) +
                            "&password=" + urlEncode(password) +
                            "&SubmitCreds=Log+On&forcedownlevel=0&trusted=4\r\n";
    return b.post(sim.origin() + "/exchweb/bin/auth/owaauth.dll", body, kFormType, true);
}

Answer signInOwa(TestBrowser& b, const OwaSimProcess& sim, const QByteArray& password,
                 const QString& entry) {
    // An empty entry means the mailbox URL itself. signInWaymark passes the sub-frame URL instead,
    // so that URL also becomes the posted destination.
    const QString destination = entry.isEmpty() ? sim.mailboxUrl() : entry;
    b.get(destination);
    return b.post(sim.origin() + "/owa/auth/owaauth.dll",
                  owaSignInBody(destination, true, password), kFormType, true);
}

// A private computer puts "4" in both flags and trusted, a public one "0" in both. For example,
// owaSignInBody(url, false) ends "&forcedownlevel=0&trusted=0\r\n", which the request-log test
// checks.
QByteArray owaSignInBody(const QString& destination, bool privateComputer,
                         const QByteArray& password) {
    const QByteArray mode = privateComputer ? "4" : "0";
    return "destination=" + urlEncode(destination.toUtf8()) + "&flags=" + mode +
           "&username=" + urlEncode(kUser) + "&password=" + urlEncode(password) +
           "&forcedownlevel=0&trusted=" + mode + "\r\n";
}

// Version 2006 scrapes the curl and formdir hidden fields and sends flags=0; any other version
// scrapes destination and sends flags=2. Scraped values go in as they appear in the form, without
// urlEncode, while the user and password are encoded. A missing field comes back from between()
// empty and is posted empty.
Answer signInIsa(TestBrowser& b, const OwaSimProcess& sim, int version,
                 const QByteArray& password) {
    const Answer form = b.get(sim.mailboxUrl());
    QByteArray body;
    if (version == 2006) {
        const QByteArray curl = between(form.body, "id=\"curl\" name=\"curl\" value=\"", "\"");
        const QByteArray formdir =
            between(form.body, "id=\"formdir\" name=\"formdir\" value=\"", "\"");
        body = "curl=" + curl + "&flags=0&forcedownlevel=0&formdir=" + formdir +
               "&trusted=0&username=" + urlEncode(kUser) + "&password=" + urlEncode(password) +
               "&SubmitCreds=Log+On";
    } else {
        const QByteArray destination = between(form.body, "name=\"destination\" value=\"", "\"");
        body = "destination=" + destination + "&flags=2&username=" + urlEncode(kUser) +
               "&password=" + urlEncode(password) +
               "&SubmitCreds=Log+On&forcedownlevel=0&trusted=0";
    }
    return b.post(sim.origin() + "/CookieAuth.dll?Logon", body, kFormType, true);
}

// First the login page's script yields the post URL, the RBlob and the PPFT, and the credentials
// are posted with them. If that answer holds a form action, its wa and t hidden values are posted
// to it. Otherwise the first answer is returned as it is.
Answer signInOffice365(TestBrowser& b, const OwaSimProcess& sim, const QByteArray& password) {
    const Answer login = b.get(sim.mailboxUrl());
    const QByteArray postUrl = between(login.body, "var srf_uPost='", "';");
    const QByteArray blob = between(login.body, "var srf_sRBlob='", "';");
    const QByteArray ppft = between(login.body, "id=\"i0327\" value=\"", "\"");
    const QByteArray body = "login=" + urlEncode(kUser) + "&passwd=" + urlEncode(password) +
                            "&type=11&LoginOptions=3&NewUser=1&MEST=&PPSX=" + urlEncode(blob) +
                            "&PPFT=" + urlEncode(ppft) +
                            "&idsbho=1&PwdPad=&sso=&i1=&i2=1&i3=&i4=&i12=1\r\n";
    const Answer autoPost = b.post(QString::fromUtf8(postUrl), body, kFormType, false);
    const QByteArray action = between(autoPost.body, "action=\"", "\"");
    // No form action means the post was refused and the login page came back. Returning it lets
    // the test find its "var srf_sRBlob='" marker.
    if (action.isEmpty()) return autoPost;
    const QByteArray second = "wa=" + between(autoPost.body, "id=\"wa\" value=\"", "\"") +
                              "&t=" + between(autoPost.body, "id=\"t\" value=\"", "\"") + "&";
    return b.post(QString::fromUtf8(action), second, kFormType, true);
}

// Signs in through the sub-frame URL, so ?twwmsubfr=1 is both the page fetched first and the
// posted destination.
Answer signInWaymark(TestBrowser& b, const OwaSimProcess& sim, const QByteArray& password) {
    return signInOwa(b, sim, password, sim.mailboxUrl() + "?twwmsubfr=1");
}

// A null canary omits the element, while an empty but non-null one adds an empty canary element.
// Subject, recipient and body go in unescaped, so callers pass markup already entity-escaped, as
// the default body is. Cc and Bcc each carry one recipient with an empty PND.
QByteArray saveParams(const QByteArray& subject, const QByteArray& to, const QByteArray& canary,
                      const QByteArray& body) {
    QByteArray p = "<params><Subj>" + subject +
                   "</Subj><Imp>1</Imp><Sensitivity>0</Sensitivity><Body>" + body +
                   "</Body><Text>0</Text><DeliveryRcpt>0</DeliveryRcpt><ReadRcpt>0</ReadRcpt>";
    if (!canary.isNull()) p += "<canary>" + canary + "</canary>";
    return p + "<To><item><Rcp PND=\"" + to +
           "\"></Rcp></item></To><Cc><item><Rcp PND=\"\"></Rcp></item></Cc>"
           "<Bcc><item><Rcp PND=\"\"></Rcp></item></Bcc></params>\r\n";
}

}  // namespace kptest
