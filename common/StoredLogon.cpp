#include "common/StoredLogon.h"

#include "common/Policy.h"

CCryptoUtils::~CCryptoUtils() = default;

bool CCryptoUtils::CheckCryptoProvider() const { return false; }

bool CCryptoUtils::EncryptPassword(const QByteArray&, const QByteArray&, QByteArray&) const {
    return false;
}

bool CCryptoUtils::DecryptPassword(const QByteArray&, const QByteArray&, QByteArray&) const {
    return false;
}

bool CCryptoUtils::MakeKeyText(const QByteArray&, QByteArray&) const { return false; }

bool CCryptoUtils::GetAdapterAddressText(QByteArray&) const { return false; }

QByteArray CCryptoUtils::Base64Encode(const QByteArray& bytes) const { return bytes.toBase64(); }

bool CCryptoUtils::MakeSaltedKey(const QByteArray&, QByteArray&) const { return false; }

bool CCryptoUtils::JoinSaltAndKey(const QByteArray&, const QByteArray&, QByteArray&) const {
    return false;
}

// Interface only: nothing is stored or loaded yet.
QByteArray LogonKeyText() { return {}; }

bool SaveLogonInfo(const QString&, const QString&, const QByteArray&) { return false; }

bool LoadLogonInfo(QString&, QString&, const QByteArray&) { return false; }

bool SavedLogonPermitted() {
    bool bShowSecurity = true;
    bool bShowOptions = true;
    PolicyHelper().GetPagePolicies(bShowSecurity, bShowOptions);
    return bShowSecurity;
}

void WipeSecret(QString& text) { text.clear(); }

void WipeSecret(QByteArray& bytes) { bytes.clear(); }

void SetNetworkInterfacesFolder(const QString&) {}

void SetLogonKeyringEnabled(bool) {}
