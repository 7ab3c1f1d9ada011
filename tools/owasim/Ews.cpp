// The build 15 front end's Exchange Web Services endpoint, /EWS/Exchange.asmx: SOAP 1.1
// over HTTP Basic authentication, the operations a draft needs (CreateItem, GetItem,
// CreateAttachment, ResolveNames, SendItem, DeleteItem, GetUserConfiguration), and the
// checks a real server makes on them.
#include "Ews.h"

#include <QRegularExpression>

#include "EwsXml.h"
#include "Simulator.h"

namespace owasim {

namespace {

using namespace EwsNs;

// Shared by envelope and soapFault, so every XML answer of this endpoint starts with the same
// declaration.
constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// RequestServerVersion values of the EWS schema from Exchange 2007 to today.
const QList<QByteArray> kServerVersions = {
    "Exchange2007", "Exchange2007_SP1", "Exchange2010", "Exchange2010_SP1", "Exchange2010_SP2",
    "Exchange2013", "Exchange2013_SP1", "Exchange2015", "Exchange2016",     "V2015_10_05",
    "V2016_01_06",  "V2016_04_13",      "V2016_07_13",  "V2016_10_10",      "V2017_01_07",
    "V2017_04_14",  "V2017_07_11",      "V2017_10_09",  "V2018_01_08"};

// Pairs an EWS operation name with the step name the rest of the simulator uses for it.
struct Operation {
    const char* name;
    const char* step;
};
// This one table decides which operations exist. EwsFaultTable::parse, ewsStepOf and
// ewsOperationOf all read it, so an operation added here is accepted by all three at once.
constexpr Operation kOperations[] = {
    {"CreateItem", "save"},
    {"GetItem", "getitem"},
    {"CreateAttachment", "upload"},
    {"ResolveNames", "checknames"},
    {"SendItem", "send"},
    {"DeleteItem", "delete"},
    {"GetUserConfiguration", "clientcache"},
};

// The header always reports the same fixed ServerVersionInfo, whatever RequestServerVersion the
// client sent; only the body differs between answers.
QByteArray envelope(const QByteArray& body) {
    return QByteArray(kXmlDeclaration) + "<s:Envelope xmlns:s=\"" + kSoap +
           "\"><s:Header><h:ServerVersionInfo MajorVersion=\"15\" MinorVersion=\"1\" "
           "MajorBuildNumber=\"2507\" MinorBuildNumber=\"6\" Version=\"V2017_07_11\" "
           "xmlns:h=\"" +
           kTypes + "\" xmlns=\"" + kTypes +
           "\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/></s:Header><s:Body>" +
           body + "</s:Body></s:Envelope>";
}

// Status defaults to 200 because EWS reports most operation errors inside a successful HTTP
// answer; only SOAP faults pass 500.
Response xmlResponse(const QByteArray& body, int status = 200) {
    Response resp;
    resp.status = status;
    resp.setHeader("Content-Type", "text/xml; charset=utf-8");
    resp.body = body;
    return resp;
}

// A SOAP fault: the answer to a request the server could not take as a whole.
Response soapFault(const QByteArray& code, const QByteArray& message, const QByteArray& reason,
                   const QByteArray& extra = {}) {
    // The code appears twice: in faultcode with the a: prefix bound to the types namespace, and
    // bare in the detail's ResponseCode. The message is escaped, but `extra` is inserted raw after
    // Message, so callers must pass well-formed XML.
    Response resp = xmlResponse(
        QByteArray(kXmlDeclaration) + "<s:Envelope xmlns:s=\"" + kSoap +
            "\"><s:Body><s:Fault><faultcode xmlns:a=\"" + kTypes + "\">a:" + code +
            "</faultcode><faultstring xml:lang=\"en-US\">" + xmlEscape(message) +
            "</faultstring><detail><e:ResponseCode xmlns:e=\"" + kErrors + "\">" + code +
            "</e:ResponseCode><e:Message xmlns:e=\"" + kErrors + "\">" + xmlEscape(message) +
            "</e:Message>" + extra + "</detail></s:Fault></s:Body></s:Envelope>",
        500);
    // The reason goes only into the Response's rejection field, never into the XML the client
    // sees.
    resp.rejection = reason;
    return resp;
}

// Every malformed-request answer below goes through here, so each one shares ErrorSchemaValidation
// and HTTP 500 and differs only in the reason text.
Response schemaFault(const QByteArray& reason) {
    return soapFault("ErrorSchemaValidation", "The request failed schema validation: " + reason,
                     reason);
}

// One operation's answer holding one response message.
Response operationResponse(const QByteArray& op, const QByteArray& responseClass,
                           const QByteArray& code, const QByteArray& messageText,
                           const QByteArray& inner) {
    // The element names are built from `op`, so CreateItem yields CreateItemResponseMessage inside
    // CreateItemResponse.
    QByteArray message = "<m:" + op + "ResponseMessage ResponseClass=\"" + responseClass + "\">";
    // MessageText is left out entirely rather than written empty when there is no text; success
    // answers pass none.
    if (!messageText.isEmpty())
        message += "<m:MessageText>" + xmlEscape(messageText) + "</m:MessageText>";
    message += "<m:ResponseCode>" + code + "</m:ResponseCode>";
    // Only non-Success classes carry DescriptiveLinkKey, so a success message holds just
    // ResponseCode followed by `inner`.
    if (responseClass != "Success") message += "<m:DescriptiveLinkKey>0</m:DescriptiveLinkKey>";
    message += inner + "</m:" + op + "ResponseMessage>";
    return xmlResponse(envelope("<m:" + op + "Response xmlns:m=\"" + kMessages + "\" xmlns:t=\"" +
                                kTypes + "\"><m:ResponseMessages>" + message +
                                "</m:ResponseMessages></m:" + op + "Response>"));
}

// The error answer stays HTTP 200 with ResponseClass Error. `emptyElement`, if given, becomes a
// self-closed m: element after ResponseCode, for example <m:Items/> for GetItem.
Response operationError(const QByteArray& op, const QByteArray& code, const QByteArray& text,
                        const QByteArray& reason, const QByteArray& emptyElement = {}) {
    Response resp =
        operationResponse(op, "Error", code, text,
                          emptyElement.isEmpty() ? QByteArray() : "<m:" + emptyElement + "/>");
    resp.rejection = reason;
    return resp;
}

// Checks that an element's children appear only from `allowed`, in that order (the
// schema's sequences), and that every name of `required` is there.
QByteArray sequenceProblem(const XmlNode& node, const QList<QByteArray>& allowed,
                           const QList<QByteArray>& required) {
    // `last` holds the allowed index of the previous child. A later child must have a strictly
    // greater index, so reordering and repeats both fail: with allowed {Subject, Body}, children
    // Body then Subject give 1 then 0 and report Subject out of order.
    int last = -1;
    for (const auto& c : node.children) {
        const int at = int(allowed.indexOf(c->name));
        // The namespace test runs before the name test, so a correctly named child in a foreign
        // namespace is reported by its namespace, not as unexpected.
        if (c->ns != kTypes && c->ns != kMessages)
            return "element '" + c->name + "' of namespace '" + c->ns + "' inside " + node.name;
        if (at < 0) return "unexpected element '" + c->name + "' inside " + node.name;
        if (at <= last) return "element '" + c->name + "' out of order inside " + node.name;
        last = at;
    }
    // Presence is checked by local name only; a missing required child is named in the reason, for
    // example "CreateItem without Items".
    for (const QByteArray& name : required) {
        bool found = false;
        for (const auto& c : node.children) found = found || c->name == name;
        if (!found) return node.name + " without " + name;
    }
    return {};
}

// The pattern needs at least one base64 character followed by at most two '=' signs. It does not
// require a length that is a multiple of four.
bool isBase64Id(const QByteArray& id) {
    // Static so the pattern is compiled once and shared by all calls.
    static const QRegularExpression pattern("^[A-Za-z0-9+/]+={0,2}$");
    return !id.isEmpty() && pattern.match(QString::fromLatin1(id)).hasMatch();
}

// Both attributes are escaped because the id and change key are written into an attribute value.
QByteArray itemIdXml(const Draft& d) {
    return "<t:ItemId Id=\"" + xmlEscape(d.id) + "\" ChangeKey=\"" + xmlEscape(d.changeKey) +
           "\"/>";
}

// Every call gives a fresh random key. Assigning it to a draft makes any key a client saw before
// stale for the operations that check it.
QByteArray newChangeKey() { return "CQAAABYAAAA" + State::randomToken(9).toBase64(); }

// How an operation's change key is judged against the draft's current one.
enum class ChangeKeyRule { NotChecked, CheckedWhenSent, Required };

// The draft an operation's item id element (ItemId, ParentItemId) names, or in `error`
// the answer Exchange gives instead: a malformed id, an unknown one, a stale or missing
// change key. `emptyElement` is the empty element an error answer of the operation holds.
std::optional<Draft> namedDraft(const State& state, const QByteArray& op, const XmlNode& itemId,
                                ChangeKeyRule rule, const QByteArray& emptyElement,
                                Response* error) {
    // A missing Id attribute yields an empty id, which isBase64Id rejects, so it is answered as
    // malformed rather than as not found.
    const QByteArray id = itemId.attribute("Id");
    if (!isBase64Id(id)) {
        *error = operationError(op, "ErrorInvalidIdMalformed", "Id is malformed.",
                                "malformed item id '" + id + "'", emptyElement);
        return std::nullopt;
    }
    // The checks run in order: id syntax, then existence, then change key. The first failure
    // decides the error code.
    std::optional<Draft> d = state.draftById(id);
    if (!d) {
        *error = operationError(op, "ErrorItemNotFound",
                                "The specified object was not found in the store.",
                                "no draft with id '" + id + "'", emptyElement);
        return std::nullopt;
    }
    // `sent` tells a missing ChangeKey apart from a present one. Under NotChecked neither matters;
    // under CheckedWhenSent only a present, mismatching key fails; under Required a missing key
    // fails too.
    const bool sent = itemId.hasAttribute("ChangeKey");
    const bool stale = sent && itemId.attribute("ChangeKey") != d->changeKey;
    if ((rule != ChangeKeyRule::NotChecked && stale) ||
        (rule == ChangeKeyRule::Required && !sent)) {
        *error = operationError(op, "ErrorStaleObject",
                                "The change key passed in the request does not match the "
                                "current change key for the item.",
                                sent ? QByteArray("stale change key") : op + " without ChangeKey",
                                emptyElement);
        return std::nullopt;
    }
    // The draft is returned as a copy; callers that change it must write it back through the
    // State.
    return d;
}

// A null list, meaning the element is absent, yields an empty string and leaves `problem`
// untouched. Callers therefore test `problem`, not the result, to detect failure.
QByteArray joinRecipients(const XmlNode* list, QByteArray* problem) {
    if (!list) return {};
    QByteArray out;
    for (const auto& mailbox : list->children) {
        if (!mailbox->is(kTypes, "Mailbox")) {
            *problem = "unexpected element '" + mailbox->name + "' inside " + list->name;
            return {};
        }
        const XmlNode* address = mailbox->child(kTypes, "EmailAddress");
        if (!address || address->text.trimmed().isEmpty()) {
            *problem = "a Mailbox of " + list->name + " without EmailAddress";
            return {};
        }
        // Addresses are trimmed and joined with ';'. For example, mailboxes "a@x" and " b@y " give
        // "a@x;b@y".
        if (!out.isEmpty()) out += ";";
        out += address->text.trimmed();
    }
    return out;
}

}  // namespace

// Accepts OPERATION:ErrorCODE with an optional :times=N. "SendItem:ErrorServerBusy" gives times 1;
// "SendItem:ErrorServerBusy:times=3" gives 3; times=0 is stored as -1, which take never counts
// down, so the fault stays until cleared.
std::optional<EwsFault> EwsFaultTable::parse(const QByteArray& text, QByteArray* error) {
    // Only the whole line is trimmed, so a space around a colon becomes part of the operation or
    // code and then fails the checks below.
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty() ||
        !parts[1].startsWith("Error")) {
        *error = "EWS fault '" + text + "' is not OPERATION:ErrorCODE[:times=N]";
        return std::nullopt;
    }
    bool known = false;
    for (const Operation& op : kOperations) known = known || parts[0] == op.name;
    if (!known) {
        *error = "EWS fault for unknown operation '" + parts[0] + "'";
        return std::nullopt;
    }
    EwsFault f{parts[0], parts[1], 1};
    if (parts.size() == 3) {
        bool ok = false;
        // A third part without the "times=" prefix is turned into -1 so that the check below
        // rejects it, just like a non-number or a negative count.
        const int times = parts[2].startsWith("times=") ? parts[2].mid(6).toInt(&ok) : -1;
        if (!ok || times < 0) {
            *error = "bad times in EWS fault '" + text + "'";
            return std::nullopt;
        }
        f.times = times == 0 ? -1 : times;
    }
    return f;
}

