/*
 * Sets up an in-memory web profile that shows the built draft, seeded with the build's cookies,
 * user name and password. The constructor collects the hosts of the build's addresses and
 * host-only cookies into m_hosts, and the domains of domain cookies into m_domains. IsAllowed
 * admits only those, and OpenOutside hands other links to the test opener or the desktop. Sign-in
 * challenges are answered once per host and port from stored credentials, then through
 * UserInterface(). Certificate errors are settled in order by the remembered trust, the revocation
 * setting and finally the user.
 */
#include "composer/BrowserSession.h"

#include <QAuthenticator>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QNetworkCookie>
#include <QSslCertificate>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <mutex>

#include "builder/BuildOwaMail.h"
#include "common/Language.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/UserInterfacePort.h"
#include "composer/BringToFront.h"
#include "net/http/CertificateTrust.h"
#include "net/http/CookieJar.h"
#include "net/http/TypedCredentials.h"

namespace {

constexpr int kTextDontPromptAgain = 260;
constexpr const char* kRevocationQuestion =
    "Revocation information for the security certificate for this site is not available. "
    "Do you want to proceed?";
constexpr const char* kInternetSettingsKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const char* kSoftwarePublishingKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\WinTrust\\Trust Providers\\Software Publishing";
constexpr quint32 kStateNoRevocationCheck = 0x200;

std::mutex g_openerMutex;
CBrowserSession::OutsideOpener g_outsideOpener;

QString HostOf(const QString& address) { return QUrl(address.trimmed()).host().toLower(); }

// Upper-case hex pairs joined by colons, e.g. bytes AB 01 become "AB:01". The 32 bytes of SHA-256
// give 32 pairs and 95 characters.
QString Fingerprint(const QSslCertificate& certificate) {
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i + 1 < digest.size(); i += 2)
        pairs << QString::fromLatin1(digest.mid(i, 2));
    return pairs.join(u':');
}

bool IsRevocationProblem(QWebEngineCertificateError::Type type) {
    return type == QWebEngineCertificateError::CertificateUnableToCheckRevocation ||
           type == QWebEngineCertificateError::CertificateNoRevocationMechanism;
}

// The certificate-revocation alert with its "Don't prompt me again" box. True to go on.
bool AskAboutRevocation(const QString& host, QWidget* window) {
    // The label, box and buttons are parented to the alert, so they are freed when it goes out of
    // scope.
    QDialog alert(window);
    alert.setWindowTitle(QStringLiteral("Security Alert"));
    auto* text = new QLabel(
        QString::fromLatin1(kRevocationQuestion) + QStringLiteral("\n\n") + host, &alert);
    text->setWordWrap(true);
    auto* dontPrompt = new QCheckBox(LoadText(kTextDontPromptAgain), &alert);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, &alert);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &alert, &QDialog::reject);
    auto* layout = new QVBoxLayout(&alert);
    layout->addWidget(text);
    layout->addWidget(dontPrompt);
    layout->addWidget(buttons);
    // The dialog is shown before BringToFront so there is a window to raise; exec then runs the
    // modal loop until Yes or No.
    alert.show();
    BringToFront(&alert);
    const bool proceed = alert.exec() == QDialog::Accepted;
    // Checking is turned off only on Yes with the box ticked; No with the box ticked changes
    // nothing.
    if (proceed && dontPrompt->isChecked()) TurnRevocationCheckingOff();
    return proceed;
}

}  // namespace

// A value that cannot be read counts as on, so the alert is shown rather than skipped.
bool RevocationCheckingOn() {
    quint32 revocation = 1;
    if (!RegReadDword(RegRoot::CurrentUser, QString::fromLatin1(kInternetSettingsKey),
                      QStringLiteral("CertificateRevocation"), revocation))
        return true;
    return revocation != 0;
}

