#pragma once

#include <QByteArray>
#include <QString>

// The values an ISA Server sign-in form must get back with the credentials. They are
// kept narrow, as the form carried them, and posted unchanged.

// ISA 2004: the hidden destination. False when the page carries none (or an empty one).
bool ReadIsa2004Destination(const QString& body, QByteArray& destination);

// ISA 2006: curl and formdir, from the form's hidden inputs, or, on a page that only
// points at "/CookieAuth.dll?GetLogon?", from the address that answered (with ISA's
// defaults for what it leaves out). False when either stays empty.
bool ReadIsa2006Values(const QString& answeredUrl, const QString& body, QByteArray& curl,
                       QByteArray& formdir);
