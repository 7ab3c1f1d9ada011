/*
 * Builds the form posts that carry credentials: the target URL, an optional Referer and a
 * url-encoded body filled from fixed templates. The OWA 2003 and 2007/2010 builders share one
 * helper that posts to a fixed action path on the host of a given address. The ISA 2004/2006
 * builder puts both target and Referer on the mailbox host and fills them with the values the ISA
 * form carried. Office 365 posts to the target its login page named. Every body goes through
 * FillTemplate, which inserts values in placeholder order, so each value list must match its
 * template's order.
 */
#include "net/signin/SignInForms.h"

#include <initializer_list>

#include "net/signin/FormValueEncoding.h"
#include "net/signin/Office365Parsers.h"
#include "net/signin/SignInUrl.h"

namespace {

// The private and public templates differ only in their flags and trusted values. Each has three
// placeholders: destination, user name and password.
inline constexpr char kOwa2003Action[] = "/exchweb/bin/auth/owaauth.dll";
inline constexpr char kOwa2003Private[] =
    "destination=%s&flags=6&username=%s&password=%s&SubmitCreds=Log+On&forcedownlevel=0&"
    "trusted=4";
inline constexpr char kOwa2003Public[] =
    "destination=%s&flags=2&username=%s&password=%s&SubmitCreds=Log+On&forcedownlevel=0&"
    "trusted=0";

// Unlike the 2003 forms, the 2007/2010 forms carry no SubmitCreds field.
inline constexpr char kOwa2007Action[] = "/owa/auth/owaauth.dll";
inline constexpr char kOwa2007Private[] =
    "destination=%s&flags=4&username=%s&password=%s&forcedownlevel=0&trusted=4";
inline constexpr char kOwa2007Public[] =
    "destination=%s&flags=0&username=%s&password=%s&forcedownlevel=0&trusted=0";

inline constexpr char kIsaAction[] = "/CookieAuth.dll?Logon";
inline constexpr char kIsa2004Referer[] = "/CookieAuth.dll?GetLogon?url=%s&reason=0";
// The ISA 2006 Referer takes formdir before curl, while the body puts curl first and the
// credentials last. The value lists in BuildIsaSignInPost follow each order.
inline constexpr char kIsa2006Referer[] = "/CookieAuth.dll?GetLogon?reason=0&formdir=%s&curl=%s";
inline constexpr char kIsa2004Body[] =
    "destination=%s&flags=2&username=%s&password=%s&SubmitCreds=Log+On&forcedownlevel=0&"
    "trusted=%d";
inline constexpr char kIsa2006Body[] =
    "curl=%s&flags=0&forcedownlevel=0&formdir=%s&trusted=%d&username=%s&password=%s&"
    "SubmitCreds=Log+On";

// There are four placeholders: login, password, then the page's two tokens for PPSX and PPFT. All
// other fields are fixed.
inline constexpr char kOffice365Body[] =
    "login=%s&passwd=%s&type=11&LoginOptions=3&NewUser=1&MEST=&PPSX=%s&PPFT=%s&idsbho=1&"
    "PwdPad=&sso=&i1=&i2=1&i3=&i4=&i12=1";

// Fills each "%s" or "%d" of the template, in order, with the next value. The values are
// inserted as bytes, so a "%" inside a value is never read as a placeholder.
QByteArray FillTemplate(const char* form, std::initializer_list<QByteArray> values) {
    const QByteArray text(form);
    QByteArray out;
    auto value = values.begin();
    // Example: "a=%s&b=%d" with {"x%s", "1"} gives "a=x%s&b=1". With fewer values than
    // placeholders, the remaining placeholders stay as literal text, and extra values are ignored.
    // A "%" followed by any other character, or standing last, is copied as is.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool placeholder =
            text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd');
        if (placeholder && value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

namespace {

// OWA's own forms: posted to `action` on the host of `hostUrl`, carrying the mailbox
// address, the user name and the password in the template's order.
bool BuildOwaFormPost(const QString& hostUrl, const char* action, const char* formTemplate,
                      const QString& mailboxUrl, const CSignInCredentials& credentials,
                      CSignInPost& post) {
    CParsedUrl parts;
    // Only the scheme and server of hostUrl are kept. Its port and path are dropped, and the
    // action path replaces them.
    if (!ParseUrl(hostUrl, parts)) return false;
    post.sUrl = BuildUrl(parts.serviceType, parts.serverName, QLatin1String(action));
    post.sReferer.clear();
    // Values are url-encoded here because FillTemplate inserts raw bytes.
    post.sBody = FillTemplate(
        formTemplate, {UrlEncodeFormValue(mailboxUrl), UrlEncodeFormValue(credentials.sUserName),
                       UrlEncodeFormValue(credentials.sPassword)});
    return true;
}

}  // namespace

bool BuildOwa2003SignInPost(const QString& mailboxUrl, const CSignInCredentials& credentials,
                            bool publicComputer, CSignInPost& post) {
    return BuildOwaFormPost(mailboxUrl, kOwa2003Action,
                            publicComputer ? kOwa2003Public : kOwa2003Private, mailboxUrl,
                            credentials, post);
}

bool BuildOwa2007or2010SignInPost(const QString& answeredUrl, const QString& mailboxUrl,
                                  const CSignInCredentials& credentials, bool publicComputer,
                                  CSignInPost& post) {
    return BuildOwaFormPost(answeredUrl, kOwa2007Action,
                            publicComputer ? kOwa2007Public : kOwa2007Private, mailboxUrl,
                            credentials, post);
}

bool BuildIsaSignInPost(OwaPageKind kind, const QString& mailboxUrl, const QByteArray& value,
                        const QByteArray& formdir, const CSignInCredentials& credentials,
                        bool publicComputer, CSignInPost& post) {
    // Only the two ISA form kinds are accepted; OWA's own forms use the builders above.
    if (kind != OwaPageIsa2004Logon && kind != OwaPageIsa2006Logon) return false;
    CParsedUrl parts;
    if (!ParseUrl(mailboxUrl, parts)) return false;

    // trusted fills the "%d" of the ISA body as text.
    const QByteArray trusted = publicComputer ? "4" : "0";
    const QByteArray userName = UrlEncodeFormValue(credentials.sUserName);
    const QByteArray password = UrlEncodeFormValue(credentials.sPassword);
    QByteArray refererPath;
    // value and formdir are inserted without encoding, as the form carried them; only the
    // credentials are encoded.
    if (kind == OwaPageIsa2004Logon) {
        refererPath = FillTemplate(kIsa2004Referer, {value});
        post.sBody = FillTemplate(kIsa2004Body, {value, userName, password, trusted});
    } else {
        refererPath = FillTemplate(kIsa2006Referer, {formdir, value});
        post.sBody = FillTemplate(kIsa2006Body, {value, formdir, trusted, userName, password});
    }
    post.sUrl = BuildUrl(parts.serviceType, parts.serverName, QLatin1String(kIsaAction));
    post.sReferer = BuildUrl(parts.serviceType, parts.serverName, QString::fromUtf8(refererPath));
    return true;
}

CSignInPost BuildOffice365SignInPost(const Office365LoginPageParser& page,
                                     const CSignInCredentials& credentials) {
    CSignInPost post;
    // The target is taken from the page unchanged, and no Referer is set.
    post.sUrl = page.sPostUrl;
    post.sBody = FillTemplate(
        kOffice365Body,
        {UrlEncodeFormValue(credentials.sUserName), UrlEncodeFormValue(credentials.sPassword),
         UrlEncodeFormValue(page.sRBlob), UrlEncodeFormValue(page.sPPFT)});
    return post;
}