void EwsFaultTable::add(const EwsFault& fault) {
    QMutexLocker lock(&mMutex);
    mFaults.append(fault);
}

void EwsFaultTable::clear() {
    QMutexLocker lock(&mMutex);
    mFaults.clear();
}

// The first fault listed for the operation wins, so faults for one operation fire in the order
// they were added.
std::optional<EwsFault> EwsFaultTable::take(const QByteArray& operation) {
    QMutexLocker lock(&mMutex);
    for (int i = 0; i < mFaults.size(); ++i) {
        EwsFault& f = mFaults[i];
        if (f.operation != operation) continue;
        // The copy is taken before the count is decremented, so the caller sees the fault as it
        // stood when it fired.
        const EwsFault taken = f;
        // A count of 2 drops to 1 on the first take, and the fault is removed on the second. A
        // negative count is never decremented or removed.
        if (f.times > 0 && --f.times == 0) mFaults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

// Returns a copy made under the lock, so the caller can walk it while other requests add or take
// faults.
QList<EwsFault> EwsFaultTable::list() const {
    QMutexLocker lock(&mMutex);
    return mFaults;
}

// "ews" is the fallback for unknown names; Simulator::ews tests for it to reject unknown
// operations.
QByteArray ewsStepOf(const QByteArray& operation) {
    for (const Operation& op : kOperations)
        if (operation == op.name) return op.step;
    return "ews";
}

QByteArray ewsOperationOf(const QByteArray& soapAction, const QByteArray& body) {
    QByteArray action = soapAction.trimmed();
    // SOAPAction is often sent quoted, so surrounding quotes are removed before the namespace
    // prefix is compared.
    if (action.startsWith('"') && action.endsWith('"')) action = action.mid(1, action.size() - 2);
    const QByteArray prefix = QByteArray(kMessages) + "/";
    // Only an action of the form messages-namespace/Operation is recognised. Anything else falls
    // through to the body scan, which returns an empty result when the body is empty.
    if (action.startsWith(prefix)) return action.mid(prefix.size());
    // No SOAPAction: the first element of the messages namespace names it; a quick look
    // for the step name only, the full check comes with the parse.
    const int body_ = body.indexOf(":Body");
    // The search starts at the Body marker, and a hit must be ':' + name followed by a space or
    // '>'. The ':' keeps GetItem from matching inside CreateItem, and the trailing character keeps
    // CreateItem from matching CreateItemResponse.
    if (body_ < 0) return {};
    // When several operation names occur in the body, the one listed first in kOperations is
    // returned, not the one that comes first in the body.
    for (const Operation& op : kOperations)
        if (body.indexOf(":" + QByteArray(op.name) + " ", body_) > 0 ||
            body.indexOf(":" + QByteArray(op.name) + ">", body_) > 0)
            return op.name;
    return {};
}

Response Simulator::ews(const Request& r) {
    // The checks run cheapest first: method, credentials, content type, XML, envelope, version,
    // body shape, operation, SOAPAction. Only a request that passes them all can consume an
    // injected fault.
    if (r.method != "POST") return Response::reject(405, "EWS takes POST only");
    // EWS authenticates every request over HTTP; the OWA session cookies play no part.
    const QByteArray auth = r.header("Authorization");
    if (!auth.startsWith("Basic "))
        return basicChallenge(r, "EWS request without Basic credentials");
    // mid(6) skips "Basic ". Splitting at the first colon means a password may contain colons but
    // a user name may not.
    const QByteArray pair = QByteArray::fromBase64(auth.mid(6).trimmed());
    const int colon = pair.indexOf(':');
    if (colon < 0 || !checkPassword(pair.left(colon), pair.mid(colon + 1)))
        return basicChallenge(r, "wrong Basic credentials");
    // Only the base media type is compared, so parameters such as charset are allowed.
    if (r.contentTypeBase() != "text/xml")
        return Response::reject(415,
                                "EWS request with Content-Type '" + r.header("Content-Type") + "'");

    QByteArray error;
    const std::shared_ptr<XmlNode> root = parseXml(r.body, &error);
    if (!root) return schemaFault(error);
    if (!root->is(kSoap, "Envelope"))
        return schemaFault("the root element is not the SOAP 1.1 Envelope");
    const XmlNode* header = root->child(kSoap, "Header");
    const XmlNode* version = header ? header->child(kTypes, "RequestServerVersion") : nullptr;
    if (!version) return schemaFault("no RequestServerVersion in the SOAP header");
    // The version must be spelled exactly as one of the schema values; any other value, including
    // an empty one, draws ErrorInvalidServerVersion instead of a schema fault.
    if (!kServerVersions.contains(version->attribute("Version")))
        return soapFault("ErrorInvalidServerVersion", "The specified server version is invalid.",
                         "RequestServerVersion '" + version->attribute("Version") + "'");
    const XmlNode* body = root->child(kSoap, "Body");
    // A body with no operation, or with two, is refused, and so is a single element from any other
    // namespace.
    if (!body || body->children.size() != 1 || body->children[0]->ns != kMessages)
        return schemaFault(
            "the SOAP body must hold exactly one operation of the messages namespace");
    const XmlNode& op = *body->children[0];
    if (ewsStepOf(op.name) == "ews") return schemaFault("unknown operation '" + op.name + "'");
    // An empty body is passed, so the header alone must name the operation. A header that names no
    // messages-namespace operation yields an empty name, never equals op.name, and draws the 400.
    if (r.hasHeader("SOAPAction") && ewsOperationOf(r.header("SOAPAction"), {}) != op.name)
        return Response::reject(400, "SOAPAction '" + r.header("SOAPAction") +
                                         "' does not name the body's operation " + op.name);

    // The fault is taken only now, after all validation, so a malformed request never uses up a
    // count.
    if (const std::optional<EwsFault> f = mEwsFaults.take(op.name)) {
        // ErrorServerBusy is answered as a SOAP fault with a 2000 ms BackOffMilliseconds hint.
        // Every other code becomes an ordinary operation error with HTTP 200.
        if (f->code == "ErrorServerBusy") {
            Response resp = soapFault(
                f->code, "The server cannot service this request right now. Try again later.", {},
                "<t:MessageXml xmlns:t=\"" + QByteArray(kTypes) +
                    "\"><t:Value Name=\"BackOffMilliseconds\">2000</t:Value></t:MessageXml>");
            // This simulated busy answer leaves rejection empty.
            resp.rejection.clear();
            return resp;
        }
        return operationResponse(op.name, "Error", f->code, "Simulated failure " + f->code + ".",
                                 {});
    }

    if (op.name == "CreateItem") return ewsCreateItem(op);
    if (op.name == "GetItem") return ewsGetItem(r, op);
    if (op.name == "CreateAttachment") return ewsCreateAttachment(op);
    if (op.name == "ResolveNames") return ewsResolveNames(op);
    if (op.name == "SendItem") return ewsSendItem(op);
    if (op.name == "DeleteItem") return ewsDeleteItem(op);
    // This line handles GetUserConfiguration: the check at the top has already limited op.name to
    // the seven operations, and the six others are dispatched above.
    return ewsUserConfiguration(op);
}

Response Simulator::ewsCreateItem(const XmlNode& op) {
    const QByteArray name = "CreateItem";
    // The disposition attribute is checked before the children, so a draft sent or saved another
    // way fails before any structure is read.
    if (op.attribute("MessageDisposition") != "SaveOnly")
        return schemaFault("a draft is made with MessageDisposition=\"SaveOnly\", not '" +
                           op.attribute("MessageDisposition") + "'");
    QByteArray why =
        sequenceProblem(op, {"SavedItemFolderId", "Items"}, {"SavedItemFolderId", "Items"});
    if (!why.isEmpty()) return schemaFault(why);
    const XmlNode* folder = op.child(kMessages, "SavedItemFolderId");
    const XmlNode* distinguished =
        folder ? folder->child(kTypes, "DistinguishedFolderId") : nullptr;
    if (!distinguished || distinguished->attribute("Id") != "drafts")
        return schemaFault("the draft must be saved to DistinguishedFolderId Id=\"drafts\"");
    const XmlNode* items = op.child(kMessages, "Items");
    if (!items || items->children.size() != 1 || !items->children[0]->is(kTypes, "Message"))
        return schemaFault("Items must hold exactly one t:Message");
    const XmlNode& message = *items->children[0];
    why = sequenceProblem(message,
                          {"Subject", "Body", "ToRecipients", "CcRecipients", "BccRecipients"}, {});
    if (!why.isEmpty()) return schemaFault(why);

    Draft d;
    d.id = State::newItemId();
    d.changeKey = newChangeKey();
    if (const XmlNode* subject = message.child(kTypes, "Subject")) d.subject = subject->text;
    // A Message without a Body is stored as an empty HTML body.
    d.bodyFormat = "html";
    if (const XmlNode* body = message.child(kTypes, "Body")) {
        const QByteArray type = body->attribute("BodyType");
        if (type != "HTML" && type != "Text") return schemaFault("BodyType '" + type + "'");
        d.body = body->text;
        d.bodyFormat = type == "HTML" ? "html" : "text";
    }
    // `why` is empty here after the checks above. Each recipient list is joined only while no
    // earlier list failed, so the first bad Mailbox decides the reason.
    d.to = joinRecipients(message.child(kTypes, "ToRecipients"), &why);
    if (why.isEmpty()) d.cc = joinRecipients(message.child(kTypes, "CcRecipients"), &why);
    if (why.isEmpty()) d.bcc = joinRecipients(message.child(kTypes, "BccRecipients"), &why);
    if (!why.isEmpty()) return schemaFault(why);
    // The draft is stored only after every check passed, so a refused CreateItem leaves the State
    // untouched.
    mState.addDraft(d);
    return operationResponse(name, "Success", "NoError", {},
                             "<m:Items><t:Message>" + itemIdXml(d) + "</t:Message></m:Items>");
}

Response Simulator::ewsGetItem(const Request& r, const XmlNode& op) {
    const QByteArray name = "GetItem";
    QByteArray why = sequenceProblem(op, {"ItemShape", "ItemIds"}, {"ItemShape", "ItemIds"});
    if (!why.isEmpty()) return schemaFault(why);
    const XmlNode* ids = op.child(kMessages, "ItemIds");
    // The ItemShape content is not read; the answer always carries the same fields.
    if (ids->children.size() != 1 || !ids->children[0]->is(kTypes, "ItemId"))
        return schemaFault("GetItem of exactly one ItemId is served");
    Response error;
    const std::optional<Draft> d =
        namedDraft(mState, name, *ids->children[0], ChangeKeyRule::NotChecked, "Items", &error);
    if (!d) return error;
    // Exchange 2013 and later answer the read form as a whole OWA address.
    const QByteArray readForm = r.origin() + "/owa/?ItemID=" + percentEncode(d->id) +
                                "&exvsurl=1&viewmodel=ReadMessageItem";
    return operationResponse(name, "Success", "NoError", {},
                             "<m:Items><t:Message>" + itemIdXml(*d) +
                                 "<t:WebClientReadFormQueryString>" + xmlEscape(readForm) +
                                 "</t:WebClientReadFormQueryString></t:Message></m:Items>");
}

Response Simulator::ewsCreateAttachment(const XmlNode& op) {
    const QByteArray name = "CreateAttachment";
    QByteArray why =
        sequenceProblem(op, {"ParentItemId", "Attachments"}, {"ParentItemId", "Attachments"});
    if (!why.isEmpty()) return schemaFault(why);
    const XmlNode* parent = op.child(kMessages, "ParentItemId");
    Response error;
    std::optional<Draft> d =
        namedDraft(mState, name, *parent, ChangeKeyRule::CheckedWhenSent, "Attachments", &error);
    if (!d) return error;
    const XmlNode* list = op.child(kMessages, "Attachments");
    if (list->children.isEmpty()) return schemaFault("Attachments is empty");
    QByteArray answer;
    for (const auto& a : list->children) {
        if (!a->is(kTypes, "FileAttachment"))
            return schemaFault("only t:FileAttachment is served, not '" + a->name + "'");
        why = sequenceProblem(*a, {"Name", "ContentType", "Content"}, {"Name", "Content"});
        if (!why.isEmpty()) return schemaFault(why);
        QByteArray content = a->child(kTypes, "Content")->text;
        // Whitespace is stripped before decoding because base64 in XML text is often wrapped
        // across lines.
        content.replace(' ', "").replace('\t', "").replace('\r', "").replace('\n', "");
        const auto decoded = QByteArray::fromBase64Encoding(
            content, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // Decoding aborts on bad characters, and the length must be a multiple of four, so
        // unpadded content like "QQ" is refused even though it would decode.
        if (!decoded || (content.size() % 4) != 0)
            return schemaFault("the Content of '" + a->child(kTypes, "Name")->text +
                               "' is not base64");
        const XmlNode* type = a->child(kTypes, "ContentType");
        // The attachments are added to the local copy only. A failure on a later attachment
        // returns before updateDraft, so the draft never keeps a partial set.
        d->attachments.append(attachmentFrom(a->child(kTypes, "Name")->text,
                                             type ? type->text : QByteArray(), *decoded));
    }
    // One new change key covers the whole call, however many attachments it adds; the client must
    // use it for the next call that checks keys.
    d->changeKey = newChangeKey();
    mState.updateDraft(*d);
    // One AttachmentId is answered per attachment, in request order, each freshly made and not
    // stored. All of them carry the draft's new change key.
    for (int i = 0; i < list->children.size(); ++i)
        answer += "<t:FileAttachment><t:AttachmentId Id=\"" + State::newItemId() +
                  "\" RootItemId=\"" + xmlEscape(d->id) + "\" RootItemChangeKey=\"" +
                  xmlEscape(d->changeKey) + "\"/></t:FileAttachment>";
    return operationResponse(name, "Success", "NoError", {},
                             "<m:Attachments>" + answer + "</m:Attachments>");
}

Response Simulator::ewsResolveNames(const XmlNode& op) {
    const QByteArray name = "ResolveNames";
    // Only the attribute's presence is checked; its value does not change the answer.
    if (!op.hasAttribute("ReturnFullContactData"))
        return schemaFault("ResolveNames without ReturnFullContactData");
    QByteArray why =
        sequenceProblem(op, {"ParentFolderIds", "UnresolvedEntry"}, {"UnresolvedEntry"});
    if (!why.isEmpty()) return schemaFault(why);
    const QByteArray entry = op.child(kMessages, "UnresolvedEntry")->text.trimmed();
    if (entry.isEmpty()) return schemaFault("empty UnresolvedEntry");
    // Resolution depends only on resolves(); a resolved entry is echoed back as both name and
    // address.
    if (!resolves(entry))
        return operationError(name, "ErrorNameResolutionNoResults", "No results were found.", {});
    return operationResponse(
        name, "Success", "NoError", {},
        "<m:ResolutionSet TotalItemsInView=\"1\" IncludesLastItemInRange=\"true\"><t:Resolution>"
        "<t:Mailbox><t:Name>" +
            xmlEscape(entry) + "</t:Name><t:EmailAddress>" + xmlEscape(entry) +
            "</t:EmailAddress><t:RoutingType>SMTP</t:RoutingType><t:MailboxType>Mailbox"
            "</t:MailboxType></t:Mailbox></t:Resolution></m:ResolutionSet>");
}

Response Simulator::ewsSendItem(const XmlNode& op) {
    const QByteArray name = "SendItem";
    // Both "true" and "false" pass this schema check, but the check further down accepts only
    // "true".
    if (op.attribute("SaveItemToFolder") != "true" && op.attribute("SaveItemToFolder") != "false")
        return schemaFault("SendItem without SaveItemToFolder");
    QByteArray why = sequenceProblem(op, {"ItemIds", "SavedItemFolderId"}, {"ItemIds"});
    if (!why.isEmpty()) return schemaFault(why);
    const XmlNode* ids = op.child(kMessages, "ItemIds");
    if (ids->children.size() != 1 || !ids->children[0]->is(kTypes, "ItemId"))
        return schemaFault("SendItem of exactly one ItemId is served");
    Response error;
    const std::optional<Draft> d =
        namedDraft(mState, name, *ids->children[0], ChangeKeyRule::Required, {}, &error);
    if (!d) return error;
    const XmlNode* folder = op.child(kMessages, "SavedItemFolderId");
    const XmlNode* distinguished =
        folder ? folder->child(kTypes, "DistinguishedFolderId") : nullptr;
    // A send not saved to the sentitems distinguished folder is a plain HTTP 400, not an EWS
    // error.
    if (op.attribute("SaveItemToFolder") != "true" || !distinguished ||
        distinguished->attribute("Id") != "sentitems")
        return Response::reject(400, "a sent draft must be saved to sentitems");
    QList<QByteArray> all = recipients(d->to) + recipients(d->cc) + recipients(d->bcc);
    // Recipients are checked only at send time. An empty list and any unresolvable address both
    // give ErrorInvalidRecipients, with different rejection reasons.
    bool bad = all.isEmpty();
    for (const QByteArray& rcpt : all) bad = bad || !resolves(rcpt);
    if (bad)
        return operationError(name, "ErrorInvalidRecipients", "At least one recipient isn't valid.",
                              all.isEmpty() ? "send without recipients" : "unresolved recipient");
    mState.moveDraft(d->id, true);
    return operationResponse(name, "Success", "NoError", {}, {});
}

Response Simulator::ewsDeleteItem(const XmlNode& op) {
    const QByteArray name = "DeleteItem";
    // The delete type is checked before the children and refused with a plain 400, unlike the
    // schema faults below.
    if (op.attribute("DeleteType") != "HardDelete")
        return Response::reject(400, "a draft is removed with DeleteType=\"HardDelete\", not '" +
                                         op.attribute("DeleteType") + "'");
    QByteArray why = sequenceProblem(op, {"ItemIds"}, {"ItemIds"});
    if (!why.isEmpty()) return schemaFault(why);
    const XmlNode* ids = op.child(kMessages, "ItemIds");
    if (ids->children.size() != 1 || !ids->children[0]->is(kTypes, "ItemId"))
        return schemaFault("DeleteItem of exactly one ItemId is served");
    Response error;
    const std::optional<Draft> d =
        namedDraft(mState, name, *ids->children[0], ChangeKeyRule::CheckedWhenSent, {}, &error);
    if (!d) return error;
    // The same moveDraft call as SendItem, with false as the second argument.
    mState.moveDraft(d->id, false);
    return operationResponse(name, "Success", "NoError", {}, {});
}

Response Simulator::ewsUserConfiguration(const XmlNode& op) {
    const QByteArray name = "GetUserConfiguration";
    QByteArray why = sequenceProblem(op, {"UserConfigurationName", "UserConfigurationProperties"},
                                     {"UserConfigurationName", "UserConfigurationProperties"});
    if (!why.isEmpty()) return schemaFault(why);
    const XmlNode* config = op.child(kMessages, "UserConfigurationName");
    const XmlNode* folder = config->child(kTypes, "DistinguishedFolderId");
    if (!folder) return schemaFault("UserConfigurationName without a folder");
    const QByteArray properties =
        op.child(kMessages, "UserConfigurationProperties")->text.trimmed();
    // The requested properties must be exactly one of these words; the answer holds the same
    // dictionary whichever one is named.
    if (!QList<QByteArray>{"Id", "Dictionary", "XmlData", "BinaryData", "All"}.contains(properties))
        return schemaFault("UserConfigurationProperties '" + properties + "'");
    // Any other configuration name or folder, or the option being switched off, answers
    // ErrorItemNotFound as if the configuration did not exist.
    if (config->attribute("Name") != "OWA.UserOptions" || folder->attribute("Id") != "root" ||
        !mOptions.ewsUserOptions)
        return operationError(name, "ErrorItemNotFound",
                              "The specified object was not found in the store.", {});
    const Account& a = mOptions.account;
    // Each entry has a String key; only the value is escaped, because the keys are fixed literals.
    auto entry = [](const QByteArray& key, const QByteArray& type, const QByteArray& value) {
        return "<t:DictionaryEntry><t:DictionaryKey><t:Type>String</t:Type><t:Value>" + key +
               "</t:Value></t:DictionaryKey><t:DictionaryValue><t:Type>" + type +
               "</t:Type><t:Value>" + xmlEscape(value) +
               "</t:Value></t:DictionaryValue></t:DictionaryEntry>";
    };
    QByteArray dictionary = entry("composefontname", "String", a.fontName) +
                            entry("composefontsize", "Integer32", a.fontSize) +
                            entry("composefontcolor", "String", a.fontColor) +
                            entry("composefontflags", "Integer32", QByteArray::number(a.fontFlags));
    // The signature entries are left out when empty, while the font entries and autoaddsignature
    // are always present.
    if (!a.signatureHtml.isEmpty()) dictionary += entry("signaturehtml", "String", a.signatureHtml);
    if (!a.signatureText.isEmpty()) dictionary += entry("signaturetext", "String", a.signatureText);
    dictionary += entry("autoaddsignature", "Boolean", a.autoSignature ? "true" : "false");
    // The folder and item ids are made fresh on every call, so they never match between two
    // requests.
    return operationResponse(
        name, "Success", "NoError", {},
        "<m:UserConfiguration><t:UserConfigurationName Name=\"OWA.UserOptions\"><t:FolderId Id=\"" +
            State::newItemId() +
            "\" ChangeKey=\"AQAAAA==\"/></t:UserConfigurationName>"
            "<t:ItemId Id=\"" +
            State::newItemId() + "\" ChangeKey=\"CQAAAA==\"/><t:Dictionary>" + dictionary +
            "</t:Dictionary></m:UserConfiguration>");
}

}  // namespace owasim

namespace owasim {

// Plain-text admin interface over the fault table, with one fault per line in the parse format.
Response Simulator::ewsFaultAdmin(const Request& r) {
    Response resp;
    resp.setHeader("Content-Type", "text/plain");
    if (r.method == "POST") {
        QList<EwsFault> parsed;
        // All lines are parsed before any is added, so one bad line rejects the whole POST and
        // leaves the table unchanged. Blank lines are skipped.
        for (const QByteArray& line : r.body.split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            QByteArray error;
            const std::optional<EwsFault> f = EwsFaultTable::parse(line, &error);
            if (!f) return Response::reject(400, error);
            parsed.append(*f);
        }
        for (const EwsFault& f : parsed) mEwsFaults.add(f);
        resp.body = "ok\n";
        return resp;
    }
    // DELETE clears the table and then falls through to the listing, which is therefore empty.
    if (r.method == "DELETE")
        mEwsFaults.clear();
    else if (r.method != "GET")
        return Response::reject(405, "ews-fault takes GET, POST or DELETE");
    // Unlimited faults, stored as -1, are listed as times=0, which is the form parse accepts for
    // them, so a listing can be posted back as is.
    for (const EwsFault& f : mEwsFaults.list())
        resp.body += f.operation + ":" + f.code +
                     ":times=" + QByteArray::number(f.times < 0 ? 0 : f.times) + "\n";
    return resp;
}

}  // namespace owasim
