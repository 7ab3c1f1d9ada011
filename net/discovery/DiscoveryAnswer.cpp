/*
 * Turns the answer to the discovery GET into a CAnswerVerdict. A status other than 200 finishes
 * with the raw headers as the error text. A sign-in form recognised by ClassifyPage becomes a
 * SignIn verdict that carries whatever the sign-in needs. Any other page goes through
 * JudgeOwaPage. The verdict only collects log lines and an optional error text; the calling step
 * writes and shows them. The file also has two small helpers, for the Waymark sub-frame address
 * and for the text number of a failure.
 */
#include "net/discovery/DiscoveryAnswer.h"

#include "net/discovery/IsaFormValues.h"
#include "net/discovery/OwaPageMarkers.h"
#include "net/discovery/OwaPageTests.h"
#include "net/discovery/OwaStartPage.h"
#include "net/signin/SignInUrl.h"

namespace {
// These texts become the verdict's log lines for the matching page kinds and failures.
inline constexpr char kOwa2003Form[] = "OWA 2003 Form Based Authentication.";
inline constexpr char kOwa2007Form[] = "OWA 2007/2010/2014 Form Based Authentication.";
inline constexpr char kIsa2004Form[] = "ISA 2004 Form Based Authentication.";
inline constexpr char kIsa2006Form[] = "ISA 2006 Form Based Authentication.";
inline constexpr char kWaymarkFound[] = "KP Waymark 2007/2010 base page found. OWA base url is ";
inline constexpr char kLanguageSelection[] = "OWA 2007/2010 setup form.";
inline constexpr char kErrorPage[] = "OWA 2007 error page.";
inline constexpr char kNoBaseUrl[] = "Failed to find base url.";
inline constexpr char kOffice365Downgrade[] =
    "Office 365 sign-in page posts to an address without https; credentials not sent.";

// The action stays at its default, Finish, so only the code differs.
CAnswerVerdict Finish(int code) {
    CAnswerVerdict verdict;
    verdict.nCode = code;
    return verdict;
}

// A null log line adds nothing; the Office 365 branch relies on this.
CAnswerVerdict SignIn(OwaPageKind kind, const char* logLine) {
    CAnswerVerdict verdict;
    verdict.action = AnswerAction::SignIn;
    verdict.nSignInKind = kind;
    if (logLine) verdict.logLines << QLatin1String(logLine);
    return verdict;
}

// A page that is no sign-in form: an OWA page settles the front end or ends the build.
CAnswerVerdict JudgeOwaPage(const QString& body, const QString& answeredUrl, bool ie7OrLater,
                            COwaServerKind& kind) {
    CAnswerVerdict verdict;
    // The byte-based page tests take the body as UTF-8 bytes, while TakeOwa2003BaseUrl below takes
    // the text.
    const QByteArray ansi = body.toUtf8();
    // The start-page judgement comes first and fills the verdict itself when it recognises the
    // page.
    if (JudgeOwaStartPage(ansi, answeredUrl, ie7OrLater, kind, verdict)) return verdict;
    if (IsWaymarkPage(ansi)) {
        // The log line takes kind.sMailboxUrl before that field is replaced by the answered
        // address on the next line.
        verdict.logLines << QLatin1String(kWaymarkFound) + kind.sMailboxUrl;
        kind.sMailboxUrl = answeredUrl;
        verdict.nCode = DiscoveryCode::WaymarkPage;
    } else if (IsLanguageSelectionPage(ansi)) {
        verdict.logLines << QLatin1String(kLanguageSelection);
        verdict.nCode = DiscoveryCode::LanguageSelection;
    } else if (IsOwaErrorPage(ansi)) {
        verdict.logLines << QLatin1String(kErrorPage);
        verdict.nCode = DiscoveryCode::OwaErrorPage;
    } else if (TakeOwa2003BaseUrl(body, kind.sMailboxUrl)) {
        verdict.nCode = DiscoveryCode::Done;
    } else {
        verdict.logLines << QLatin1String(kNoBaseUrl);
        verdict.nCode = DiscoveryCode::Failed;
    }
    return verdict;
}

}  // namespace

