/*
 * Turns the answer to a sign-in post into a CAnswerVerdict: finish with a discovery code, try
 * again, or post OWA's own form (SignIn). Each public judge first turns a non-200 status into a
 * failed finish. It then tests the body against the page shapes of its server kind and writes what
 * it learns, such as the mailbox address, into the caller's COwaServerKind. The 2007/2010 and ISA
 * judges share one helper for the OWA 2007/2010 pages. The Office 365 judge repeats those tests
 * with its own log lines and the Waymark sub-frame test. Office365FollowUpUrl decides whether a
 * 302 answer leads to one more request.
 */
#include "net/signin/SignInAnswers.h"

#include "net/discovery/IsaFormValues.h"
#include "net/discovery/OwaPageTests.h"
#include "net/discovery/OwaStartPage.h"
#include "net/http/HttpHelpers.h"
#include "net/http/HttpUrl.h"
#include "net/signin/StoreVersions.h"

namespace {
// Log lines that the verdicts carry. Those ending in "is " get an address appended. The ISA and
// Office 365 sets name the same page kinds, so the log shows which judge saw the page.
inline constexpr char kWaymarkFound[] = "KP Waymark 2007/2010 base page found. OWA base url is ";
inline constexpr char kIsaOwa2003Form[] = "OWA 2003 FBA form.";
inline constexpr char kIsaOwa2007Form[] = "OWA 2007/2010 FBA form.";
inline constexpr char kIsaLanguageSelection[] = "OWA 2007/2010 setup form.";
inline constexpr char kIsaErrorPage[] = "OWA 2007/2010 error page.";
inline constexpr char kIsaBaseUrlFound[] = "Successful. Base url is ";
inline constexpr char kOffice365StartPage[] = "DoFormBasedAuth_Office365 bIsE2010OwaOpeningPage = ";
inline constexpr char kOffice365Waymark[] = "KP Waymark 2010 base page found. OWA base url is ";
inline constexpr char kOffice365LanguageSelection[] =
    "OWA 2010 setup form - mailbox is accessed for the first time!";
inline constexpr char kOffice365ErrorPage[] = "OWA 2010 error page";

// A finishing verdict in which only nCode is set. Every other field keeps CAnswerVerdict's
// defaults, so callers add log lines or error text afterwards.
CAnswerVerdict Finish(int code) {
    CAnswerVerdict verdict;
    verdict.nCode = code;
    return verdict;
}

// Asks the caller for another try because the credentials were not taken, so no code is set.
CAnswerVerdict NextAttempt() {
    CAnswerVerdict verdict;
    verdict.action = AnswerAction::NextAttempt;
    return verdict;
}

// A post answered with anything but 200 ends the sign-in; without a status the caller
// may try again on a new session.
int FailedStatusCode(unsigned status) {
    return status == 0 ? DiscoveryCode::NoStatus : DiscoveryCode::Failed;
}

// The OWA 2007/2010 pages after a post: start page, Waymark page, first-logon language
// selection or error page. False when the page is none of them.
bool JudgeOwa2007or2010Page(const QByteArray& ansi, const QString& answeredUrl, bool ie7OrLater,
                            const char* languageLog, const char* errorLog, COwaServerKind& kind,
                            CAnswerVerdict& verdict) {
    // The start page is tried first, and JudgeOwaStartPage fills kind and verdict itself when it
    // matches. The other three pages each set a code and the action Finish. The language and error
    // pages log only when the caller passes a line, so the plain 2007/2010 judge, which passes
    // nullptr, adds none.
    if (JudgeOwaStartPage(ansi, answeredUrl, ie7OrLater, kind, verdict)) return true;
    if (IsWaymarkPage(ansi)) {
        verdict.logLines << QLatin1String(kWaymarkFound) + kind.sMailboxUrl;
        kind.sMailboxUrl = answeredUrl;
        verdict.nCode = DiscoveryCode::WaymarkPage;
    } else if (IsLanguageSelectionPage(ansi)) {
        if (languageLog) verdict.logLines << QLatin1String(languageLog);
        verdict.nCode = DiscoveryCode::LanguageSelection;
    } else if (IsOwaErrorPage(ansi)) {
        if (errorLog) verdict.logLines << QLatin1String(errorLog);
        verdict.nCode = DiscoveryCode::OwaErrorPage;
    } else {
        return false;
    }
    verdict.action = AnswerAction::Finish;
    return true;
}

}  // namespace

