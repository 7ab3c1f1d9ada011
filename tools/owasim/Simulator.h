#pragma once

#include <optional>

#include "Ews.h"
#include "Faults.h"
#include "HttpServer.h"
#include "Options.h"
#include "State.h"

namespace owasim {

struct MultipartForm;
struct XmlNode;

// The mailbox front end chosen for this run: routes each request to the sign-in forms,
// the OWA 2003 WebDAV and form commands, or the OWA 2007/2010 pages and events.
class Simulator : public RequestHandler {
public:
    Simulator(const Options& options, State& state, FaultTable& faults);

    QByteArray stepOf(const Request& request) const override;
    Response handle(Request& request) override;
    EwsFaultTable& ewsFaults() { return mEwsFaults; }

private:
    // Simulator.cpp: routing, sessions, admin endpoints.
    Response route(Request& r);
    Response admin(const Request& r);
    std::optional<Session> signedIn(const Request& r) const;
    Response startSession(const Request& r, const QByteArray& location, const QByteArray& host);
    bool checkPassword(const QByteArray& user, const QByteArray& password) const;
    bool isLoginHost(const Request& r) const;
    QByteArray mailboxPath() const;  // "/exchange/<user>/" or "/owa/"

    // SignInForms.cpp: OWA 2003, OWA 2007/2010 and Basic sign-in.
    Response owa2003LogonPage(const Request& r);
    Response owa2003SignIn(const Request& r);
    Response owaLogonPage(const Request& r);
    Response owaSignIn(const Request& r);
    Response owa2003SignInAnswer(const Request& r, const FormFields& form);
    Response owaSignInAnswer(const Request& r, const FormFields& form);
    Response basicChallenge(const Request& r, const QByteArray& why);
    Response notSignedIn(const Request& r);

    // FrontDoors.cpp: ISA Server forms, Office 365 sign-in, Waymark.
    std::optional<Response> isaGate(Request& r);
    Response isaLogonPage(const Request& r);
    Response isaSignIn(const Request& r);
    Response isaSignInAnswer(const Request& r, const FormFields& form, const QByteArray& back,
                             const QByteArray& path);
    Response office365(Request& r);
    Response waymarkPage(const Request& r);

    // Owa2003Dav.cpp: WebDAV and Cmd= form commands.
    Response owa2003(Request& r, const Session& s);
    Response propfind(const Request& r, const Session& s);
    Response owa2003Save(const Request& r);
    Response owa2003ItemPost(const Request& r, const Draft& d);
    Response owa2003AddAttach(const Request& r, Draft d);
    Response owa2003Open(const Request& r, const Draft& d);

    // OwaPages.cpp: OWA 2007/2010 start, new-message, draft and upload pages.
    Response owa(Request& r, const Session& s);
    Response startPage(const Request& r, const Session& s);
    Response newMessagePage(const Request& r, const Session& s);
    Response openDraftPage(const Request& r, const Session& s);
    Response attachFile(const Request& r, const Session& s);
    void issueCanary(const Request& r, const Session& s, Response& resp);

    // OwaEvents.cpp: ev.owa Save, Send, PermanentDelete and ClientCache.
    Response event(const Request& r, const Session& s);
    QByteArray canaryProblem(const Request& r, const Session& s, const QByteArray& sent,
                             bool present) const;
    Response eventError(const QByteArray& message, const QByteArray& reason);

    // Owa15Pages.cpp, Ews.cpp: the build 15 front end and its EWS endpoint.
    Response owa15(Request& r);
    void owa15Canary(const Request& r, const Session& s, Response& resp);
    Response owa15ReadForm(const Request& r, const Session& s);
    Response owa15Service(const Request& r, const Session& s);
    Response ews(const Request& r);
    Response ewsCreateItem(const XmlNode& op);
    Response ewsGetItem(const Request& r, const XmlNode& op);
    Response ewsCreateAttachment(const XmlNode& op);
    Response ewsResolveNames(const XmlNode& op);
    Response ewsSendItem(const XmlNode& op);
    Response ewsDeleteItem(const XmlNode& op);
    Response ewsUserConfiguration(const XmlNode& op);
    Response ewsFaultAdmin(const Request& r);

    // Recipients.
    bool resolves(const QByteArray& recipient) const;
    QList<QByteArray> recipients(const QByteArray& field) const;

    const Options& mOptions;
    State& mState;
    FaultTable& mFaults;
    EwsFaultTable mEwsFaults;
};

// Attachment record from an uploaded part.
Attachment attachmentFrom(const QByteArray& name, const QByteArray& type, const QByteArray& data);

}  // namespace owasim
