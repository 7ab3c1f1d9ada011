/*
 * Judges the SOAP answers to the EWS steps of the draft builder and, on success, reads the values
 * the next step needs. Parse builds a small tree of SNode from the body. ReadTree finds either a
 * SOAP Fault or the operation's ResponseMessage and fills an SOutcome, and Judge combines that
 * with the HTTP status into a verdict whose failure text comes from StepText and FailureText. Each
 * step reader parses once, judges, then searches the same tree for its id, change key, query
 * string or dictionary; UserOptions and Resolution let chosen error codes pass. DraftUrl joins a
 * mailbox address and a read-form query.
 */
#include "builder/ews/EwsAnswers.h"

#include <QUrl>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

#include "builder/BuildErrorText.h"
#include "builder/ews/EwsMessages.h"
#include "common/Language.h"

namespace EwsAnswers {

namespace {

using namespace BuildErrorText;

// One XML element: its namespace URI, local name, its own character data and the children it owns.
// The whole tree is released with the root's unique_ptr.
struct SNode {
    QString ns, name, text;
    QXmlStreamAttributes attributes;
    std::vector<std::unique_ptr<SNode>> children;

    QString Attribute(const char* attributeName) const {
        return attributes.value(QLatin1String(attributeName)).toString();
    }
    // Depth-first search by namespace and local name.
    const SNode* Find(const char* nodeNs, const QString& nodeName) const {
        // The node itself is checked before its children, so a search can return the node it
        // starts from.
        if (name == nodeName && ns == QLatin1String(nodeNs)) return this;
        for (const auto& c : children)
            if (const SNode* found = c->Find(nodeNs, nodeName)) return found;
        return nullptr;
    }
    // Only direct children are looked at, and the first match wins.
    QString ChildText(const char* nodeNs, const char* nodeName) const {
        for (const auto& c : children)
            if (c->name == QLatin1String(nodeName) && c->ns == QLatin1String(nodeNs))
                return c->text;
        return {};
    }
};

std::unique_ptr<SNode> Parse(const QByteArray& body) {
    QXmlStreamReader reader(body);
    std::unique_ptr<SNode> root;
    // open is the chain of elements not yet closed. Character data goes to the innermost one, so a
    // parent's text holds none of its children's.
    std::vector<SNode*> open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            auto node = std::make_unique<SNode>();
            node->ns = reader.namespaceUri().toString();
            node->name = reader.name().toString();
            node->attributes = reader.attributes();
            SNode* raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
        } else if (token == QXmlStreamReader::EndElement) {
            open.pop_back();
        } else if (token == QXmlStreamReader::Characters && !open.empty()) {
            open.back()->text += reader.text();
        }
    }
    // Any XML error, a truncated body included, gives nullptr, which ReadTree treats as no answer.
    if (reader.hasError()) return nullptr;
    return root;
}

int StepText(const char* operation) {
    const QLatin1String op(operation);
    // Maps the operation name to the text id used in failure messages. Any name not listed,
    // DeleteItem among them, gets the delete text.
    if (op == QLatin1String("GetUserConfiguration")) return kEwsOptionsFailed;
    if (op == QLatin1String("CreateItem")) return kSaveFailed;
    if (op == QLatin1String("GetItem")) return kEwsDraftUrlFailed;
    if (op == QLatin1String("CreateAttachment")) return kUploadFailed;
    if (op == QLatin1String("ResolveNames")) return kEwsResolveFailed;
    if (op == QLatin1String("SendItem")) return kSendFailed;
    return kDeleteFailed;
}

