#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The registry, kept as `.reg` text hives:
//   HKEY_CURRENT_USER   $XDG_CONFIG_HOME/<company>/<product>/user.reg (0600)
//   HKEY_LOCAL_MACHINE  <first $XDG_CONFIG_DIRS entry>/<company>/<product>/machine.reg
//   HKEY_CLASSES_ROOT   read from HKEY_CURRENT_USER\Software\Classes, then from
//                       HKEY_LOCAL_MACHINE\Software\Classes; written to the user's
// (<company>/<product>: "Tallowind Incorporated/Tallowind Kitepost").
// Every call opens the hive, reads or changes it, and closes it again; changes are
// written atomically under an advisory lock, so the two programs can run at once.
// Values that other programs own on Windows are answered from Linux sources when the
// hive does not hold them (see RegistryVirtualValues.h).
enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine };
inline constexpr RegRoot HKEY_CLASSES_ROOT = RegRoot::ClassesRoot;
inline constexpr RegRoot HKEY_CURRENT_USER = RegRoot::CurrentUser;
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;

inline constexpr unsigned long REG_NONE = 0;
inline constexpr unsigned long REG_SZ = 1;
inline constexpr unsigned long REG_EXPAND_SZ = 2;
inline constexpr unsigned long REG_BINARY = 3;
inline constexpr unsigned long REG_DWORD = 4;
inline constexpr unsigned long REG_MULTI_SZ = 7;

// A value as the registry stores it: its type and its raw data. String data is
// UTF-16LE and normally ends with a NUL code unit, as on Windows.
struct RegValue {
    unsigned long type = REG_NONE;
    QByteArray data;

    static RegValue String(const QString& text, unsigned long type = REG_SZ);
    static RegValue Dword(quint32 value);
    static RegValue Binary(const QByteArray& bytes);
    // The data read as UTF-16LE up to the data length (a trailing NUL is dropped).
    QString Text() const;
};

// Key paths use backslashes ("SOFTWARE\\Tallowind Incorporated\\Tallowind Kitepost");
// keys and value names compare without regard to case. The empty name is the key's
// default value. Each call returns false on any failure, with the reason in
// GetLastError() (ERROR_FILE_NOT_FOUND for a missing key or value).
bool RegQueryValue(RegRoot root, const QString& subKey, const QString& name, RegValue& value);
bool RegSetValue(RegRoot root, const QString& subKey, const QString& name, const RegValue& value);
bool RegDeleteValue(RegRoot root, const QString& subKey, const QString& name);
// Deletes the key with all its sub-keys and values.
bool RegDeleteKey(RegRoot root, const QString& subKey);
// Creates the key (and its parents) when missing.
bool RegCreateKey(RegRoot root, const QString& subKey);
bool RegKeyExists(RegRoot root, const QString& subKey);
// Names of the direct sub-keys / values of a key, in file order.
bool RegEnumKeys(RegRoot root, const QString& subKey, QStringList& names);
bool RegEnumValues(RegRoot root, const QString& subKey, QStringList& names);

// The hive file that holds a root ("" when it has none, e.g. no home folder).
QString RegHivePath(RegRoot root);