CAnswerVerdict JudgeOwa2003SignInAnswer(unsigned status, const QString& rawHeaders,
                                        const QString& body, COwaServerKind& kind) {
    // With status 200 the body is either the mailbox page, whose base address goes into
    // sMailboxUrl and ends with Done, or the sign-in form again, meaning the credentials were not
    // taken.
    if (status == 200)
        return TakeOwa2003BaseUrl(body, kind.sMailboxUrl) ? Finish(DiscoveryCode::Done)
                                                          : NextAttempt();
    CAnswerVerdict verdict = Finish(FailedStatusCode(status));
    // Raw headers become the error text only when a status came back; status 0 gives NoStatus and
    // no text.
    if (status != 0) verdict.sErrorText = rawHeaders;
    return verdict;
}

CAnswerVerdict JudgeOwa2007or2010SignInAnswer(unsigned status, const QString& rawHeaders,
                                              const QString& body, const QString& answeredUrl,
                                              bool ie7OrLater, COwaServerKind& kind) {
    // Kind is reset to Exchange 2003 before any test, so a failed status or a legacy mailbox
    // leaves it at these values.
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    if (status != 200) return Finish(FailedStatusCode(status));

    const CStoreVersions versions = GetStoreVersions(rawHeaders);
    // Example: the headers "MS-WebStorage: 6.5.7638.1" and then "MS-WebStorage: 08.01.0240.003"
    // give (Exchange2003, Exchange2007), so the body is read as the OWA 2003 mailbox page. A lone
    // 6.5 header gives (2, 2), and an X-OWA-Version header gives (3, 3) or (4, 4); none of these
    // counts as legacy.
    const bool legacyMailbox = (versions.nFirst == StoreVersion::Exchange2000 ||
                                versions.nFirst == StoreVersion::Exchange2003) &&
                               versions.nSecond >= StoreVersion::Exchange2007;
    if (legacyMailbox)
        return TakeOwa2003BaseUrl(body, kind.sMailboxUrl) ? Finish(DiscoveryCode::Done)
                                                          : NextAttempt();

    CAnswerVerdict verdict;
    // No log lines are passed, so this judge logs nothing for the language and error pages.
    if (JudgeOwa2007or2010Page(body.toUtf8(), answeredUrl, ie7OrLater, nullptr, nullptr, kind,
                               verdict))
        return verdict;
    return NextAttempt();
}

