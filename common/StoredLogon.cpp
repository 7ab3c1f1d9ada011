#include "common/StoredLogon.h"

#include <dlfcn.h>
#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUtf8StringView>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/KeyringModule.h"
#include "common/Log.h"
#include "common/Policy.h"
#include "common/Settings.h"
#include "common/StringTable.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

constexpr int kSaltSize = 5;
constexpr int kKeyTextBufferSize = 256;
constexpr int kHardwareAddressSize = 6;
constexpr int kRc4KeySize = 16;
// ARPHRD_LOOPBACK in an interface's "type" file.
constexpr int kLoopbackType = 772;

constexpr const char* kSaveContext = "SaveLogonInfo";
constexpr const char* kLoadContext = "LoadLogonInfo";
constexpr const char* kKeyringContext = "SecretService";

std::mutex g_seamMutex;
QString g_interfacesFolder = QStringLiteral("/sys/class/net");
std::atomic<bool> g_bKeyringEnabled{true};
QString g_keyringModulePath;
bool g_bKeyringModuleTried = false;
const KeyringApi* g_pKeyringApi = nullptr;

QString InterfacesFolder() {
    std::lock_guard lock(g_seamMutex);
    return g_interfacesFolder;
}

// RC4 in place under the key MD5(keyMaterial); RC4 is its own inverse. Both are small
// enough to do here: libcrypto keeps RC4 in its legacy provider, and loading providers
// into a library context of their own cost more CPU than the rest of a mail build.
void Rc4UnderMd5(const QByteArray& keyMaterial, QByteArray& data) {
    QByteArray key = QCryptographicHash::hash(keyMaterial, QCryptographicHash::Md5);
    unsigned char state[256];
    for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + state[i] + keyBytes[i % kRc4KeySize]);
        std::swap(state[i], state[j]);
    }
    auto* bytes = reinterpret_cast<unsigned char*>(data.data());
    unsigned char x = 0;
    unsigned char y = 0;
    for (qsizetype n = 0; n < data.size(); ++n) {
        x = static_cast<unsigned char>(x + 1);
        y = static_cast<unsigned char>(y + state[x]);
        std::swap(state[x], state[y]);
        bytes[n] ^= state[static_cast<unsigned char>(state[x] + state[y])];
    }
    OPENSSL_cleanse(state, sizeof state);
    WipeSecret(key);
}

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(256).trimmed();
}

// "aa:bb:cc:dd:ee:ff" into 6 bytes; empty for anything else or an all-zero address.
QByteArray ParseHardwareAddress(const QByteArray& text) {
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != kHardwareAddressSize) return {};
    QByteArray address;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const uint value = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2) return {};
        address.append(static_cast<char>(value));
    }
    if (address.count('\0') == address.size()) return {};
    return address;
}

// --- Secret Service ----------------------------------------------------------------

// A session bus to ask: a configured address, or the user bus of the login session. With
// neither, nothing is asked, so no bus is started on the side (D-Bus autolaunch).
bool SessionBusExists() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFile::exists(runtime + QStringLiteral("/bus"));
}

// The keyring module, loaded once per process on the first question to a bus; null when
// it cannot be loaded, and the Secret Service then counts as absent.
const KeyringApi* KeyringModule() {
    std::lock_guard lock(g_seamMutex);
    if (g_bKeyringModuleTried) return g_pKeyringApi;
    g_bKeyringModuleTried = true;
    const QString folder = ModuleFolder();
    const QString path = g_keyringModulePath.isEmpty() && !folder.isEmpty()
                             ? folder + QLatin1String(kKeyringModuleFile)
                             : g_keyringModulePath;
    // Only ever a full path: a bare name would make dlopen search the library path.
    QString problem = QStringLiteral("no full path to it");
    if (path.startsWith(QLatin1Char('/'))) {
        // Never closed: Qt objects made by its code may outlive any one call.
        void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        const auto api =
            module ? reinterpret_cast<KeyringApiFunction>(::dlsym(module, kKeyringApiSymbol))
                   : nullptr;
        g_pKeyringApi = api ? api() : nullptr;
        problem = module ? path + QStringLiteral(" lacks ") + QLatin1String(kKeyringApiSymbol)
                         : QString::fromLocal8Bit(::dlerror());
    }
    if (!g_pKeyringApi)
        WriteLog(QStringLiteral("The Secret Service module cannot be used: ") + problem,
                 kKeyringContext);
    return g_pKeyringApi;
}

// The module when the Secret Service may be asked at all: asking is switched on, Qt
// runs, and a session bus exists.
const KeyringApi* Keyring() {
    if (!g_bKeyringEnabled.load() || !QCoreApplication::instance() || !SessionBusExists())
        return nullptr;
    return KeyringModule();
}

