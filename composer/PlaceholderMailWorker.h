#pragma once

#include "composer/MailWorker.h"

// Stands in for the mail preparation while this build has no OWA mail builder. It checks
// that a mailbox is configured, exactly as the real worker does first, and then ends the
// run as failed with a message that says so.
class CPlaceholderMailWorker : public IMailWorker {
public:
    void SetRequest(const MailRequest& request, const MailWorkerOptions& options) override;
    bool Startup(bool bUseUserMailbox, const QString& mailboxAddress) override;
    int ResultCode() const override { return m_nResultCode; }
    bool MailboxConfigured() const override { return m_bMailboxConfigured; }
    QString DraftAddress() const override { return {}; }
    CBuildOwaMail* MailBuilder() override { return nullptr; }

    const MailRequest& Request() const { return m_request; }

private:
    MailRequest m_request;
    MailWorkerOptions m_options;
    int m_nResultCode = 3;
    bool m_bMailboxConfigured = true;
};

// The text the placeholder shows and logs.
inline constexpr const char* kMailBuildUnavailable = "Sending mail is not available in this build.";
