#pragma once

#include <QString>

#include "net/discovery/OwaDiscoveryContext.h"
#include "net/signin/OwaSignIn.h"

// Finds what answers at the mailbox address and signs in to it: asks the address with a
// bodiless GET, answers the server's and the proxy's challenges, retries answers without
// a status, follows the Waymark page into its sub-frame, hands sign-in forms to
// COwaSignIn, and offers to keep a new scheme and host the server answered from.
//
// The mail build runs it on its own state after creating the HTTP session; the settings
// sheet's address check runs it on its own.
class COwaDiscovery {
public:
    explicit COwaDiscovery(COwaDiscoveryContext& context) : m_context(context), m_signIn(context) {}

    // Discovery code 0 (signed in, kind.sMailboxUrl is the OWA base address), 1
    // (cancelled), 3, 20, 21, 22 or 24; `status` receives the HTTP status of the last
    // answer, which tells the mail build whether a restart after an ISA form may help.
    int RetrieveUrl(unsigned& status);

    // Reads and judges the answer to the GET that RetrieveUrl sent; signs in when it is
    // a sign-in form. `finalUrl` receives where the answer came from after redirects.
    int getResponseRetrieveUrl(unsigned& status, QString& finalUrl);

    // The user ticked "Remember me on this computer" in a sign-in prompt of this run.
    bool RememberRequested() const { return m_signIn.RememberRequested(); }

private:
    bool ReportProgress(int code);
    bool CreateHttpSession();
    // Ends discovery on a page that stops the build (20, 21, 22, 24), with its text.
    int EndOnPage(int code);

    COwaDiscoveryContext& m_context;
    COwaSignIn m_signIn;
};
