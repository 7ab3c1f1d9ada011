/*
 * Turns a recognised OWA start page into the discovery outcome. JudgeOwaStartPage finds the
 * version in the order 2007, 2010, build 15 and passes it to SettleOwaStartPage.
 * SettleOwaStartPage writes the version into kind and the code and log lines into verdict.
 */
#include "net/discovery/OwaStartPage.h"

#include "net/discovery/OwaPageTests.h"

namespace {
inline constexpr char kBaseUrlFound[] = "Successful. OWA base url is ";
inline constexpr char kBrowserTooOld[] =
    "IE version is obsolete. OWA 2010 Premium UI requires IE7+.";
inline constexpr char kOwa2010Light[] = "OWA 2010 Light. OWA Light is not supported!";
inline constexpr char kOwa2007Light[] = "OWA 2007 Light. OWA Light is not supported!";
}  // namespace

void SettleOwaStartPage(int exchangeVersion, bool premium, const QString& answeredUrl,
                        bool ie7OrLater, COwaServerKind& kind, CAnswerVerdict& verdict) {
    // The version and flag are set even for Light pages that end the build. Only premium pages
    // move sMailboxUrl to the answered address.
    kind.bIsE2007or2010 = true;
    kind.nExchangeVersion = exchangeVersion;
    verdict.action = AnswerAction::Finish;
    const bool owa2010 = exchangeVersion == ExchangeVersion::Exchange2010;
    if (!premium) {
        verdict.logLines << QLatin1String(owa2010 ? kOwa2010Light : kOwa2007Light);
        verdict.nCode = DiscoveryCode::LightOnly;
        return;
    }
    kind.sMailboxUrl = answeredUrl;
    verdict.logLines << QLatin1String(kBaseUrlFound) + kind.sMailboxUrl;
    // An OWA 2010 premium page on an engine older than IE7 still records the base address but ends
    // as BrowserTooOld.
    if (owa2010 && !ie7OrLater) {
        verdict.logLines << QLatin1String(kBrowserTooOld);
        verdict.nCode = DiscoveryCode::BrowserTooOld;
        return;
    }
    verdict.nCode = DiscoveryCode::Done;
}

bool JudgeOwaStartPage(const QByteArray& ansiBody, const QString& answeredUrl, bool ie7OrLater,
                       COwaServerKind& kind, CAnswerVerdict& verdict) {
    bool premium = false;
    int version = ExchangeVersion::Exchange2003;
    if (IsOwa2007StartPage(ansiBody, premium))
        version = ExchangeVersion::Exchange2007;
    else if (IsOwa2010StartPage(ansiBody, premium))
        version = ExchangeVersion::Exchange2010;
    else if ((premium = IsOwa2013StartPage(ansiBody)))
        version = ExchangeVersion::Exchange2013;
    else
        return false;
    SettleOwaStartPage(version, premium, answeredUrl, ie7OrLater, kind, verdict);
    return true;
}
