#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <memory>

namespace owasim {

namespace EwsNs {
inline constexpr char kSoap[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kMessages[] = "http://schemas.microsoft.com/exchange/services/2006/messages";
inline constexpr char kTypes[] = "http://schemas.microsoft.com/exchange/services/2006/types";
inline constexpr char kErrors[] = "http://schemas.microsoft.com/exchange/services/2006/errors";
}  // namespace EwsNs

// One element of a parsed request: its namespace URI and local name, so that the checks
// hold whatever prefixes the client chose.
struct XmlNode {
    QByteArray ns, name, text;
    QList<QPair<QByteArray, QByteArray>> attributes;  // unqualified attributes only
    QList<std::shared_ptr<XmlNode>> children;

    QByteArray attribute(const QByteArray& attributeName) const;
    bool hasAttribute(const QByteArray& attributeName) const;
    // The first child with this namespace and name, or null.
    const XmlNode* child(const char* childNs, const char* childName) const;
    QList<const XmlNode*> childrenNamed(const char* childNs, const char* childName) const;
    bool is(const char* nodeNs, const char* nodeName) const {
        return ns == nodeNs && name == nodeName;
    }
};

// Parses a whole document; null with the reason in `error` when it is not well-formed.
std::shared_ptr<XmlNode> parseXml(const QByteArray& document, QByteArray* error);

QByteArray xmlEscape(const QByteArray& text);

}  // namespace owasim
