// A language file (an INI file of English text = translation, UTF-16 or 8-bit).
#include "FuzzInput.h"
#include "common/Language.h"

namespace {
QString languagePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    languagePath = fuzz::PrivateFolder() + QStringLiteral("/fuzz.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile(languagePath, fuzz::Bytes(data, size));
    for (const char* key : {"OK", "Cancel", "a", "Sending the message"})
        ReadLanguageValue(languagePath, QString::fromLatin1(key));
    return 0;
}
