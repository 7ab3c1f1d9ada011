#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <optional>

namespace owasim {

// EWS answers a test asks for: the next `times` requests of an operation (CreateItem,
// CreateAttachment, ...) get this response code instead of being carried out.
// ErrorServerBusy comes as the SOAP fault of a throttled server (HTTP 500), every other
// code as a response message with ResponseClass="Error" (HTTP 200).
struct EwsFault {
    QByteArray operation;
    QByteArray code;
    int times = 1;  // -1: every request
};

class EwsFaultTable {
public:
    // "OPERATION:CODE[:times=N]", times=0 for every request.
    static std::optional<EwsFault> parse(const QByteArray& text, QByteArray* error);
    void add(const EwsFault& fault);
    void clear();
    std::optional<EwsFault> take(const QByteArray& operation);
    QList<EwsFault> list() const;

private:
    mutable QMutex mMutex;
    QList<EwsFault> mFaults;
};

// The EWS operations the build 15 front end serves, and the mail-build step each one
// belongs to (for the fault table and the request log).
QByteArray ewsStepOf(const QByteArray& operation);
// The operation a request names in its SOAPAction header, or failing that in its body.
QByteArray ewsOperationOf(const QByteArray& soapAction, const QByteArray& body);

}  // namespace owasim