SOutcome ReadTree(const SNode* root, const char* operation) {
    SOutcome out;
    // A failed parse leaves bAnswered false, so FailureText reports only the HTTP status.
    if (!root) return out;
    if (const SNode* fault = root->Find(EwsMessages::kSoapNs, QStringLiteral("Fault"))) {
        out.bAnswered = true;
        out.bFault = true;
        // The detail's ResponseCode names the EWS error; faultcode carries it prefixed.
        const SNode* code = fault->Find(EwsMessages::kErrorsNs, QStringLiteral("ResponseCode"));
        // Without a detail ResponseCode, faultcode is used with its prefix cut off, so
        // "a:ErrorServerBusy" becomes "ErrorServerBusy". faultcode and faultstring are looked up
        // as unqualified direct children of Fault.
        out.sResponseCode =
            code ? code->text.trimmed() : fault->ChildText("", "faultcode").trimmed();
        const qsizetype colon = out.sResponseCode.indexOf(QChar(':'));
        if (!code && colon >= 0) out.sResponseCode = out.sResponseCode.mid(colon + 1);
        out.sMessageText = fault->ChildText("", "faultstring").trimmed();
        return out;
    }
    // The message element is named after the operation: "CreateItem" looks for
    // CreateItemResponseMessage in the messages namespace.
    const SNode* message = root->Find(EwsMessages::kMessagesNs,
                                      QLatin1String(operation) + QLatin1String("ResponseMessage"));
    if (!message) return out;
    out.bAnswered = true;
    out.sResponseClass = message->Attribute("ResponseClass");
    out.sResponseCode = message->ChildText(EwsMessages::kMessagesNs, "ResponseCode").trimmed();
    out.sMessageText = message->ChildText(EwsMessages::kMessagesNs, "MessageText").trimmed();
    return out;
}

bool Succeeded(unsigned long status, const SOutcome& o) {
    // Warning counts as failure. Only ResponseClass Success, with HTTP 200 and no fault, passes.
    return status == 200 && o.bAnswered && !o.bFault &&
           o.sResponseClass == QLatin1String("Success");
}

// The common judgement: a success leaves the step to read its values from the tree.
SAnswerVerdict Judge(unsigned long status, const QString& headers, const SOutcome& o,
                     const char* operation) {
    if (Succeeded(status, o)) return Verdict(true, {}, headers);
    return Verdict(false, FailureText(StepText(operation), status, o), headers);
}

}  // namespace

SOutcome Read(unsigned long status, const QByteArray& body, const char* operation) {
    // Reading does not depend on the status; callers pass it to Judge separately.
    Q_UNUSED(status);
    const std::unique_ptr<SNode> root = Parse(body);
    return ReadTree(root.get(), operation);
}

QString FailureText(int stepText, unsigned long status, const SOutcome& o) {
    // When neither a response message nor a fault was found, only the status is reported.
    // Otherwise the text reads as the code, then ": " and the message if there is one, then the
    // status line.
    if (!o.bAnswered) return UnexpectedStatus(stepText, status);
    QString what =
        o.sResponseCode.isEmpty() ? QStringLiteral("(no response code)") : o.sResponseCode;
    if (!o.sMessageText.isEmpty()) what += QStringLiteral(": ") + o.sMessageText;
    return ErrorPage(stepText, what) + LoadText(kStatusCode) + ": " + QString::number(status) +
           "\n\n";
}

SAnswerVerdict UserOptions(unsigned long status, const QString& headers, const QByteArray& body,
                           SUserOptions& options) {
    options = {};
    const char* op = "GetUserConfiguration";
    const std::unique_ptr<SNode> root = Parse(body);
    const SOutcome o = ReadTree(root.get(), op);
    // A mailbox whose user never saved OWA options has none: no font, no signature.
    if (status == 200 && o.bAnswered && o.sResponseCode == QLatin1String("ErrorItemNotFound"))
        return Verdict(true, {}, headers);
    SAnswerVerdict verdict = Judge(status, headers, o, op);
    if (!verdict.bOk) return verdict;
    options.bFound = true;
    // root is non-null here, because a passing verdict needs bAnswered, and ReadTree sets that
    // only on a parsed tree.
    const SNode* dictionary = root->Find(EwsMessages::kTypesNs, QStringLiteral("Dictionary"));
    if (!dictionary) return verdict;
    for (const auto& entry : dictionary->children) {
        const SNode* key = entry->Find(EwsMessages::kTypesNs, QStringLiteral("DictionaryKey"));
        const SNode* value = entry->Find(EwsMessages::kTypesNs, QStringLiteral("DictionaryValue"));
        if (!key || !value) continue;
        // Keys are lower-cased so that lookups do not depend on the server's casing. A later
        // duplicate key replaces the earlier value.
        options.values.insert(key->ChildText(EwsMessages::kTypesNs, "Value").toLower(),
                              value->ChildText(EwsMessages::kTypesNs, "Value"));
    }
    return verdict;
}

