#pragma once

#include <QByteArray>
#include <QString>

// The escapes every OWA request body of the builder is written with. OWA reads its
// `<params>` documents as XML whose text is itself HTML, so a value typed by the user
// is HTML-escaped once and then XML-encoded, and carries each character escaped once.
namespace OwaTextCodec {

// "&" "<" ">" "'" "\"" as HTML entities.
QString HtmlEscape(const QString& text);
QByteArray HtmlEscape(const QByteArray& text);

// UTF-8 of the text with "\"" "<" ">" as entities; "&" is left alone because the
// values that pass through here have already been HTML-escaped.
QByteArray XmlTextEncode(const QString& text);

// Every byte of the UTF-8 text that is not an ASCII letter or digit as %XX.
QByteArray UrlEncode(const QByteArray& utf8);

// The entities OWA writes into attribute values, turned back into characters.
QByteArray DecodeAttributeEntities(const QByteArray& text);

// A script string literal's escapes: \r \n \t as control characters, any other
// backslash keeps the character after it.
QByteArray UnescapeScriptText(const QByteArray& text);

// Replaces the first "%s" of a template by the value. The value is never scanned
// again, so "%" characters in a signature or a compose font stay as they are.
QString FillTemplate(const QString& templ, const QString& value);
QByteArray FillTemplate(const QByteArray& templ, const QByteArray& value);

}  // namespace OwaTextCodec
