#include "platform/Registry.h"

#include "platform/SystemError.h"

RegValue RegValue::String(const QString& text, unsigned long type) {
    RegValue value;
    value.type = type;
    const QString withNul = text + QChar(0);
    value.data = QByteArray(reinterpret_cast<const char*>(withNul.utf16()), withNul.size() * 2);
    return value;
}

RegValue RegValue::Dword(quint32 number) {
    RegValue value;
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) value.data.append(static_cast<char>((number >> (8 * i)) & 0xFF));
    return value;
}

RegValue RegValue::Binary(const QByteArray& bytes) {
    RegValue value;
    value.type = REG_BINARY;
    value.data = bytes;
    return value;
}

QString RegValue::Text() const {
    QString text;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text += QChar(static_cast<char16_t>(static_cast<quint8>(data[i]) |
                                            (static_cast<quint8>(data[i + 1]) << 8)));
    if (text.endsWith(QChar(0))) text.chop(1);
    return text;
}

bool RegQueryValue(RegRoot, const QString&, const QString&, RegValue&) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}
bool RegSetValue(RegRoot, const QString&, const QString&, const RegValue&) { return false; }
bool RegDeleteValue(RegRoot, const QString&, const QString&) { return false; }
bool RegDeleteKey(RegRoot, const QString&) { return false; }
bool RegCreateKey(RegRoot, const QString&) { return false; }
bool RegKeyExists(RegRoot, const QString&) { return false; }
bool RegEnumKeys(RegRoot, const QString&, QStringList&) { return false; }
bool RegEnumValues(RegRoot, const QString&, QStringList&) { return false; }
QString RegHivePath(RegRoot) { return QString(); }
