// settings.xml, the administrator's settings file, read through every key the programs
// ask for.
#include "FuzzInput.h"
#include "common/Settings.h"

namespace {
QString settingsPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::PrivateFolder();
    GetSettingsFilePath(settingsPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile(settingsPath, fuzz::Bytes(data, size));
    QString text;
    ReadSettingText(QString::fromLatin1(kKeyMailboxURL), text);
    quint32 value = 0;
    GetConnectionTimeout(value);
    GetPublicComputerMode();
    GetSupportedLanguages();
    GetProductVersionSetting(text);
    return 0;
}
