/*
 * Runs OWA discovery and sign-in on a copy of the build's server kind, then writes the results
 * back. The build's address, Exchange version, 2007/2010 flag and ISA retry flag go into a
 * COwaServerKind; credentials, error text and result code are passed to the context as the build's
 * own fields. Progress and session creation are routed back through the build.
 */
#include "composer/MailDiscovery.h"

#include "builder/BuildOwaMail.h"
#include "net/discovery/OwaDiscovery.h"

int RetrieveUrlForBuild(CBuildOwaMail& build, CHttpClient& http, quint32& status,
                        bool bSavingAllowed) {
    COwaServerKind kind;
    kind.sMailboxUrl = build.sMailboxUrl;
    kind.nExchangeVersion = build.nExchangeVersion;
    kind.bIsE2007or2010 = build.bIsE2007or2010;
    kind.bRetryAfterIsa = build.bRetryAfterIsa != 0;

    COwaDiscoveryContext context{
        http, kind, build.sUserName, build.sPassword, build.sErrorText, build.nResultCode};
    context.reportProgress = [&build](int code) { return build.ReportProgress(code, 0); };
    // Copies the address discovery has reached back into the build before the build makes its
    // session, so each session is opened at the current address.
    context.createHttpSession = [&build, &http, &kind](bool withCredentials) {
        build.sMailboxUrl = kind.sMailboxUrl;
        return build.CreateHttpSession(http, withCredentials) != 0;
    };
    context.bSavingAllowed = bSavingAllowed;

    COwaDiscovery discovery(context);
    unsigned lastStatus = 0;
    const int result = discovery.RetrieveUrl(lastStatus);
    status = lastStatus;

    // The build keeps the ISA retry flag as an integer, so it is mapped to 0 or 1.
    build.sMailboxUrl = kind.sMailboxUrl;
    build.nExchangeVersion = kind.nExchangeVersion;
    build.bIsE2007or2010 = kind.bIsE2007or2010;
    build.bRetryAfterIsa = kind.bRetryAfterIsa ? 1 : 0;
    return result;
}
