/*
 * Turns a request body into a tree of XmlNode elements and answers lookups on it by namespace URI
 * and local name, so the client's prefixes never matter. parseXml walks the QXmlStreamReader
 * events once, keeping a stack of the open elements, and the tree owns every node through shared
 * pointers from the root down. xmlEscape reuses the HTML escaping.
 */
#include "EwsXml.h"

#include "HttpMessage.h"

#include <QXmlStreamReader>

namespace owasim {

// Returns the first attribute with this unqualified name. A missing attribute and an empty value
// both give an empty array, and hasAttribute tells the two apart.
QByteArray XmlNode::attribute(const QByteArray& attributeName) const {
    for (const auto& a : attributes)
        if (a.first == attributeName) return a.second;
    return {};
}

bool XmlNode::hasAttribute(const QByteArray& attributeName) const {
    for (const auto& a : attributes)
        if (a.first == attributeName) return true;
    return false;
}

const XmlNode* XmlNode::child(const char* childNs, const char* childName) const {
    for (const auto& c : children)
        if (c->is(childNs, childName)) return c.get();
    return nullptr;
}

QList<const XmlNode*> XmlNode::childrenNamed(const char* childNs, const char* childName) const {
    QList<const XmlNode*> out;
    for (const auto& c : children)
        if (c->is(childNs, childName)) out.append(c.get());
    return out;
}

std::shared_ptr<XmlNode> parseXml(const QByteArray& document, QByteArray* error) {
    QXmlStreamReader reader(document);
    std::shared_ptr<XmlNode> root;
    // Holds raw pointers to the elements not yet closed, innermost last. The nodes stay alive
    // because root or a parent's children list holds them.
    QList<XmlNode*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                auto node = std::make_shared<XmlNode>();
                node->ns = reader.namespaceUri().toUtf8();
                node->name = reader.name().toUtf8();
                for (const QXmlStreamAttribute& a : reader.attributes())
                    if (a.namespaceUri().isEmpty())
                        node->attributes.append({a.name().toUtf8(), a.value().toUtf8()});
                if (open.isEmpty())
                    root = node;
                else
                    open.last()->children.append(node);
                open.append(node.get());
                break;
            }
            case QXmlStreamReader::EndElement:
                open.removeLast();
                break;
            case QXmlStreamReader::Characters:
                // Text goes only to the innermost open element. Whitespace between child elements
                // therefore lands in the parent's text, and text outside the root element is
                // dropped.
                if (!open.isEmpty()) open.last()->text += reader.text().toUtf8();
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) {
        *error = "the request is not well-formed XML: " + reader.errorString().toUtf8();
        return nullptr;
    }
    // A document with no reader error but no element still yields null, with its own reason.
    // Callers must pass a non-null `error`, since both failure paths write through it.
    if (!root) *error = "the request holds no XML element";
    return root;
}

QByteArray xmlEscape(const QByteArray& text) {
    // The HTML escapes are XML's too ("&#39;" included).
    return htmlEscape(text);
}

}  // namespace owasim
