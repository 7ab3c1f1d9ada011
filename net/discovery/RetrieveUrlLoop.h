#pragma once

#include <QString>

#include "net/discovery/DiscoveryCodes.h"

// What discovery does after each answer to its GET of the mailbox address.
enum class RetrieveUrlNext {
    Return,           // return nCode at once (1, 20, 21, 22, 24)
    RecreateSession,  // a new HTTP session with the credentials held, then ask again
    Prompt,           // the password prompt: a retry answer asks again, any other returns 1
    AskAgain,         // ask sNextUrl (the Waymark page's sub-frame)
    Finish,           // leave the loop and return nCode (0 signed in, 3 failed)
};

struct CRetrieveUrlDecision {
    RetrieveUrlNext next = RetrieveUrlNext::Finish;
    int nCode = DiscoveryCode::Failed;
    bool bTakeAnsweredUrl = false;   // sMailboxUrl becomes the answer's final address first
    QString sNextUrl;                // AskAgain
    bool bCheckRedirection = false;  // Finish: offer the scheme and host that answered
    bool bCopyErrorText = false;     // sErrorText becomes the HTTP client's lastErrorText
    QString sLogLine;                // written before acting, when not empty
};

// The state of one discovery run across its answers. The first 401 only re-creates the
// session, so that the credentials already held are offered; later ones prompt. A 407
// prompts and makes the next 401 re-create the session again. Answers without a status
// (or 500) are asked twice more on a new session. The Waymark sub-frame is asked once.
class CRetrieveUrlLoop {
public:
    // `code` is what judging the answer (and any sign-in) returned, `status` the last HTTP
    // status, `mailboxUrl` the address as it stands after that.
    CRetrieveUrlDecision Next(int code, unsigned status, const QString& mailboxUrl);

private:
    CRetrieveUrlDecision RetryOrFinish(int code);

    bool m_bFirstChallenge = true;
    bool m_bProxyPrompted = false;
    bool m_bFrameTried = false;
    int m_nRetriesLeft = 2;
};