KeyringAnswer KeyringWrite(const QString& userName, const QString& password) {
    const KeyringApi* keyring = Keyring();
    return keyring ? keyring->write(QString::fromLatin1(kLogonKeyringService), userName, password,
                                    kLogonKeyringTimeoutMs)
                   : KeyringAnswer::Absent;
}

KeyringAnswer KeyringRead(const QString& userName, QString& password) {
    const KeyringApi* keyring = Keyring();
    return keyring ? keyring->read(QString::fromLatin1(kLogonKeyringService), userName, password,
                                   kLogonKeyringTimeoutMs)
                   : KeyringAnswer::Absent;
}

KeyringAnswer KeyringDelete(const QString& userName) {
    const KeyringApi* keyring = Keyring();
    return keyring ? keyring->remove(QString::fromLatin1(kLogonKeyringService), userName,
                                     kLogonKeyringTimeoutMs)
                   : KeyringAnswer::Absent;
}

// The stored "Username" as it stands, empty when there is none.
QString StoredUserName() {
    QString userName;
    if (!RegReadString(HKEY_CURRENT_USER, QString::fromLatin1(kProductKey),
                       QString::fromLatin1(kValueUsername), userName))
        userName.clear();
    return userName;
}

}  // namespace

// --- CCryptoUtils --------------------------------------------------------------------

CCryptoUtils::~CCryptoUtils() = default;

bool CCryptoUtils::CheckCryptoProvider() const { return true; }

bool CCryptoUtils::EncryptPassword(const QByteArray& plaintext, const QByteArray& keyMaterial,
                                   QByteArray& ciphertext) const {
    QByteArray data(plaintext.constData(), plaintext.size());
    Rc4UnderMd5(keyMaterial, data);
    ciphertext = data;
    return true;
}

bool CCryptoUtils::DecryptPassword(const QByteArray& ciphertext, const QByteArray& keyMaterial,
                                   QByteArray& plaintext) const {
    if (ciphertext.isEmpty()) return false;
    QByteArray data(ciphertext.constData(), ciphertext.size());
    Rc4UnderMd5(keyMaterial, data);
    plaintext = data;
    return true;
}

bool CCryptoUtils::MakeKeyText(const QByteArray& fixedText, QByteArray& keyText) const {
    // The text stops at its first NUL and at 255 bytes, as in a zeroed 256-byte buffer.
    QByteArray text = fixedText.left(qsizetype(std::strlen(fixedText.constData())));
    text.truncate(kKeyTextBufferSize - 1);
    QByteArray adapter;
    if (GetAdapterAddressText(adapter))
        text.append(adapter.left(kKeyTextBufferSize - 1 - text.size()));
    keyText = Base64Encode(text);
    return true;
}

bool CCryptoUtils::GetAdapterAddressText(QByteArray& text) const {
    const QString folder = InterfacesFolder();
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QByteArray found;
    int count = 0;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('/');
        if (name == QLatin1String("lo") ||
            ReadSmallFile(path + QStringLiteral("type")).toInt() == kLoopbackType)
            continue;
        const QByteArray address =
            ParseHardwareAddress(ReadSmallFile(path + QStringLiteral("address")));
        if (address.isEmpty()) continue;
        found = address;
        ++count;
    }
    if (count != 1) return false;
    text = found.toHex().toUpper();
    return true;
}

QByteArray CCryptoUtils::Base64Encode(const QByteArray& bytes) const { return bytes.toBase64(); }

bool CCryptoUtils::MakeSaltedKey(const QByteArray& keyText, QByteArray& keyMaterial) const {
    const QTime now = QDateTime::currentDateTimeUtc().time();
    const int milliseconds = now.msec();
    QByteArray salt;
    salt.append(static_cast<char>(milliseconds & 0xFF));
    salt.append(static_cast<char>((milliseconds >> 8) & 0xFF));
    salt.append(static_cast<char>(now.second()));
    salt.append(static_cast<char>(now.minute()));
    salt.append(static_cast<char>(now.hour()));
    return JoinSaltAndKey(keyText, salt, keyMaterial);
}

bool CCryptoUtils::JoinSaltAndKey(const QByteArray& keyText, const QByteArray& salt,
                                  QByteArray& keyMaterial) const {
    keyMaterial = salt + keyText;
    return true;
}

// --- Save and load -------------------------------------------------------------------

QByteArray LogonKeyText() {
    QString fixedText;
    if (!ReadSettingText(QString::fromLatin1(kKeyLogonKeyText), fixedText))
        fixedText = LoadEnglishString(kStringLogonKeyText);
    QByteArray keyText;
    if (fixedText.isEmpty() || !CCryptoUtils().MakeKeyText(fixedText.toUtf8(), keyText)) return {};
    return keyText;
}

