/*
 * Compares the configured mailbox address with the one OWA answered from, by scheme and host only.
 * When they differ, it asks the user whether to store the answered root joined to the configured
 * path.
 */
#include "net/discovery/Redirection.h"

#include "common/Language.h"
#include "common/Settings.h"
#include "common/UserInterfacePort.h"

namespace {
constexpr int kTextRedirectionDetected = 130;
constexpr int kTextUpdateConfiguration = 131;
inline constexpr char kAddressIndent[] = "      ";
}  // namespace

CAddressRoot SplitAddressRoot(const QString& address) {
    const QString text = address.trimmed();
    qsizetype hostStart = 0;
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        hostStart = 7;
    else if (text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        hostStart = 8;
    const qsizetype slash = text.indexOf(QChar('/'), hostStart);
    if (slash < 0) return {text, {}};
    return {text.left(slash + 1), text.mid(slash + 1)};
}

QString RedirectedMailboxAddress(const QString& configured, const QString& answered) {
    const CAddressRoot configuredParts = SplitAddressRoot(configured);
    const CAddressRoot answeredParts = SplitAddressRoot(answered);
    if (configuredParts.sRoot.compare(answeredParts.sRoot, Qt::CaseInsensitive) == 0) return {};
    return answeredParts.sRoot + configuredParts.sPath;
}

QString RedirectionQuestionText(const QString& offeredAddress) {
    return LoadText(kTextRedirectionDetected) + QChar('\n') + QLatin1String(kAddressIndent) +
           offeredAddress + QLatin1String("\n\n") + LoadText(kTextUpdateConfiguration);
}

void CheckRedirection(const QString& configured, const QString& answered) {
    const QString offered = RedirectedMailboxAddress(configured, answered);
    if (offered.isEmpty()) return;
    const int answer =
        UserInterface().ShowMessage(RedirectionQuestionText(offered),
                                    MessageBoxFlags::YesNo | MessageBoxFlags::IconInformation);
    // Any answer other than Yes leaves the stored settings as they were.
    if (answer == MessageBoxResult::Yes) SetMailboxURL(offered);
}
