#pragma once

#include <QString>

// An address split after its scheme and host: the root ("https://mail.example.com/")
// and the path that follows it ("exchange/user").
struct CAddressRoot {
    QString sRoot;
    QString sPath;
};

CAddressRoot SplitAddressRoot(const QString& address);

// When OWA answered from another scheme or host than the configured address names,
// the address to offer instead: the answered root with the configured path. Empty when
// the roots agree (letter case aside).
QString RedirectedMailboxAddress(const QString& configured, const QString& answered);

// The question that offers `offeredAddress` as the new mailbox address.
QString RedirectionQuestionText(const QString& offeredAddress);

// After a successful discovery: asks whether to keep the new scheme and host, and on
// Yes stores the offered address as the user's mailbox address. The build goes on with
// the base address it found either way.
void CheckRedirection(const QString& configured, const QString& answered);
