#pragma once

#include <QString>

// Opens `address` in the desktop's default web browser. False when no browser could
// be started (no display, no handler): the caller then prints the address instead.
bool OpenInDefaultBrowser(const QString& address);
