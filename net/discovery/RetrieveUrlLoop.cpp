/*
 * Decides what RetrieveUrl does next, based on each answer's discovery code and HTTP status.
 * CRetrieveUrlLoop keeps state across passes: the retries left, the first-challenge and
 * proxy-prompt flags, and whether the Waymark sub-frame was tried. Each call to Next may change
 * that state, so one instance serves one discovery run.
 */
#include "net/discovery/RetrieveUrlLoop.h"

#include "net/discovery/DiscoveryAnswer.h"

namespace {

inline constexpr char kProxyAuthentication[] = "Proxy authentication is required.";

// Defaults to Failed, so a decision that carries no code never reads as success.
CRetrieveUrlDecision Decide(RetrieveUrlNext next, int code = DiscoveryCode::Failed) {
    CRetrieveUrlDecision decision;
    decision.next = next;
    decision.nCode = code;
    return decision;
}

// Leaving the loop: only an answer that settled the front end is a success, and only then
// is the address that answered compared with the configured one.
CRetrieveUrlDecision Finish(int code, bool goOn) {
    CRetrieveUrlDecision decision = Decide(RetrieveUrlNext::Finish);
    decision.bCheckRedirection = code == DiscoveryCode::Done;
    decision.nCode =
        goOn && code == DiscoveryCode::Done ? DiscoveryCode::Done : DiscoveryCode::Failed;
    return decision;
}

}  // namespace

// Each reconnect from here spends one retry. When none are left, the loop finishes as Failed.
CRetrieveUrlDecision CRetrieveUrlLoop::RetryOrFinish(int code) {
    if (m_nRetriesLeft > 0) {
        --m_nRetriesLeft;
        return Decide(RetrieveUrlNext::RecreateSession);
    }
    return Finish(code, false);
}

CRetrieveUrlDecision CRetrieveUrlLoop::Next(int code, unsigned status, const QString& mailboxUrl) {
    // Codes that settle a page return at once, before the status is looked at.
    switch (code) {
        case DiscoveryCode::Cancelled:
        case DiscoveryCode::LanguageSelection:
        case DiscoveryCode::OwaErrorPage:
        case DiscoveryCode::LightOnly:
        case DiscoveryCode::BrowserTooOld:
            return Decide(RetrieveUrlNext::Return, code);
        default:
            break;
    }

    if (status == 401) {
        // The first 401, or a 401 that follows a proxy prompt, is met by reconnecting with
        // credentials. A later 401 asks the user.
        if (m_bFirstChallenge || m_bProxyPrompted) {
            m_bFirstChallenge = false;
            m_bProxyPrompted = false;
            CRetrieveUrlDecision decision = Decide(RetrieveUrlNext::RecreateSession);
            decision.bTakeAnsweredUrl = true;
            return decision;
        }
        CRetrieveUrlDecision decision = Decide(RetrieveUrlNext::Prompt);
        decision.bTakeAnsweredUrl = true;
        return decision;
    }
    if (status == 407) {
        // Remembered so that a 401 following the proxy's prompt leads to a reconnect rather than
        // another prompt.
        m_bProxyPrompted = true;
        CRetrieveUrlDecision decision = Decide(RetrieveUrlNext::Prompt);
        decision.bTakeAnsweredUrl = true;
        decision.sLogLine = QLatin1String(kProxyAuthentication);
        return decision;
    }
    if (status == 0 || status == 500 || code == DiscoveryCode::NoStatus) return RetryOrFinish(code);

    if (code == DiscoveryCode::Failed) {
        CRetrieveUrlDecision decision = Finish(code, false);
        decision.bCopyErrorText = true;
        return decision;
    }
    if (code == DiscoveryCode::WaymarkPage) {
        // The sub-frame is tried once, and only when there is an address to derive it from.
        if (m_bFrameTried || mailboxUrl.isEmpty()) return Finish(code, false);
        m_bFrameTried = true;
        CRetrieveUrlDecision decision = Decide(RetrieveUrlNext::AskAgain);
        decision.sNextUrl = WaymarkSubFrameUrl(mailboxUrl);
        return decision;
    }
    // Every other code leaves the loop, and only Done counts as success.
    return Finish(code, true);
}
