#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

namespace owasim {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One parsed request as the connection read it. Header names keep their case; look-ups
// ignore it, as HTTP does.
struct Request {
    QByteArray method;
    QByteArray target;  // as sent on the request line
    QByteArray path;    // percent-decoded path without the query
    QByteArray query;   // raw text after the first '?'
    QByteArray version;
    HeaderList headers;
    QByteArray body;
    bool tls = false;
    int localPort = 0;

    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Host name of the Host header without its port, lower-cased.
    QByteArray hostName() const;
    // scheme://host[:port] of this request as seen by the client; the port is the
    // listener's, whatever the Host line carried.
    QByteArray origin() const;
    QByteArray cookie(const QByteArray& name) const;
    QByteArray queryValue(const QByteArray& name) const;
    QByteArray contentTypeBase() const;  // media type, lower-cased, without parameters
};

struct Response {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    bool closeConnection = false;
    // Why the request was refused; empty for an accepted request. Goes to the request log.
    QByteArray rejection;
    // Form values worth showing in the request log (never credentials).
    HeaderList logFields;

    void setHeader(const QByteArray& name, const QByteArray& value);
    void addHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
    void setCookie(const QByteArray& name, const QByteArray& value, bool secure,
                   bool httpOnly = true);
    void expireCookie(const QByteArray& name);
    static Response redirect(const QByteArray& location, int status = 302);
    static Response html(const QByteArray& body, int status = 200);
    static Response reject(int status, const QByteArray& reason);
};

QByteArray reasonPhrase(int status);
QByteArray percentDecode(const QByteArray& text, bool plusIsSpace);
QByteArray percentEncode(const QByteArray& text);
QByteArray htmlEscape(const QByteArray& text);
QByteArray jsEscape(const QByteArray& text);

// Parses an application/x-www-form-urlencoded body into ordered pairs. The client ends
// every body segment with CRLF, which a real server's form reader drops with the line
// end, so a single trailing CRLF is not part of the last value.
struct FormFields {
    QList<QPair<QByteArray, QByteArray>> pairs;
    bool ok = true;
    QByteArray error;
    QByteArray value(const QByteArray& name) const;
    bool has(const QByteArray& name) const;
};
FormFields parseUrlEncodedForm(QByteArray body);

// Checks that a form carries exactly the required fields (and only allowed extra ones).
// Returns the reason for refusing it, or an empty text.
QByteArray checkFormFields(const FormFields& form, const QList<QByteArray>& required,
                           const QList<QByteArray>& optional = {});

QByteArray stripTrailingCrlf(QByteArray body);
bool isValidUtf8(const QByteArray& text);
// Percent-encodes a path, keeping its slashes.
QByteArray encodePath(const QByteArray& path);

}  // namespace owasim