CAnswerVerdict JudgeIsaSignInAnswer(unsigned status, const QString& body,
                                    const QString& answeredUrl, bool ie7OrLater, QByteArray& value,
                                    QByteArray& formdir, COwaServerKind& kind) {
    kind.bIsE2007or2010 = false;
    kind.nExchangeVersion = ExchangeVersion::Exchange2003;
    if (status != 200) return Finish(FailedStatusCode(status));

    CAnswerVerdict verdict;
    const OwaPageKind page = ClassifyPage(body);
    switch (page) {
        case OwaPage2003Logon:
        case OwaPage2007Logon:
        case OwaPage2010Logon:
            // This is OWA's own logon page behind ISA. The verdict hands the page kind to the
            // caller, which posts OWA's form next. The 2007 and 2010 forms share one log line.
            verdict.action = AnswerAction::SignIn;
            verdict.nSignInKind = page;
            verdict.logLines << QLatin1String(page == OwaPage2003Logon ? kIsaOwa2003Form
                                                                       : kIsaOwa2007Form);
            return verdict;
        case OwaPageIsa2004Logon: {
            // ISA may hand out a new destination with the form it shows again.
            QByteArray destination;
            if (ReadIsa2004Destination(body, destination) &&
                QString::fromUtf8(destination)
                        .compare(QString::fromUtf8(value), Qt::CaseInsensitive) != 0)
                value = destination;
            return NextAttempt();
        }
        // curl and formdir are compared and replaced independently. If the form cannot be read,
        // both keep their old values for the next attempt.
        case OwaPageIsa2006Logon: {
            QByteArray curl, newFormdir;
            if (ReadIsa2006Values(answeredUrl, body, curl, newFormdir)) {
                if (QString::fromUtf8(curl).compare(QString::fromUtf8(value),
                                                    Qt::CaseInsensitive) != 0)
                    value = curl;
                if (QString::fromUtf8(newFormdir)
                        .compare(QString::fromUtf8(formdir), Qt::CaseInsensitive) != 0)
                    formdir = newFormdir;
            }
            return NextAttempt();
        }
        default:
            break;
    }

    // The page is not an ISA or OWA logon form. The OWA 2007/2010 pages are tried with ISA's log
    // lines, then the 2003 mailbox page, whose base address is logged on success.
    if (JudgeOwa2007or2010Page(body.toUtf8(), answeredUrl, ie7OrLater, kIsaLanguageSelection,
                               kIsaErrorPage, kind, verdict))
        return verdict;
    if (TakeOwa2003BaseUrl(body, kind.sMailboxUrl)) {
        verdict = Finish(DiscoveryCode::Done);
        verdict.logLines << QLatin1String(kIsaBaseUrlFound) + kind.sMailboxUrl;
        return verdict;
    }
    return NextAttempt();
}

CAnswerVerdict JudgeOffice365SignInAnswer(unsigned status, const QString& rawHeaders,
                                          const QString& body, const QString& answeredUrl,
                                          bool ie7OrLater, COwaServerKind& kind) {
    // The lambda lets every branch, the failed status included, reach one place where the raw
    // headers become the error text.
    CAnswerVerdict verdict = [&] {
        if (status != 200) return Finish(FailedStatusCode(status));
        CAnswerVerdict judged;
        const QByteArray ansi = body.toUtf8();
        bool premium = false;
        const bool startPage = IsOwa2010StartPage(ansi, premium);
        // The start-page test result is logged as TRUE or FALSE before branching, so every 200
        // answer leaves at least this line.
        judged.logLines << QLatin1String(kOffice365StartPage) +
                               QLatin1String(startPage ? "TRUE" : "FALSE");
        if (startPage) {
            SettleOwaStartPage(ExchangeVersion::Exchange2010, premium, answeredUrl, ie7OrLater,
                               kind, judged);
        } else if (IsWaymarkSubFramePage(ansi)) {
            judged.logLines << QLatin1String(kOffice365Waymark) + kind.sMailboxUrl;
            kind.sMailboxUrl = answeredUrl;
            judged.nCode = DiscoveryCode::WaymarkPage;
        } else if (IsLanguageSelectionPage(ansi)) {
            judged.logLines << QLatin1String(kOffice365LanguageSelection);
            judged.nCode = DiscoveryCode::LanguageSelection;
        } else if (IsOwaErrorPage(ansi)) {
            judged.logLines << QLatin1String(kOffice365ErrorPage);
            judged.nCode = DiscoveryCode::OwaErrorPage;
        } else {
            // Only the unrecognised page sets an action here; the Waymark, language and error
            // branches set only a code.
            judged.action = AnswerAction::NextAttempt;
        }
        return judged;
    }();
    verdict.sErrorText = rawHeaders;
    return verdict;
}

bool Office365FollowUpUrl(unsigned status, const QString& rawHeaders, QString& location) {
    // Cleared first, so a false result always leaves location empty.
    location.clear();
    QString value;
    CParsedUrl parts;
    // All three conditions are needed: a 302, a Location header, and a value that ParseUrl
    // accepts. The stored value is the header's text, not a rebuilt address.
    if (status != 302 || !GetHeaderValue(rawHeaders, QStringLiteral("Location"), value) ||
        !ParseUrl(value, parts))
        return false;
    location = value;
    return true;
}
