#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// What the server is told about an attachment file: its name and its content type.
namespace AttachmentFile {

inline constexpr char kDefaultContentType[] = "application/octet-stream";

// The name the attachment is shown and uploaded under: the alias when the request
// gave one, otherwise the file's base name. The full local path never leaves the
// machine: it would tell the recipients how the sender's disk is laid out.
QString DisplayName(const QString& path, const QString& alias);

// The extension the content type is looked up by: the name from its last "." on
// (".pdf"), or the whole name when it has no ".".
QString Extension(const QString& name);

// The content type registered for an extension (".pdf"): the registry's
// HKEY_CLASSES_ROOT\.pdf "Content Type", which the platform answers from
// /etc/mime.types when the hive holds none; or, when mimeTypesPath is given, what that
// mime.types file says. Empty when nothing is registered.
QString LookupContentType(const QString& extension, const QString& mimeTypesPath = {});

// The content type of the file part: the registered type of the name's extension,
// application/octet-stream when there is none. A text/plain file that starts with a
// UTF-16 byte order mark goes as application/octet-stream, so that OWA does not
// read it as 8-bit text. leadingBytes are the file's first bytes (two are enough).
QString ContentType(const QString& name, const QByteArray& leadingBytes,
                    const QString& mimeTypesPath = {});
// The same for an open file; its position is left where it was.
QString ContentType(const QString& name, QIODevice& file, const QString& mimeTypesPath = {});
// The same for an open descriptor (as handed to the HTTP client's addSegment); the
// first bytes are read without moving the descriptor's position.
QString ContentTypeOfDescriptor(const QString& name, int fileDescriptor,
                                const QString& mimeTypesPath = {});

// True when a name holds a CR, LF or NUL: it cannot be carried in a header line.
bool HasForbiddenNameCharacter(const QString& name);

// The header lines of a file part of a multipart/form-data post. The name travels as
// UTF-8 inside the quotes, with quotes and backslashes escaped by a backslash; a name
// holding a quote, a backslash or another control character also goes as
// filename*=UTF-8''<percent-encoded>, which a receiver prefers. A CR, LF or NUL left in
// a name (callers refuse such names first) becomes a blank, so it never starts a line.
QByteArray FormPartHeaders(const char* fieldName, const QString& fileName,
                           const QString& contentType);

}  // namespace AttachmentFile
