#pragma once

#include <QString>
#include <QStringList>

#include "platform/Registry.h"

// Values that other programs own on Windows, answered from Linux sources when the
// hive does not hold them:
//   HKCU Software\Microsoft\Internet Explorer\International  "AcceptLanguage"  the locale
//   HKLM SOFTWARE\Microsoft\Internet Explorer                "Version"         the engine's
//   HKCR .<ext>                                              "Content Type"    /etc/mime.types
//   HKCR http|https|mailto\shell\open\command                default           mimeapps.list
//   HKLM SOFTWARE\Clients\Mail                               default, sub-keys .desktop files
//   HKLM SOFTWARE\Clients\Mail\<desktop id>                  default           its Name=
bool QueryVirtualValue(RegRoot root, const QString& subKey, const QString& name, RegValue& value);
bool EnumVirtualKeys(RegRoot root, const QString& subKey, QStringList& names);

// The browser engine's version as the "Version" value reports it.
inline constexpr const char* kBrowserEngineVersion = "102.0.5005.177";

// The language preference from LANGUAGE, LC_ALL, LC_MESSAGES or LANG, in the
// Accept-Language form ("fr_CH.UTF-8" gives "fr-ch"; a LANGUAGE list "fr_CH:de" gives
// "fr-ch,de"). Empty for the C or POSIX locale.
QString AcceptLanguageFromLocale();
// The MIME type that a mime.types file gives an extension (without the dot).
QString ContentTypeForExtension(const QString& extension,
                                const QString& mimeTypesFile = QStringLiteral("/etc/mime.types"));
