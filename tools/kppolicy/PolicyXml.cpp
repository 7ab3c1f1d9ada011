/*
 * Converts between the editable XML policy form and lists of CPolicy, and builds a starting
 * template from the built-in definitions. ReadPolicyXml parses the document with pugixml and hands
 * each <policy> of the two sections to ReadOne. ReadOne fills the id, name, type, reset flags and
 * a type-specific value, and uses FindPolicyDefinition to supply a left-out name or type.
 * WritePolicyXml walks the lists the other way and writes every field explicitly. TemplatePolicies
 * fills both lists from PolicyDefinitions.
 */
#include "tools/kppolicy/PolicyXml.h"

#include <pugixml.hpp>

#include <sstream>

#include "common/PolicyFormat.h"

namespace {

// pugixml's child_value gives an empty string for a missing node, so an absent element reads as
// empty text here.
QString Text(const pugi::xml_node& node) { return QString::fromUtf8(node.child_value()); }

// Only exactly "0" or "1" is accepted after trimming, so a missing element fails. On failure bit
// is left unchanged and error names the element, e.g. "<allowreset> must be 0 or 1".
bool ReadBit(const pugi::xml_node& policy, const char* name, bool& bit, QString& error) {
    const QString text = Text(policy.child(name)).trimmed();
    if (text != QLatin1String("0") && text != QLatin1String("1")) {
        error = QStringLiteral("<%1> must be 0 or 1").arg(QLatin1String(name));
        return false;
    }
    bit = text == QLatin1String("1");
    return true;
}

// Fills policy from one <policy> element and returns false with error set at the first problem. An
// id not among the definitions must carry its own <type>, and its name is then empty unless <name>
// is given.
bool ReadOne(const pugi::xml_node& node, CPolicy& policy, QString& error) {
    bool ok = false;
    // toInt fails on empty or non-numeric text, so a missing <id> is rejected, and so are "0" and
    // "-3" by the sign check.
    policy.nId = Text(node.child("id")).trimmed().toInt(&ok);
    if (!ok || policy.nId <= 0) {
        error = QStringLiteral("a policy needs a positive <id>");
        return false;
    }
    const PolicyDefinition* known = FindPolicyDefinition(policy.nId);
    // An explicit <name> wins over the definition's name, even when it is empty.
    policy.sName = node.child("name") ? Text(node.child("name"))
                                      : (known ? QString::fromUtf8(known->name) : QString());
    if (node.child("type")) {
        if (!PolicyTypeFromName(Text(node.child("type")).trimmed(), policy.nType)) {
            error = QStringLiteral("policy %1: unknown <type>").arg(policy.nId);
            return false;
        }
    } else if (known) {
        policy.nType = known->type;
    } else {
        error = QStringLiteral("policy %1: <type> is missing").arg(policy.nId);
        return false;
    }
    // Short-circuit: enableallowreset is checked only if allowreset passed. ReadBit's message is
    // then prefixed, e.g. "policy 7: <allowreset> must be 0 or 1".
    if (!ReadBit(node, "allowreset", policy.bAllowReset, error) ||
        !ReadBit(node, "enableallowreset", policy.bEnableAllowReset, error)) {
        error = QStringLiteral("policy %1: %2").arg(policy.nId).arg(error);
        return false;
    }
    const pugi::xml_node value = node.child("value");
    switch (policy.nType) {
        case CPolicy::String:
            // String values are taken untrimmed, so leading and trailing spaces are kept.
            policy.sValue = Text(value);
            return true;
        case CPolicy::Opt_Enable:
        case CPolicy::Opt_True: {
            // Boolean types reuse ReadBit on <value>, so a value such as "true" or an empty value
            // is rejected.
            if (!ReadBit(node, "value", policy.bValue, error)) {
                error = QStringLiteral("policy %1: %2").arg(policy.nId).arg(error);
                return false;
            }
            return true;
        }
        case CPolicy::Multi_valued:
        case CPolicy::Single_valued: {
            int chosen = 0;
            // Items are read in document order. Each needs <c> of 0 or 1, while its <v> may be
            // empty.
            for (const pugi::xml_node item : value.children("it")) {
                CPolicy::Multi_Value entry;
                entry.sText = Text(item.child("v"));
                bool bit = false;
                if (!ReadBit(item, "c", bit, error)) {
                    error = QStringLiteral("policy %1: item %2").arg(policy.nId).arg(error);
                    return false;
                }
                entry.nChosen = bit ? 1 : 0;
                chosen += entry.nChosen;
                policy.list.append(entry);
            }
            if (policy.list.isEmpty()) {
                error =
                    QStringLiteral("policy %1: at least one <it> item is needed").arg(policy.nId);
                return false;
            }
            // Example: items with c 0, 0, 1 give chosen 1 and pass, while 1, 1, 0 give 2 and fail.
            // Multi_valued accepts any count, including none chosen.
            if (policy.nType == CPolicy::Single_valued && chosen != 1) {
                error =
                    QStringLiteral("policy %1: exactly one item must be chosen").arg(policy.nId);
                return false;
            }
            return true;
        }
    }
    return false;
}

// The section element must exist even if it is empty. Policies are appended in document order, and
// the first bad one stops the read, leaving the earlier ones in list.
bool ReadSection(const pugi::xml_node& root, const char* name, QList<CPolicy>& list,
                 QString& error) {
    const pugi::xml_node section = root.child(name);
    if (!section) {
        error = QStringLiteral("<%1> is missing").arg(QLatin1String(name));
        return false;
    }
    for (const pugi::xml_node node : section.children("policy")) {
        CPolicy policy;
        if (!ReadOne(node, policy, error)) return false;
        list.append(policy);
    }
    return true;
}

// Creates <name>text</name>; an empty QString gives an empty element.
void AppendText(pugi::xml_node parent, const char* name, const QString& text) {
    parent.append_child(name).text().set(text.toUtf8().constData());
}

// Writes name and type even where ReadOne could infer them, then the value in the shape that
// matches nType.
void WriteSection(pugi::xml_node root, const char* name, const QList<CPolicy>& list) {
    pugi::xml_node section = root.append_child(name);
    for (const CPolicy& policy : list) {
        pugi::xml_node node = section.append_child("policy");
        AppendText(node, "id", QString::number(policy.nId));
        AppendText(node, "name", policy.sName);
        AppendText(node, "type", PolicyTypeName(policy.nType));
        AppendText(node, "allowreset",
                   policy.bAllowReset ? QStringLiteral("1") : QStringLiteral("0"));
        AppendText(node, "enableallowreset",
                   policy.bEnableAllowReset ? QStringLiteral("1") : QStringLiteral("0"));
        switch (policy.nType) {
            case CPolicy::String:
                AppendText(node, "value", policy.sValue);
                break;
            case CPolicy::Opt_Enable:
            case CPolicy::Opt_True:
                AppendText(node, "value",
                           policy.bValue ? QStringLiteral("1") : QStringLiteral("0"));
                break;
            case CPolicy::Multi_valued:
            case CPolicy::Single_valued: {
                pugi::xml_node value = node.append_child("value");
                for (const CPolicy::Multi_Value& item : policy.list) {
                    pugi::xml_node it = value.append_child("it");
                    AppendText(it, "v", item.sText);
                    // nChosen is written as its number; ReadOne accepts only 0 or 1 here.
                    AppendText(it, "c", QString::number(item.nChosen));
                }
                break;
            }
        }
    }
}

}  // namespace

