#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/Registry.h"

// One hive in memory, read from and written as `.reg` text:
//   Windows Registry Editor Version 5.00
//   [HKEY_CURRENT_USER\SOFTWARE\Tallowind Incorporated\Tallowind Kitepost]
//   "URL"="https://mail.example.com/owa/"
//   "UseOWAFont"=dword:00000001
//   "Password"=hex:0a,1b,...
//   "Path"=hex(2):25,00,...        (REG_EXPAND_SZ and other types: hex(type))
//   @="default value"
// Key paths are stored without the root name; keys and value names compare without
// regard to case and keep the spelling they were created with.
class CRegHive {
public:
    struct Value {
        QString name;
        RegValue value;
    };
    struct Key {
        QString path;
        QList<Value> values;
    };

    // False when the text is not a well-formed hive of this root name.
    bool Parse(const QByteArray& bytes, const QString& rootName);
    QByteArray Format(const QString& rootName) const;

    const Key* FindKey(const QString& path) const;
    // Listed itself, or implied by a sub-key below it.
    bool KeyExists(const QString& path) const;
    Key& CreateKey(const QString& path);
    bool DeleteKey(const QString& path);  // with every sub-key
    const Value* FindValue(const QString& path, const QString& name) const;
    void SetValue(const QString& path, const QString& name, const RegValue& value);
    bool DeleteValue(const QString& path, const QString& name);
    QStringList SubKeyNames(const QString& path) const;

    const QList<Key>& Keys() const { return m_keys; }

private:
    QList<Key> m_keys;
};

// Normalises a key path: backslash separators, no empty components.
QString NormaliseKeyPath(const QString& path);
