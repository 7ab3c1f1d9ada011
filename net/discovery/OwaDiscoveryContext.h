#pragma once

#include <QString>
#include <functional>

#include "net/discovery/OwaServerKind.h"
#include "net/signin/FormCredentialsAttempt.h"

class CHttpClient;

// Progress steps that discovery reports while it asks the mailbox address.
namespace DiscoveryProgress {
constexpr int BeforeSend = 20;
constexpr int AfterSend = 21;
constexpr int FrontEndKnown = 22;
}  // namespace DiscoveryProgress

// The state that discovery and sign-in work on. The mail build and the settings sheet's
// address check each own one set of these and lend it for one run.
struct COwaDiscoveryContext {
    CHttpClient& oHttp;
    COwaServerKind& kind;
    QString& sUserName;  // the credentials held; a sign-in prompt replaces them
    QString& sPassword;
    QString& sErrorText;  // what the user is shown when discovery fails
    int& nResultCode;     // set to 1, 20, 21, 22 or 24 when discovery ends that way

    // Reports a progress step; false when the user has cancelled (the owner records the
    // cancel). Without one nothing is reported and nothing cancels.
    std::function<bool(int code)> reportProgress{};
    // A new HTTP session at sMailboxUrl, with the credentials held or with none. Without
    // one CreateOwaHttpSession runs.
    std::function<bool(bool withCredentials)> createHttpSession{};
    // Whether policy lets the sign-in prompt offer "Remember me on this computer".
    bool bSavingAllowed = true;
    // Stores a logon the user asked to be remembered; without one a ticked box is only
    // reported (COwaSignIn::RememberRequested).
    SaveLogonFunction saveLogon{};
    // What to do when OWA answered from another scheme or host than the configured
    // address names (`answered` is the base address found). Without one the user is
    // asked whether to keep the new address (CheckRedirection).
    std::function<void(const QString& configured, const QString& answered)> onRedirection{};
    // The mail build starts without the OWA session cookies of an earlier run; the
    // settings sheet's address check leaves the jar as it is.
    bool bExpireSessionCookies = true;
};

// A new session of `http` connected to `mailboxUrl`, with the user name and password
// when `withCredentials` is set and with none otherwise; takes the settings file's
// connection time-out when it names one. False when no connection could be prepared.
bool CreateOwaHttpSession(CHttpClient& http, const QString& mailboxUrl, const QString& userName,
                          const QString& password, bool withCredentials);