bool ReadPolicyXml(const QByteArray& xml, QList<CPolicy>& userPolicies,
                   QList<CPolicy>& installPolicies, QString& error) {
    // Both lists are emptied first, so after a failed read they hold only what was read before the
    // error.
    userPolicies.clear();
    installPolicies.clear();
    pugi::xml_document document;
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's only child, so a
    // String value made only of spaces survives parsing.
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.constData(), static_cast<size_t>(xml.size()),
                             pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed) {
        error = QStringLiteral("not well-formed XML: %1 at offset %2")
                    .arg(QString::fromUtf8(parsed.description()))
                    .arg(parsed.offset);
        return false;
    }
    // The root element's name is not checked. An empty document yields a null root, and
    // ReadSection then reports that <userpolicy> is missing.
    const pugi::xml_node root = document.document_element();
    return ReadSection(root, "userpolicy", userPolicies, error) &&
           ReadSection(root, "installpolicy", installPolicies, error);
}

QByteArray WritePolicyXml(const QList<CPolicy>& userPolicies,
                          const QList<CPolicy>& installPolicies) {
    pugi::xml_document document;
    // The root and section names match the ones ReadPolicyXml looks up.
    pugi::xml_node root = document.append_child("kitepostpolicy");
    WriteSection(root, "userpolicy", userPolicies);
    WriteSection(root, "installpolicy", installPolicies);
    std::ostringstream out;
    // Indented by two spaces per level; pugixml's default format also writes an XML declaration
    // first.
    document.save(out, "  ");
    return QByteArray::fromStdString(out.str());
}

void TemplatePolicies(QList<CPolicy>& userPolicies, QList<CPolicy>& installPolicies) {
    userPolicies.clear();
    installPolicies.clear();
    // Definitions keep their order; ids of 200 and above go to the install list and the rest to
    // the user list.
    for (const PolicyDefinition& definition : PolicyDefinitions()) {
        CPolicy policy;
        policy.nId = definition.id;
        policy.sName = QString::fromUtf8(definition.name);
        policy.nType = definition.type;
        // Templates allow reset, and bValue takes the definition's default whatever the type.
        policy.bAllowReset = true;
        policy.bValue = definition.defaultValue;
        // Up to three items per definition: null entries are skipped and every item starts
        // unchosen.
        for (const char* item : {definition.item0, definition.item1, definition.item2}) {
            if (item) policy.list.append({QString::fromUtf8(item), 0});
        }
        // A single choice needs exactly one chosen item: the last one ("No action").
        if (policy.nType == CPolicy::Single_valued && !policy.list.isEmpty())
            policy.list.last().nChosen = 1;
        (definition.id >= 200 ? installPolicies : userPolicies).append(policy);
    }
}
