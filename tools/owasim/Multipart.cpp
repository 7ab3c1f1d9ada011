/*
 * Splits a multipart/form-data request body into named parts and refuses any framing that strays
 * from the strict shape. parseMultipart checks the Content-Type and finds its boundary with
 * headerParam. It then walks the body from delimiter to delimiter, reading each part's header
 * block, its name and file name, and its data. On the first error it stops and returns the form
 * with error set, keeping the parts already read, so callers must check error before trusting
 * parts.
 */
#include "Multipart.h"

namespace owasim {

namespace {

// Reads a parameter such as name="x" from a header value, walking the parameters in
// order so that text inside a quoted value is never taken for a parameter. Quoted values
// may hold any byte (the client sends UTF-8 file names as they are); a backslash escapes
// the byte after it.
bool headerParam(const QByteArray& value, const QByteArray& key, QByteArray* out) {
    // Each round reads one parameter name and then an optional value, and compares the name only
    // after the value is consumed, so for a="name=x" a look-up of name finds nothing.
    int pos = 0;
    const int size = int(value.size());
    while (pos < size) {
        while (pos < size && (value[pos] == ';' || value[pos] == ' ' || value[pos] == '\t')) ++pos;
        int nameEnd = pos;
        while (nameEnd < size && value[nameEnd] != '=' && value[nameEnd] != ';') ++nameEnd;
        const QByteArray name = value.mid(pos, nameEnd - pos).trimmed();
        pos = nameEnd;
        QByteArray text;
        if (pos < size && value[pos] == '=') {
            ++pos;
            if (pos < size && value[pos] == '"') {
                ++pos;
                bool closed = false;
                while (pos < size) {
                    const char c = value[pos++];
                    if (c == '"') {
                        closed = true;
                        break;
                    }
                    if (c == '\\' && pos < size) {
                        text += value[pos++];
                        continue;
                    }
                    text += c;
                }
                // A quote left open fails the look-up of any key not already found before it.
                if (!closed) return false;
            } else {
                int end = pos;
                while (end < size && value[end] != ';') ++end;
                text = value.mid(pos, end - pos).trimmed();
                pos = end;
            }
        }
        // The whole name is compared, ignoring case, so filename never matches filename*; a bare
        // token such as form-data yields an empty value.
        if (name.compare(key, Qt::CaseInsensitive) == 0) {
            *out = text;
            return true;
        }
    }
    return false;
}

// A file name: filename*=UTF-8''<percent-encoded> wins over filename="..." (RFC 6266).
bool fileNameParam(const QByteArray& disposition, QByteArray* out) {
    QByteArray extended;
    if (headerParam(disposition, "filename*", &extended) &&
        extended.toLower().startsWith("utf-8''")) {
        *out = QByteArray::fromPercentEncoding(extended.mid(7));
        return true;
    }
    return headerParam(disposition, "filename", out);
}

}  // namespace

// Returns the first part with exactly this name (case-sensitive); the pointer stays valid only
// while parts is unchanged.
const FormPart* MultipartForm::part(const QByteArray& name) const {
    for (const FormPart& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

MultipartForm parseMultipart(const Request& request) {
    MultipartForm form;
    const QByteArray type = request.header("Content-Type");
    if (request.contentTypeBase() != "multipart/form-data") {
        form.error = "Content-Type is not multipart/form-data: " + type;
        return form;
    }
    QByteArray boundary;
    // A boundary longer than 70 bytes is refused, which is the limit the multipart format sets.
    if (!headerParam(type, "boundary", &boundary) || boundary.isEmpty() || boundary.size() > 70) {
        form.error = "multipart Content-Type without a usable boundary";
        return form;
    }
    const QByteArray& body = request.body;
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter + "\r\n")) {
        form.error = "body does not start with the boundary line --" + boundary;
        return form;
    }
    // pos now points just past the first delimiter line. Later delimiters are sought together with
    // their leading CRLF, which belongs to the delimiter and not to the data of the part before
    // it.
    int pos = delimiter.size() + 2;
    const QByteArray next = "\r\n" + delimiter;
    while (true) {
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        const int partEnd = body.indexOf(next, pos);
        if (partEnd < 0) {
            form.error = "closing boundary missing";
            return form;
        }
        // The blank line must come before the next delimiter; otherwise the headers would run into
        // it.
        if (headEnd < 0 || headEnd + 2 > partEnd) {
            form.error = "part headers not ended by an empty line";
            return form;
        }
        FormPart part;
        QByteArray disposition;
        // The block excludes the final CRLF CRLF, so its last line has no line end. Lines are
        // split on LF and a trailing CR is dropped; CRLF-only endings are checked after the loop.
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            const int colon = l.indexOf(':');
            // A line with no colon, or with a colon first, has no header name and fails the whole
            // form.
            if (colon <= 0) {
                form.error = "malformed part header line: " + l.left(60);
                return form;
            }
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            // Only these two headers are kept; a repeated one overwrites the earlier value, and
            // any other header is ignored.
            if (name == "content-disposition")
                disposition = value;
            else if (name == "content-type")
                part.contentType = value;
        }
        // Every LF must belong to a CRLF, so a bare LF line end is refused even though the split
        // above accepted it.
        if (body.mid(pos, headEnd - pos).count('\n') !=
            body.mid(pos, headEnd - pos).count("\r\n")) {
            form.error = "part header line not ended by CRLF";
            return form;
        }
        // The form-data prefix is matched case-sensitively, and a part without a name parameter
        // fails the form.
        if (!disposition.startsWith("form-data") || !headerParam(disposition, "name", &part.name)) {
            form.error = "part without Content-Disposition: form-data; name=...";
            return form;
        }
        part.hasFileName = fileNameParam(disposition, &part.fileName);
        // The data runs from after the blank line up to, but not including, the CRLF that opens
        // the next delimiter.
        part.data = body.mid(headEnd + 4, partEnd - headEnd - 4);
        form.parts.append(part);
        pos = partEnd + next.size();
        // A delimiter followed by -- is the closing one, and exactly CRLF must follow it up to the
        // end of the body; anything else is refused.
        if (body.mid(pos, 2) == "--") {
            if (body.mid(pos + 2) != "\r\n") {
                form.error = body.size() == pos + 2
                                 ? QByteArray("closing boundary not ended by CRLF")
                                 : QByteArray("data after the closing boundary");
                return form;
            }
            return form;
        }
        // Any other delimiter must end its line with CRLF, and the next part's headers start right
        // after it.
        if (body.mid(pos, 2) != "\r\n") {
            form.error = "boundary line not ended by CRLF";
            return form;
        }
        pos += 2;
    }
}

}  // namespace owasim