// Both values must be readable before anything is written. CertificateRevocation is written only
// when not already 0. State gets the kStateNoRevocationCheck bit ORed in, keeping its other bits.
// A failed first write stops before the second.
void TurnRevocationCheckingOff() {
    const QString settingsKey = QString::fromLatin1(kInternetSettingsKey);
    const QString publishingKey = QString::fromLatin1(kSoftwarePublishingKey);
    const QString revocationName = QStringLiteral("CertificateRevocation");
    const QString stateName = QStringLiteral("State");
    quint32 revocation = 0;
    quint32 state = 0;
    if (!RegReadDword(RegRoot::CurrentUser, settingsKey, revocationName, revocation) ||
        !RegReadDword(RegRoot::CurrentUser, publishingKey, stateName, state))
        return;
    if (revocation != 0 && !RegWriteDword(RegRoot::CurrentUser, settingsKey, revocationName, 0))
        return;
    if (!(state & kStateNoRevocationCheck))
        RegWriteDword(RegRoot::CurrentUser, publishingKey, stateName,
                      state | kStateNoRevocationCheck);
}

CBrowserSession::CBrowserSession(const CBuildOwaMail& builder, QObject* parent)
    : QObject(parent),
      // A profile without a storage name is off the record: cookies, cache and history
      // stay in memory and go with it.
      m_pProfile(new QWebEngineProfile(this)),
      m_sUserName(builder.sUserName),
      m_sPassword(builder.sPassword) {
    // Together with the unnamed profile, this keeps cache and cookies from ever reaching the disk.
    m_pProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_pProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The local start page opens the draft with window.open, so that OWA's own
    // window.close() after Send is obeyed.
    m_pProfile->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_pProfile->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    // The three build addresses seed m_hosts, so the draft and mailbox pages pass IsAllowed even
    // when no cookie names their host.
    for (const QString& address :
         {builder.sMailboxUrl, builder.sDraftUrl, builder.sNewMailLocation}) {
        const QString host = HostOf(address);
        if (!host.isEmpty()) m_hosts.insert(host);
    }
    // Runs after the address hosts are in, adding the cookie hosts and domains to the same sets.
    CopyCookies();
}

CBrowserSession::~CBrowserSession() = default;

// Every cookie of the build's jar: a sign-in cookie is what lets the page in without a
// second sign-in. The hosts that set them are the sign-in hosts the build talked to.
void CBrowserSession::CopyCookies() {
    QWebEngineCookieStore* store = m_pProfile->cookieStore();
    for (const CHttpCookie& cookie : CopyAllCookies()) {
        const QString domain = cookie.domain.toLower();
        // A cookie with no domain cannot be placed on an origin, so it is dropped.
        if (domain.isEmpty()) continue;
        QNetworkCookie copy(cookie.name.toUtf8(), cookie.value.toUtf8());
        // An empty path becomes "/" so the cookie covers the whole host.
        copy.setPath(cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path);
        copy.setSecure(cookie.secure);
        copy.setHttpOnly(cookie.httpOnly);
        // An expiry of 0 or less leaves a session cookie, which ends with the profile.
        if (cookie.expires > 0)
            copy.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires));
        // A host-only cookie admits exactly its host. A domain cookie gets a leading dot so it
        // reaches subdomains, and its domain admits every subdomain in IsAllowed.
        if (cookie.hostOnly) {
            m_hosts.insert(domain);
        } else {
            copy.setDomain(QLatin1Char('.') + domain);
            m_domains.insert(domain);
        }
        // The origin's scheme follows the secure flag, so a secure cookie is set through an https
        // origin.
        QUrl origin;
        origin.setScheme(cookie.secure ? QStringLiteral("https") : QStringLiteral("http"));
        origin.setHost(domain);
        origin.setPath(copy.path());
        store->setCookie(copy, origin);
    }
}

