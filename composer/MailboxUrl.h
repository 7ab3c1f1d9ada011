#pragma once

#include <QString>

// The mailbox address as the mail build uses it: trimmed, slashes only, ending with "/"
// unless it carries a query, and with "http://" in front when it names neither http nor
// https.
QString NormaliseMailboxUrl(const QString& address);