SAnswerVerdict CreatedDraft(unsigned long status, const QString& headers, const QByteArray& body,
                            QByteArray& itemId, QByteArray& changeKey) {
    const char* op = "CreateItem";
    const std::unique_ptr<SNode> root = Parse(body);
    SAnswerVerdict verdict = Judge(status, headers, ReadTree(root.get(), op), op);
    if (!verdict.bOk) return verdict;
    const SNode* id = root->Find(EwsMessages::kTypesNs, QStringLiteral("ItemId"));
    // Both Id and ChangeKey are handed on, so a success that lacks either is turned into an
    // unreadable-answer failure.
    if (!id || id->Attribute("Id").isEmpty() || id->Attribute("ChangeKey").isEmpty())
        return Verdict(false, Unreadable(kSaveFailed), headers);
    itemId = id->Attribute("Id").toLatin1();
    changeKey = id->Attribute("ChangeKey").toLatin1();
    return verdict;
}

SAnswerVerdict ReadForm(unsigned long status, const QString& headers, const QByteArray& body,
                        QString& queryString) {
    const char* op = "GetItem";
    const std::unique_ptr<SNode> root = Parse(body);
    SAnswerVerdict verdict = Judge(status, headers, ReadTree(root.get(), op), op);
    if (!verdict.bOk) return verdict;
    const SNode* form =
        root->Find(EwsMessages::kTypesNs, QStringLiteral("WebClientReadFormQueryString"));
    // Without its query the address would open OWA's start page, not the draft.
    if (!form || !form->text.contains(QChar('?')))
        return Verdict(false, Unreadable(kEwsDraftUrlFailed), headers);
    queryString = form->text.trimmed();
    return verdict;
}

SAnswerVerdict CreatedAttachment(unsigned long status, const QString& headers,
                                 const QByteArray& body, QByteArray& changeKey) {
    const char* op = "CreateAttachment";
    const std::unique_ptr<SNode> root = Parse(body);
    SAnswerVerdict verdict = Judge(status, headers, ReadTree(root.get(), op), op);
    if (!verdict.bOk) return verdict;
    const SNode* id = root->Find(EwsMessages::kTypesNs, QStringLiteral("AttachmentId"));
    if (!id || id->Attribute("RootItemChangeKey").isEmpty())
        return Verdict(false, Unreadable(kUploadFailed), headers);
    // The caller receives the parent draft's new change key, which replaces the one from
    // CreatedDraft.
    changeKey = id->Attribute("RootItemChangeKey").toLatin1();
    return verdict;
}

SAnswerVerdict Resolution(unsigned long status, const QString& headers, const QByteArray& body,
                          bool& resolved) {
    // resolved is reset first, so every failing return leaves it false.
    resolved = false;
    const char* op = "ResolveNames";
    const SOutcome o = Read(status, body, op);
    // No match or several matches still pass, with resolved false.
    if (status == 200 && o.bAnswered &&
        (o.sResponseCode == QLatin1String("ErrorNameResolutionNoResults") ||
         o.sResponseCode == QLatin1String("ErrorNameResolutionMultipleResults")))
        return Verdict(true, {}, headers);
    SAnswerVerdict verdict = Judge(status, headers, o, op);
    resolved = verdict.bOk;
    return verdict;
}

SAnswerVerdict Sent(unsigned long status, const QString& headers, const QByteArray& body) {
    return Judge(status, headers, Read(status, body, "SendItem"), "SendItem");
}

SAnswerVerdict Deleted(unsigned long status, const QString& headers, const QByteArray& body) {
    return Judge(status, headers, Read(status, body, "DeleteItem"), "DeleteItem");
}

QString DraftUrl(const QString& mailboxUrl, const QString& readFormQueryString) {
    // Example: the mailbox "X/owa/?p=1" and the query "Y/owa/?ItemID=Z" give "X/owa/?ItemID=Z".
    // Everything before the query's '?' is dropped, and the mailbox's own query is cut off.
    const qsizetype query = readFormQueryString.indexOf(QChar('?'));
    // A query string without '?' gives an empty address.
    if (query < 0) return {};
    QString base = mailboxUrl;
    const qsizetype own = base.indexOf(QChar('?'));
    if (own >= 0) base.truncate(own);
    return base + readFormQueryString.mid(query);
}

}  // namespace EwsAnswers
