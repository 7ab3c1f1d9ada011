#pragma once

#include <QString>

// What discovery and sign-in learn about the front end at the mailbox address. The
// mail build and the settings sheet's address check each keep one; discovery reads
// sMailboxUrl as the configured address and leaves the OWA base address in it.
struct COwaServerKind {
    QString sMailboxUrl;
    int nExchangeVersion = 0;     // ExchangeVersion
    bool bIsE2007or2010 = false;  // the OWA 2007/2010 premium pages drive the build
    bool bRetryAfterIsa = false;  // the address is published through an ISA Server form
};
