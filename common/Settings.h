#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/Registry.h"

// Per-user settings in the registry under HKEY_CURRENT_USER\<kProductKey>, and the
// machine-wide, read-only "settings.xml". No cache: every call opens, reads or
// writes, and closes. Every call reports success and never throws.

inline constexpr const char* kProductKey = "SOFTWARE\\Tallowind Incorporated\\Tallowind Kitepost";

// Value names under the product key.
inline constexpr const char* kValueURL = "URL";
inline constexpr const char* kValueURLChecked = "URL Checked";
inline constexpr const char* kValueFileLoggingLevel = "FileLoggingLevel";
inline constexpr const char* kValueUseOWAFont = "UseOWAFont";
inline constexpr const char* kValueInsertSignature = "InsertSignature";
inline constexpr const char* kValueInsertFileName = "InsertFileName";
inline constexpr const char* kValueUsername = "Username";
inline constexpr const char* kValuePassword = "Password";

// Keys of the settings file.
inline constexpr const char* kSettingsFileName = "settings.xml";
inline constexpr const char* kKeyMailboxURL = "//settings/mailboxURL";
inline constexpr const char* kKeyConnectionTimeout = "//settings/connectionTimeout";
inline constexpr const char* kKeySecurity = "//settings/security";
inline constexpr const char* kKeySupportedLanguages = "//settings/supportedLanguages";
inline constexpr const char* kKeyProductVersion = "//settings/productVersion";

// Registry primitives. RegReadString reads the data whatever its type; it fails for
// a missing key or value and for data of length 0. `type` and `length` (characters)
// are optional outputs.
bool RegReadString(RegRoot root, const QString& subKey, const QString& name, QString& text,
                   unsigned long* type = nullptr, int* length = nullptr);
// The raw data of a value, whatever its type; fails when missing or empty.
bool RegReadBytes(RegRoot root, const QString& subKey, const QString& name, QByteArray& bytes);
// Succeeds only for a REG_DWORD value.
bool RegReadDword(RegRoot root, const QString& subKey, const QString& name, quint32& value);
bool RegWriteString(RegRoot root, const QString& subKey, const QString& name, const QString& text);
bool RegWriteExpandString(RegRoot root, const QString& subKey, const QString& name,
                          const QString& text);
bool RegWriteDword(RegRoot root, const QString& subKey, const QString& name, quint32 value);
bool RegWriteBinary(RegRoot root, const QString& subKey, const QString& name,
                    const QByteArray& bytes);

// Product-level values. The DWORD getters leave `value` unchanged on failure, so the
// caller's default stays.
bool GetMailboxURL(QString& url);  // "URL", else the settings file's mailboxURL
bool SetMailboxURL(const QString& url);
bool GetURLChecked(quint32& value);
bool SetURLChecked(quint32 value);
bool GetFileLoggingLevel(quint32& value);
bool SetFileLoggingLevel(quint32 value);
bool GetUseOWAFont(quint32& value);
bool SetUseOWAFont(quint32 value);
bool GetInsertSignature(quint32& value);
bool SetInsertSignature(quint32 value);
bool GetInsertFileName(quint32& value);
bool SetInsertFileName(quint32 value);
// "Username", then the raw bytes of "Password"; fails when either read fails.
bool GetLogonInfo(QString& userName, QByteArray& password);
// "Username", and only when that succeeded, "Password".
bool SetLogonInfo(const QString& userName, const QByteArray& password);

// Settings file: <first $XDG_CONFIG_DIRS entry>/Tallowind Incorporated/Tallowind Kitepost/.
bool GetSettingsFolder(QString& folder);  // ends with '/'
bool GetSettingsFilePath(QString& path);
// The key's text trimmed at both ends; fails when the file cannot be loaded, the key
// is missing, or the trimmed text is empty.
bool ReadSettingText(const QString& key, QString& text);
// Decimal in the manner of wcstol; 0 only when the text is all zeros.
bool ReadSettingUInt(const QString& key, quint32& value);
bool GetConnectionTimeout(quint32& value);
bool GetPublicComputerMode();
// The supported language codes (";"-separated in the file); empty when none.
QStringList GetSupportedLanguages();
bool GetProductVersionSetting(QString& version);
