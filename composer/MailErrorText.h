#pragma once

#include <QString>

// The text shown when a mail build fails, formed from the builder's sErrorText. A bare
// status line the server left behind ("HTTP/1.1 401 Unauthorized") means little to a
// user, so it is replaced by the system's message for the nearest Windows error; an
// empty text becomes the unexpected-network-error message; any other text is shown as is.
QString FormMailErrorText(const QString& sErrorText);

// The system's message for `code` followed by the code in hexadecimal, "%s (0x%x)".
QString SystemMessageWithCode(unsigned long code);
