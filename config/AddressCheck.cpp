/*
 * Checks one mailbox address on its own HTTP client. Run builds a discovery context that shares
 * the client, the server kind, the credentials and the error text with COwaDiscovery, and then
 * lets discovery sign in and find the server kind. A redirection only updates the address shown in
 * the box. When discovery succeeds for a server where bIsE2007or2010 is false,
 * ConfirmExchange2003Mailbox sends a WebDAV PROPFIND and repeats it after each credentials retry
 * until it gets 207 or gives up. NormaliseAddress tidies typed text into the address form that the
 * check and the settings use.
 */
#include "config/AddressCheck.h"

#include "common/Language.h"
#include "net/discovery/DiscoveryCodes.h"
#include "net/discovery/OwaDiscovery.h"
#include "net/discovery/Redirection.h"
#include "net/http/HttpClient.h"
#include "net/http/HttpErrors.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpTexts.h"

namespace {
// HTTP status codes that the PROPFIND loop tells apart.
constexpr quint32 kMultiStatus = 207;
constexpr quint32 kUnauthorized = 401;
constexpr quint32 kProxyAuthenticationRequired = 407;
}  // namespace

QString NormaliseAddress(const QString& text) {
    QString address = text.trimmed();
    if (address.isEmpty()) return address;
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!address.endsWith(QLatin1Char('/')) && !address.contains(QLatin1Char('?')))
        address += QLatin1Char('/');
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address.prepend(QLatin1String("http://"));
    return address;
}

CAddressCheck::CAddressCheck(const QString& address) : m_sAddressForBox(address) {
    m_kind.sMailboxUrl = address;
}

int CAddressCheck::Run() {
    // A fresh client for every check.
    CHttpClient http;
    int resultCode = DiscoveryCode::Failed;
    COwaDiscoveryContext context{http, m_kind, sUserName, sPassword, m_sErrorText, resultCode};
    // A failed session keeps any more precise error text already set and only falls back to the
    // general sending error.
    context.createHttpSession = [&](bool withCredentials) {
        if (CreateOwaHttpSession(http, m_kind.sMailboxUrl, sUserName, sPassword, withCredentials))
            return true;
        if (m_sErrorText.isEmpty()) m_sErrorText = LoadText(kTextErrorSendingRequest);
        return false;
    };
    context.bSavingAllowed = bSavingAllowed;
    context.saveLogon = saveLogon;
    context.bExpireSessionCookies = false;
    // No question: the box shows the answered scheme and host, and Apply saves them.
    context.onRedirection = [this](const QString& configured, const QString& answered) {
        const QString offered = RedirectedMailboxAddress(configured, answered);
        if (!offered.isEmpty()) m_sAddressForBox = offered;
    };

    // The first session carries the credentials for discovery's sign-in.
    if (!context.createHttpSession(true)) return DiscoveryCode::Failed;
    COwaDiscovery discovery(context);
    unsigned status = 0;
    int code = discovery.RetrieveUrl(status);
    // The premium pages count whatever browser would show them later.
    if (code == DiscoveryCode::BrowserTooOld) code = DiscoveryCode::Done;
    if (code != DiscoveryCode::Done) return code;

    const qsizetype query = m_kind.sMailboxUrl.lastIndexOf(QLatin1Char('?'));
    // Everything from the last '?' on is dropped, leaving the base address that Kind() reports.
    if (query >= 0) m_kind.sMailboxUrl.truncate(query);
    if (m_kind.bIsE2007or2010) return DiscoveryCode::Done;

    // The forms sign-in of OWA 2003 proves the front end, not the mailbox behind it.
    if (!context.createHttpSession(false)) return DiscoveryCode::Failed;
    return ConfirmExchange2003Mailbox(http);
}

int CAddressCheck::ConfirmExchange2003Mailbox(CHttpClient& http) {
    // The request is built once; each pass of the loop sends the same request again.
    http.CleanReqInfo();
    http.SetVerb(QStringLiteral("PROPFIND"));
    if (!http.SetURL(m_kind.sMailboxUrl)) return DiscoveryCode::Failed;
    http.AddUserAgentHeader(GetUserAgent());
    http.AddDepthHeader(QStringLiteral("0"));
    http.AddContentTypeHeader(QStringLiteral("text/xml"));
    http.addSegment(QByteArray(kMailboxPropfindBody));
    for (;;) {
        if (http.SendRequest() != kSendOk) {
            m_sErrorText = http.lastErrorText();
            return DiscoveryCode::Failed;
        }
        quint32 status = 0;
        QString headers, body;
        if (!http.GetResponse(status, headers, body, true)) {
            m_sErrorText = http.lastErrorText();
            return DiscoveryCode::Failed;
        }
        if (status == kMultiStatus) return DiscoveryCode::Done;
        // Any answer other than 207, 401 or 407 fails, with the response headers kept as the error
        // text.
        if (status != kUnauthorized && status != kProxyAuthenticationRequired) {
            m_sErrorText = headers;
            return DiscoveryCode::Failed;
        }
        // The typed credentials go with the same request again.
        if (http.IncorrectPassword() != ERROR_INTERNET_FORCE_RETRY) return DiscoveryCode::Cancelled;
    }
}