bool SaveLogonInfo(const QString& userName, const QString& password, const QByteArray& keyText) {
    const QString name = userName.trimmed();
    const QString previousName = StoredUserName().trimmed();

    if (name.isEmpty()) {
        if (!SetLogonInfo(QString(), QByteArray())) return false;
        if (!previousName.isEmpty()) KeyringDelete(previousName);
        WriteLog(QStringLiteral("Logon cleared."), kSaveContext);
        return true;
    }

    CCryptoUtils crypto;
    if (!crypto.CheckCryptoProvider()) {
        WriteLog(QStringLiteral("No cryptographic provider."), kSaveContext);
        return false;
    }

    // The password goes to the Secret Service where one answers; the hive then holds an
    // empty "Password", which tells a later load to ask the Secret Service. An empty
    // password is kept in the hive format (the salt alone).
    KeyringAnswer keyring = KeyringAnswer::Absent;
    if (!password.isEmpty()) {
        keyring = KeyringWrite(name, password);
        if (keyring == KeyringAnswer::Done) {
            if (!SetLogonInfo(name, QByteArray())) return false;
            if (!previousName.isEmpty() && previousName != name) KeyringDelete(previousName);
            WriteLog(QStringLiteral("Logon saved in the keyring."), kSaveContext);
            return true;
        }
    } else {
        keyring = KeyringDelete(name);
    }

    QByteArray keyMaterial;
    QByteArray plaintext = password.toUtf8();
    QByteArray ciphertext;
    bool ok = crypto.MakeSaltedKey(keyText, keyMaterial) &&
              crypto.EncryptPassword(plaintext, keyMaterial, ciphertext);
    QByteArray stored;
    if (ok) {
        stored = ciphertext + keyMaterial.left(kSaltSize);
        ok = SetLogonInfo(name, stored);
    }
    WipeSecret(plaintext);
    WipeSecret(keyMaterial);
    WipeSecret(ciphertext);
    WipeSecret(stored);
    if (!ok) return false;
    // The previous user's keyring entry is of no use once another name is stored.
    if (keyring != KeyringAnswer::Absent && !previousName.isEmpty() && previousName != name)
        KeyringDelete(previousName);
    WriteLog(QStringLiteral("Logon saved."), kSaveContext);
    return true;
}

bool LoadLogonInfo(QString& userName, QString& password, const QByteArray& keyText) {
    const QString productKey = QString::fromLatin1(kProductKey);
    QString storedName;
    if (!RegReadString(HKEY_CURRENT_USER, productKey, QString::fromLatin1(kValueUsername),
                       storedName))
        return false;
    userName = storedName;
    const QString name = storedName.trimmed();
    if (name.isEmpty()) return true;

    // A missing or unreadable "Password" leaves the user name without a password.
    RegValue value;
    if (!RegQueryValue(HKEY_CURRENT_USER, productKey, QString::fromLatin1(kValuePassword), value))
        value.data.clear();

    if (value.data.isEmpty()) {
        QString secret;
        if (KeyringRead(name, secret) == KeyringAnswer::Done) password = secret;
        WipeSecret(secret);
        return true;
    }
    if (value.data.size() <= kSaltSize) {
        WipeSecret(value.data);
        return true;
    }

    CCryptoUtils crypto;
    QByteArray keyMaterial;
    QByteArray plaintext;
    const QByteArray salt = value.data.right(kSaltSize);
    const QByteArray ciphertext = value.data.left(value.data.size() - kSaltSize);
    if (crypto.JoinSaltAndKey(keyText, salt, keyMaterial) &&
        crypto.DecryptPassword(ciphertext, keyMaterial, plaintext)) {
        // What was stored was UTF-8 without a NUL; anything else is a damaged value or
        // another key, and is not offered as a password.
        if (!plaintext.contains('\0') && QUtf8StringView(plaintext).isValidUtf8())
            password = QString::fromUtf8(plaintext);
        else
            WriteLog(QStringLiteral("Stored password unreadable."), kLoadContext);
    }
    WipeSecret(plaintext);
    WipeSecret(keyMaterial);
    WipeSecret(value.data);
    return true;
}

bool SavedLogonPermitted() {
    bool bShowSecurity = true;
    bool bShowOptions = true;
    PolicyHelper().GetPagePolicies(bShowSecurity, bShowOptions);
    return bShowSecurity;
}

void WipeSecret(QString& text) {
    if (!text.isEmpty()) {
        // data() detaches a shared text first; the copy that other owners hold is theirs
        // to wipe.
        std::fill_n(text.data(), text.size(), QChar(0));
    }
    text.clear();
}

void WipeSecret(QByteArray& bytes) {
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

void SetNetworkInterfacesFolder(const QString& folder) {
    std::lock_guard lock(g_seamMutex);
    g_interfacesFolder = folder;
}

void SetLogonKeyringEnabled(bool enabled) { g_bKeyringEnabled = enabled; }

void SetKeyringModuleForTesting(const QString& path) {
    std::lock_guard lock(g_seamMutex);
    g_keyringModulePath = path;
    g_bKeyringModuleTried = false;
    g_pKeyringApi = nullptr;
}
