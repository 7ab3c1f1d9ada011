#pragma once

#include <QByteArray>
#include <QString>

// The stored logon: the Outlook Web Access user name and password that a user who trusts
// the machine lets the programs remember.
//
// Where a Secret Service answers (GNOME Keyring, KWallet), the password lives there under
// the service "Tallowind Kitepost" keyed by the user name, and the user hive holds the
// user name with an empty "Password". Where none answers, "Password" holds the RC4
// ciphertext of the password followed by the 5 salt bytes, under a key derived from the
// key text (LogonKeyText) and the salt. Both programs share this code, so either reads
// what the other stored.

// The string number of the fixed part of the key text, the same text in both programs'
// string tables. The settings file may replace it ("//settings/logonKeyText"); both
// programs must then read the same file, which they do.
inline constexpr int kStringLogonKeyText = 410;
inline constexpr const char* kKeyLogonKeyText = "//settings/logonKeyText";

// The Secret Service entry: service name; the entry's key is the user name.
inline constexpr const char* kLogonKeyringService = "Tallowind Kitepost";
// A Secret Service that has not answered within this time counts as absent.
inline constexpr int kLogonKeyringTimeoutMs = 2000;

// MD5 and RC4, computed here (no crypto library is set up for them). No data members;
// every buffer returned belongs to the caller, who wipes it (WipeSecret) once it holds a
// secret.
class CCryptoUtils {
public:
    CCryptoUtils() = default;
    CCryptoUtils(const CCryptoUtils&) = default;
    CCryptoUtils& operator=(const CCryptoUtils&) = default;
    virtual ~CCryptoUtils();

    // MD5 and RC4 can be had; always, now that neither comes from a crypto provider.
    bool CheckCryptoProvider() const;
    // RC4 with the 128-bit key MD5(keyMaterial); the output is as long as the input.
    // Fails for an empty plaintext.
    bool EncryptPassword(const QByteArray& plaintext, const QByteArray& keyMaterial,
                         QByteArray& ciphertext) const;
    // Fails when the ciphertext is empty.
    bool DecryptPassword(const QByteArray& ciphertext, const QByteArray& keyMaterial,
                         QByteArray& plaintext) const;
    // Base64 of the fixed text (at most 255 bytes) followed by the adapter text, in the
    // space a 256-byte buffer leaves.
    bool MakeKeyText(const QByteArray& fixedText, QByteArray& keyText) const;
    // The hardware address of the machine's one network adapter as 12 upper-case
    // hexadecimal digits; false, and `text` untouched, when there are none or several.
    bool GetAdapterAddressText(QByteArray& text) const;
    // Standard Base64 with padding, no line breaks; empty for empty input.
    QByteArray Base64Encode(const QByteArray& bytes) const;
    // 5 salt bytes from the current UTC time (milliseconds little-endian, seconds,
    // minutes, hours), then the key text.
    bool MakeSaltedKey(const QByteArray& keyText, QByteArray& keyMaterial) const;
    // The salt bytes, then the key text.
    bool JoinSaltAndKey(const QByteArray& keyText, const QByteArray& salt,
                        QByteArray& keyMaterial) const;
};

// The key text of the owning object, built once at its construction: the fixed text
// (settings file, else the program's string table) and this machine's adapter text.
QByteArray LogonKeyText();

// Stores the logon: an empty (trimmed) user name clears it. False when nothing could be
// stored; the hive is then untouched.
bool SaveLogonInfo(const QString& userName, const QString& password, const QByteArray& keyText);
// False when no logon is stored. The user name may come back without a password.
bool LoadLogonInfo(QString& userName, QString& password, const QByteArray& keyText);

// Policy entry 3: saved logons may be stored and used.
bool SavedLogonPermitted();

// Overwrites the text's characters (or bytes) with zeros and empties it.
void WipeSecret(QString& text);
void WipeSecret(QByteArray& bytes);

// Test seams. The folder that lists the network interfaces (/sys/class/net), and whether
// the Secret Service is asked at all (tests of the hive format switch it off).
void SetNetworkInterfacesFolder(const QString& folder);
void SetLogonKeyringEnabled(bool enabled);
// Where the keyring module is loaded from (beside the program when empty): test programs
// live in a folder of their own.
void SetKeyringModuleForTesting(const QString& path);