CAnswerVerdict JudgeRetrieveUrlAnswer(unsigned status, const QString& rawHeaders,
                                      const QString& body, const QString& answeredUrl,
                                      bool ie7OrLater, COwaServerKind& kind) {
    // The flags are reset first, so nothing from an earlier judgement survives into this one,
    // whichever branch returns.
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    kind.bRetryAfterIsa = false;
    kind.bIsE2007or2010 = false;

    if (status != 200) {
        CAnswerVerdict verdict = Finish(DiscoveryCode::Failed);
        // The raw headers are the only text left for the user when the status is not 200.
        verdict.sErrorText = rawHeaders;
        return verdict;
    }

    const OwaPageKind page = ClassifyPage(body);
    switch (page) {
        case OwaPage2003Logon:
            return SignIn(OwaPage2003Logon, kOwa2003Form);
        case OwaPage2007Logon:
        case OwaPage2010Logon:
            return SignIn(page, kOwa2007Form);
        case OwaPageIsa2004Logon: {
            QByteArray destination;
            // An ISA 2004 page without a destination value ends as Failed rather than starting a
            // sign-in without it.
            if (!ReadIsa2004Destination(body, destination)) return Finish(DiscoveryCode::Failed);
            // bRetryAfterIsa is set only on the ISA branches, and only once their values have been
            // read.
            kind.bRetryAfterIsa = true;
            CAnswerVerdict verdict = SignIn(OwaPageIsa2004Logon, kIsa2004Form);
            verdict.sIsaValue = destination;
            return verdict;
        }
        case OwaPageIsa2006Logon: {
            QByteArray curl, formdir;
            if (!ReadIsa2006Values(answeredUrl, body, curl, formdir))
                return Finish(DiscoveryCode::Failed);
            kind.bRetryAfterIsa = true;
            CAnswerVerdict verdict = SignIn(OwaPageIsa2006Logon, kIsa2006Form);
            verdict.sIsaValue = curl;
            verdict.sIsaFormdir = formdir;
            return verdict;
        }
        case OwaPageOffice365Login: {
            // This local name hides the outer page kind within this case.
            Office365LoginPageParser page(body);
            if (!page.IsComplete()) return Finish(DiscoveryCode::Failed);
            // If the sign-in form would post from the answered address to one that drops transport
            // security, the answer finishes as Failed, so no credentials are sent.
            if (!KeepsTransportSecurity(answeredUrl, page.sPostUrl)) {
                CAnswerVerdict verdict = Finish(DiscoveryCode::Failed);
                verdict.logLines << QLatin1String(kOffice365Downgrade);
                return verdict;
            }
            // No log line is added for Office 365; the parsed page travels in the verdict instead.
            CAnswerVerdict verdict = SignIn(OwaPageOffice365Login, nullptr);
            verdict.office365 = page;
            return verdict;
        }
        // OwaPageNone leaves the switch, so the page goes to the start-page and OWA page tests.
        case OwaPageNone:
            break;
    }
    return JudgeOwaPage(body, answeredUrl, ie7OrLater, kind);
}

QString WaymarkSubFrameUrl(const QString& waymarkUrl) {
    QString url = waymarkUrl;
    const qsizetype query = url.lastIndexOf(QChar('?'));
    if (query >= 0) url.truncate(query);
    if (!url.endsWith(QChar('/'))) url += QChar('/');
    return url + QLatin1String(OwaPageMarker::WaymarkSubFrameQuery);
}

// Only codes 21, 22 and 24 map to a text. A LightOnly result becomes BrowserTooOld only for an
// Exchange 2010 front end with bIsE2007or2010 set and the browser flag clear.
int DiscoveryFailureTextId(int code, const COwaServerKind& kind, bool ie7OrLater) {
    switch (code) {
        case DiscoveryCode::OwaErrorPage:
            return DiscoveryText::MailboxErrorPage;
        case DiscoveryCode::LightOnly:
            return kind.bIsE2007or2010 && kind.nExchangeVersion == ExchangeVersion::Exchange2010 &&
                           !ie7OrLater
                       ? DiscoveryText::BrowserTooOld
                       : DiscoveryText::LightNotSupported;
        case DiscoveryCode::BrowserTooOld:
            return DiscoveryText::BrowserTooOld;
        default:
            return 0;
    }
}
