#include "common/Settings.h"

bool RegReadString(RegRoot, const QString&, const QString&, QString&, unsigned long*, int*) {
    return false;
}
bool RegReadBytes(RegRoot, const QString&, const QString&, QByteArray&) { return false; }
bool RegReadDword(RegRoot, const QString&, const QString&, quint32&) { return false; }
bool RegWriteString(RegRoot, const QString&, const QString&, const QString&) { return false; }
bool RegWriteExpandString(RegRoot, const QString&, const QString&, const QString&) { return false; }
bool RegWriteDword(RegRoot, const QString&, const QString&, quint32) { return false; }
bool RegWriteBinary(RegRoot, const QString&, const QString&, const QByteArray&) { return false; }
bool GetMailboxURL(QString&) { return false; }
bool SetMailboxURL(const QString&) { return false; }
bool GetURLChecked(quint32&) { return false; }
bool SetURLChecked(quint32) { return false; }
bool GetFileLoggingLevel(quint32&) { return false; }
bool SetFileLoggingLevel(quint32) { return false; }
bool GetUseOWAFont(quint32&) { return false; }
bool SetUseOWAFont(quint32) { return false; }
bool GetInsertSignature(quint32&) { return false; }
bool SetInsertSignature(quint32) { return false; }
bool GetInsertFileName(quint32&) { return false; }
bool SetInsertFileName(quint32) { return false; }
bool GetLogonInfo(QString&, QByteArray&) { return false; }
bool SetLogonInfo(const QString&, const QByteArray&) { return false; }
bool GetSettingsFolder(QString&) { return false; }
bool GetSettingsFilePath(QString&) { return false; }
bool ReadSettingText(const QString&, QString&) { return false; }
bool ReadSettingUInt(const QString&, quint32&) { return false; }
bool GetConnectionTimeout(quint32&) { return false; }
bool GetPublicComputerMode() { return false; }
QStringList GetSupportedLanguages() { return {}; }
bool GetProductVersionSetting(QString&) { return false; }
