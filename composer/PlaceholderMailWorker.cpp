/*
 * Startup checks that a mailbox address is present and then fails either way. With no address it
 * shows and logs the not-configured text and clears m_bMailboxConfigured. Otherwise it shows and
 * logs kMailBuildUnavailable. Both paths set the result code to 3 and return false, and SetRequest
 * only keeps the request and options.
 */
#include "composer/PlaceholderMailWorker.h"

#include "common/Language.h"
#include "common/Log.h"
#include "common/Settings.h"
#include "common/UserInterfacePort.h"

namespace {
constexpr const char* kContext = "CPlaceholderMailWorker::Startup";
constexpr int kTextNotConfigured = 142;
}  // namespace

void CPlaceholderMailWorker::SetRequest(const MailRequest& request,
                                        const MailWorkerOptions& options) {
    m_request = request;
    m_options = options;
}

bool CPlaceholderMailWorker::Startup(bool bUseUserMailbox, const QString& mailboxAddress) {
    WriteLog(QStringLiteral("started"), kContext);
    QString address = mailboxAddress;
    if (bUseUserMailbox) {
        // The passed address is dropped first, so only the user's mailbox counts when it is asked
        // for.
        address.clear();
        GetMailboxURL(address);
    }
    // An address of only spaces counts as none.
    if (address.trimmed().isEmpty()) {
        const QString text = LoadText(kTextNotConfigured);
        ShowMessage(text, MessageBoxFlags::IconError);
        WriteLog(text, kContext);
        WriteLog(QStringLiteral("returns FALSE"), kContext);
        m_bMailboxConfigured = false;
        m_nResultCode = 3;
        return false;
    }
    const QString text = QString::fromUtf8(kMailBuildUnavailable);
    WriteLog(text, kContext);
    ShowMessage(text, MessageBoxFlags::IconError);
    m_nResultCode = 3;
    return false;
}
