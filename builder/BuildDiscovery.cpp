// The build's discovery: the network layer's COwaDiscovery run on the builder's state.
#include "builder/BuildOwaMail.h"
#include "net/discovery/OwaDiscovery.h"

int CBuildOwaMail::RetrieveUrlThroughDiscovery(CHttpClient& http, quint32& status) {
    COwaServerKind kind;
    kind.sMailboxUrl = sMailboxUrl;
    kind.nExchangeVersion = nExchangeVersion;
    kind.bIsE2007or2010 = bIsE2007or2010;
    kind.bRetryAfterIsa = bRetryAfterIsa;
    COwaDiscoveryContext context{http, kind, sUserName, sPassword, sErrorText, nResultCode};
    context.reportProgress = [this](int code) { return ReportProgress(code, 0); };
    // Copies discovery's current URL into sMailboxUrl first, because CreateHttpSession builds the
    // session from sMailboxUrl, not from kind.
    context.createHttpSession = [this, &kind, &http](bool withCredentials) {
        sMailboxUrl = kind.sMailboxUrl;
        return CreateHttpSession(http, withCredentials) != 0;
    };
    context.bSavingAllowed = bSavingAllowed;
    context.saveLogon = saveLogon;

    COwaDiscovery discovery(context);
    unsigned lastStatus = 0;
    const int code = discovery.RetrieveUrl(lastStatus);
    status = lastStatus;
    // Discovery may have changed any of these while running, so its final findings are written
    // back to the builder.
    sMailboxUrl = kind.sMailboxUrl;
    nExchangeVersion = kind.nExchangeVersion;
    bIsE2007or2010 = kind.bIsE2007or2010;
    bRetryAfterIsa = kind.bRetryAfterIsa;
    // Only ever sets the flag; a discovery that did not ask leaves an earlier request in place.
    if (discovery.RememberRequested()) bRememberRequested = true;
    return code;
}