bool CBrowserSession::IsAllowed(const QUrl& url) const {
    const QString scheme = url.scheme().toLower();
    // These schemes load no page from a network host and always pass. Every other scheme except
    // http and https, such as file or mailto, is refused.
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("blob") || scheme == QLatin1String("javascript"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    const QString host = url.host().toLower();
    if (m_hosts.contains(host)) return true;
    // The dot before the domain matters: for example.com, mail.example.com passes but
    // badexample.com does not.
    for (const QString& domain : m_domains)
        if (host == domain || host.endsWith(QLatin1Char('.') + domain)) return true;
    return false;
}

void CBrowserSession::OpenOutside(const QUrl& url) const {
    // The opener is copied under the lock and called outside it, so an opener may replace itself
    // without deadlocking.
    OutsideOpener opener;
    {
        std::lock_guard lock(g_openerMutex);
        opener = g_outsideOpener;
    }
    // RemoveUserInfo keeps any user name and password in the link out of the log.
    WriteLog(
        QStringLiteral("Opening in the default browser: ") + url.toString(QUrl::RemoveUserInfo),
        "CBrowserSession::OpenOutside");
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
}

void CBrowserSession::SetOutsideOpenerForTesting(OutsideOpener opener) {
    std::lock_guard lock(g_openerMutex);
    g_outsideOpener = std::move(opener);
}

bool CBrowserSession::AnswerAuthentication(const QUrl& url, QAuthenticator* authenticator) {
    const QString host = url.host().toLower();
    const quint16 port = static_cast<quint16>(url.port(
        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
    const QString target = ServerTarget(host, port);
    // The target is marked before the first answer. A second challenge for it means these
    // credentials were refused, and it goes to the prompt below.
    if (!m_answeredHosts.contains(target)) {
        m_answeredHosts.insert(target);
        CTypedCredentials::Entry typed;
        // Credentials already typed for this target take precedence over the build's own.
        if (CTypedCredentials::Instance().Lookup(target, typed)) {
            authenticator->setUser(QString::fromUtf8(typed.userName));
            authenticator->setPassword(QString::fromUtf8(typed.password));
        } else {
            authenticator->setUser(m_sUserName);
            authenticator->setPassword(m_sPassword);
        }
        return true;
    }
    // The build's credentials were refused here: ask as the HTTP client does.
    HttpCredentialsPrompt prompt;
    prompt.host = target;
    prompt.realm = authenticator->realm();
    prompt.userName = authenticator->user();
    // A declined prompt returns false without setting the authenticator.
    if (!UserInterface().AskHttpCredentials(prompt)) return false;
    // Stored under the same target that Lookup uses above.
    CTypedCredentials::Instance().Remember(target, prompt.userName.toUtf8(),
                                           prompt.password.toUtf8());
    authenticator->setUser(prompt.userName);
    authenticator->setPassword(prompt.password);
    return true;
}

void CBrowserSession::DecideCertificate(QWebEngineCertificateError error, QWidget* window) {
    // Deferring lets the request wait while the dialogs below run; every path after it ends with
    // exactly one accept or reject.
    error.defer();
    const QString host = error.url().host().toLower();
    const QList<QSslCertificate> chain = error.certificateChain();
    // An empty chain gives an empty fingerprint, which is never trusted here and is rejected below
    // even if the user accepts.
    const QString fingerprint = chain.isEmpty() ? QString() : Fingerprint(chain.first());
    if (!fingerprint.isEmpty() && CCertificateTrust::Instance().IsTrusted(host, fingerprint)) {
        error.acceptCertificate();
        return;
    }
    // The trust check runs first, so a remembered fingerprint is accepted even for an error that
    // is not overridable. Any other such error is rejected without asking.
    if (!error.isOverridable()) {
        error.rejectCertificate();
        return;
    }
    // A revocation problem is accepted without asking when checking is off; otherwise the alert
    // decides, and it may turn checking off for later runs.
    if (IsRevocationProblem(error.type())) {
        if (!RevocationCheckingOn() || AskAboutRevocation(host, window))
            error.acceptCertificate();
        else
            error.rejectCertificate();
        return;
    }
    CertificatePrompt prompt;
    prompt.host = host;
    prompt.problem = error.description();
    prompt.sha256Fingerprint = fingerprint;
    const CertificateDecision decision = UserInterface().AskCertificate(prompt);
    // A certificate without a fingerprint cannot be trusted by fingerprint, so accepting it is
    // treated like a refusal.
    if (decision == CertificateDecision::Refuse || fingerprint.isEmpty()) {
        error.rejectCertificate();
        return;
    }
    // AcceptAndRemember passes true, asking the trust to be kept; AcceptForThisRun passes false.
    CCertificateTrust::Instance().Trust(host, fingerprint,
                                        decision == CertificateDecision::AcceptAndRemember);
    error.acceptCertificate();
}
