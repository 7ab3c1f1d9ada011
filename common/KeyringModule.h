#pragma once

#include <QString>

// The Secret Service is asked through QtKeychain, which brings Qt D-Bus, libdbus and
// libsystemd (nine libraries in all) into the process. A run without a session bus never
// asks, so the asking lives in a module of its own beside the programs, loaded the first
// time a bus is there to ask; the programs themselves do not link those libraries.
inline constexpr const char* kKeyringModuleFile = "kp-keyring.so";
inline constexpr const char* kKeyringApiSymbol = "KpKeyringApi";

enum class KeyringAnswer { Done, NotFound, Absent };

// What the module offers. Each call runs one keyring job to its end or for at most
// `timeoutMs`; a job that has not finished by then is left to end on its own and the
// store counts as absent. Calls need a QCoreApplication on the calling thread.
struct KeyringApi {
    KeyringAnswer (*write)(const QString& service, const QString& key, const QString& password,
                           int timeoutMs);
    KeyringAnswer (*read)(const QString& service, const QString& key, QString& password,
                          int timeoutMs);
    KeyringAnswer (*remove)(const QString& service, const QString& key, int timeoutMs);
};

using KeyringApiFunction = const KeyringApi* (*)();
