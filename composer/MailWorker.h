#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "builder/MailRequest.h"

class CBuildOwaMail;

// The options start-up reads through the policy and hands to the worker with the request.
struct MailWorkerOptions {
    bool bUseOwaFont = true;
    bool bInsertSignature = true;
    bool bInsertFileName = true;
    bool bAllowSavedLogon = true;
};

// The mail preparation worker as the composer's start-up sees it: it takes one request,
// prepares the draft (or sends it, when silent) while it shows its progress, and reports
// how it went. The composer gets it from CreateMailWorker().
class IMailWorker {
public:
    virtual ~IMailWorker() = default;

    // The worker keeps its own copy of the request, attachments included.
    virtual void SetRequest(const MailRequest& request, const MailWorkerOptions& options) = 0;

    // Prepares the mail; returns only when that has finished, failed or been cancelled.
    // `bUseUserMailbox`: read the user's own address setting again instead of
    // `mailboxAddress`. True when the preparation succeeded.
    virtual bool Startup(bool bUseUserMailbox, const QString& mailboxAddress) = 0;

    // After Startup: the builder's result code (0 done, 1 cancelled, 3 failure, 20-24
    // discovery outcomes).
    virtual int ResultCode() const = 0;
    // After Startup: false when it stopped because no mailbox address is configured.
    virtual bool MailboxConfigured() const = 0;
    // After a successful Startup: the mail went out at once. False for a request that was
    // not silent, and for a silent one whose recipients did not all resolve, which is
    // left as a draft for the user to finish.
    virtual bool SentSilently() const = 0;
    // After a successful Startup of a request that is not silent: the draft's address.
    virtual QString DraftAddress() const = 0;
    // The builder that holds the draft, for the draft window; null when there is none.
    virtual CBuildOwaMail* MailBuilder() = 0;

    // The draft window calls this once the draft is on the screen (the composer does it
    // when it prints the draft's address instead). A shown draft has reached the user,
    // so the files given with -Attach may go.
    void MarkDraftShown() { m_bDraftShown = true; }
    bool DraftShown() const { return m_bDraftShown; }

private:
    std::atomic<bool> m_bDraftShown{false};
};

using MailWorkerFactory = std::function<std::unique_ptr<IMailWorker>()>;

std::unique_ptr<IMailWorker> CreateMailWorker();
// Replaces the worker CreateMailWorker() makes (tests); an empty factory restores it.
void SetMailWorkerFactory(MailWorkerFactory factory);
