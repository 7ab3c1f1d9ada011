#pragma once

#include <QByteArray>
#include <QString>

// Percent-encodes a form value from its UTF-8 bytes: ASCII letters and digits stay,
// every other byte becomes "%" and two upper-case hex digits (a blank is %20, not +).
// A character outside the Basic Multilingual Plane is its one four-byte sequence; a
// lone surrogate half, which has no UTF-8 form, is sent as U+FFFD.
QByteArray UrlEncodeFormValue(const QString& value);
