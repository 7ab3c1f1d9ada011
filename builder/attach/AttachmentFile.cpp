#include "builder/attach/AttachmentFile.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

#include <unistd.h>

namespace AttachmentFile {

namespace {

const char kUtf16LeByteOrderMark[] = "\xFF\xFE";
const char kTextPlain[] = "text/plain";

}  // namespace

QString DisplayName(const QString& path, const QString& alias) {
    if (!alias.isEmpty()) return alias;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/')) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

QString Extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.mid(dot);
}

QString LookupContentType(const QString& extension, const QString& mimeTypesPath) {
    if (!extension.startsWith('.') || extension.size() < 2) return {};
    const QString wanted = extension.mid(1);
    QFile file(mimeTypesPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    // Each line: a type, then the extensions (without dots) that carry it.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList fields = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (fields.at(i).compare(wanted, Qt::CaseInsensitive) == 0) return fields.at(0);
        }
    }
    return {};
}

QString ContentType(const QString& name, const QByteArray& leadingBytes,
                    const QString& mimeTypesPath) {
    QString type = LookupContentType(Extension(name), mimeTypesPath);
    if (type.isEmpty()) return QString::fromLatin1(kDefaultContentType);
    if (type.compare(kTextPlain, Qt::CaseInsensitive) == 0 &&
        leadingBytes.startsWith(QByteArray(kUtf16LeByteOrderMark, 2)))
        type = QString::fromLatin1(kDefaultContentType);
    return type;
}

QString ContentType(const QString& name, QIODevice& file, const QString& mimeTypesPath) {
    return ContentType(name, file.peek(2), mimeTypesPath);
}

QString ContentTypeOfDescriptor(const QString& name, int fileDescriptor,
                                const QString& mimeTypesPath) {
    char leading[2];
    const ssize_t count = ::pread(fileDescriptor, leading, sizeof leading, 0);
    return ContentType(name, QByteArray(leading, count > 0 ? int(count) : 0), mimeTypesPath);
}

QByteArray FormPartHeaders(const char* fieldName, const QString& fileName,
                           const QString& contentType) {
    return QByteArray("Content-Disposition: form-data; name=\"") + fieldName + "\"; filename=\"" +
           fileName.toUtf8() + "\"\r\nContent-Type: " + contentType.toUtf8() + "\r\n";
}

}  // namespace AttachmentFile
