#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

// A page as the server sends it, read from tests/discovery/pages/.
inline QString LoadPage(const char* name) {
    QFile file(QStringLiteral(KP_DISCOVERY_PAGES) + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing page fixture " << name;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

inline QByteArray LoadAnsiPage(const char* name) { return LoadPage(name).toUtf8(); }
