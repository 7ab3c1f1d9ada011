#pragma once

#include <QByteArray>
#include <QList>

#include "HttpMessage.h"

namespace owasim {

struct FormPart {
    QByteArray name;
    QByteArray fileName;
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray data;
};

struct MultipartForm {
    QList<FormPart> parts;
    QByteArray error;  // empty when the body was well framed
    const FormPart* part(const QByteArray& name) const;
};

// Parses a multipart/form-data request strictly: the Content-Type must name a boundary,
// the body must start with the first delimiter, every part needs a Content-Disposition of
// form-data with a name, headers end with an empty line, and the body ends with the closing
// delimiter and its CRLF, with nothing after it.
MultipartForm parseMultipart(const Request& request);

}  // namespace owasim
