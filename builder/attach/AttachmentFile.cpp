/*
 * Works out what an upload tells the server about a file: the name it goes under, a content type
 * looked up by extension in a mime.types file or the registry and downgraded for UTF-16 text, and
 * the multipart header lines that carry both. Callers may pass bytes, an open device or a raw
 * descriptor, and all three meet in one ContentType.
 */
#include "builder/attach/AttachmentFile.h"

#include "platform/Registry.h"
#include "platform/RegistryVirtualValues.h"

#include <QFile>
#include <QIODevice>
#include <QUrl>

#include <unistd.h>

namespace AttachmentFile {

namespace {

const char kUtf16LeByteOrderMark[] = "\xFF\xFE";
const char kTextPlain[] = "text/plain";
const char kContentTypeValue[] = "Content Type";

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
    // "report.tar.gz" gives ".gz"; "README" gives "README", which then finds nothing in a
    // mime.types file.
    return dot < 0 ? name : name.mid(dot);
}

QString LookupContentType(const QString& extension, const QString& mimeTypesPath) {
    if (!mimeTypesPath.isEmpty()) {
        // A mime.types file lists extensions without their dot; a name without any dot
        // has no extension there.
        if (!extension.startsWith('.')) return {};
        return ContentTypeForExtension(extension.mid(1), mimeTypesPath);
    }
    RegValue value;
    if (!RegQueryValue(HKEY_CLASSES_ROOT, extension, kContentTypeValue, value)) return {};
    return value.Text();
}

QString ContentType(const QString& name, const QByteArray& leadingBytes,
                    const QString& mimeTypesPath) {
    QString type = LookupContentType(Extension(name), mimeTypesPath);
    if (type.isEmpty()) return QString::fromLatin1(kDefaultContentType);
    // The comparison ignores case, and fewer than two leading bytes never match the mark.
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
    // pread at offset 0 leaves the descriptor's position alone; a failed or empty read leaves the
    // extension alone to decide the type.
    const ssize_t count = ::pread(fileDescriptor, leading, sizeof leading, 0);
    return ContentType(name, QByteArray(leading, count > 0 ? int(count) : 0), mimeTypesPath);
}

bool HasForbiddenNameCharacter(const QString& name) {
    return name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(0));
}

QByteArray FormPartHeaders(const char* fieldName, const QString& fileName,
                           const QString& contentType) {
    QByteArray name = fileName.toUtf8();
    for (char& c : name)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    bool extended = false;
    QByteArray quoted;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') quoted += '\\';
        // Bytes of 0x80 and above do not set it, so a UTF-8 name with accents goes only in the
        // quoted form. A name such as a"b.txt gets the escaped quoted form plus
        // filename*=UTF-8''a%22b.txt.
        if (c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F) extended = true;
        quoted += c;
    }
    QByteArray headers = QByteArray("Content-Disposition: form-data; name=\"") + fieldName +
                         "\"; filename=\"" + quoted + '"';
    // RFC 5987 attr-char: ALPHA DIGIT and !#$&+-.^_`|~ stand as they are.
    if (extended)
        headers +=
            "; filename*=UTF-8''" + QUrl::toPercentEncoding(QString::fromUtf8(name), "!#$&+^`|");
    // The result ends with a single CRLF; no blank line after the headers is added here.
    return headers + "\r\nContent-Type: " + contentType.toUtf8() + "\r\n";
}

}  // namespace AttachmentFile
