#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// The bytes of a fixture page in tests/builder/pages, as the server would send them.
inline QByteArray LoadPage(const char* name) {
    QFile file(QString::fromUtf8(KP_BUILDER_PAGES) + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "missing fixture " << name;
    return file.readAll();
}
