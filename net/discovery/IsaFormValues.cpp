/*
 * Reads the values an ISA Server sign-in post needs. ISA 2004 takes its destination from the page.
 * ISA 2006 takes curl and formdir either from the page's logon form or from the answered address's
 * query, with defaults. Both readers rely on ValueAfter, which cuts out the text between a marker
 * and a stop character.
 */
#include "net/discovery/IsaFormValues.h"

#include "net/discovery/OwaPageMarkers.h"
#include "net/discovery/OwaPageTests.h"

namespace {

// The text after `marker` up to the next `stop` (or the end when `toEnd`).
QString ValueAfter(const QString& text, const char* marker, QChar stop, bool toEnd) {
    // A negative position means the marker is absent, and the value is then empty.
    const qsizetype at = FindPageMarker(text, marker);
    if (at < 0) return {};
    const qsizetype start = at + qstrlen(marker);
    // For example, with a marker "x=", the text `a x=abc" b` and stop '"', the result is "abc".
    qsizetype end = text.indexOf(stop, start);
    if (end < 0) {
        // An unterminated value is rejected unless toEnd lets it run to the end of the text, as
        // the last parameter of a URL query does.
        if (!toEnd) return {};
        end = text.size();
    }
    return text.mid(start, end - start);
}

}  // namespace

bool ReadIsa2004Destination(const QString& body, QByteArray& destination) {
    // An empty destination counts as not found, including one found but empty, such as `marker"`.
    destination = ValueAfter(body, OwaPageMarker::Isa2004Destination, QChar('"'), false).toUtf8();
    return !destination.isEmpty();
}

bool ReadIsa2006Values(const QString& answeredUrl, const QString& body, QByteArray& curl,
                       QByteArray& formdir) {
    // Both outputs are cleared first, so a page carrying neither marker returns false with both
    // empty.
    curl.clear();
    formdir.clear();
    // If the page carries the logon form, both values are read from quoted attributes in the body.
    // A GET-style logon page instead takes them from the answered address's query, where each
    // parameter ends at '&' or at the end.
    if (FindPageMarker(body, OwaPageMarker::IsaLogonAction) >= 0) {
        curl = ValueAfter(body, OwaPageMarker::Isa2006Curl, QChar('"'), false).toUtf8();
        formdir = ValueAfter(body, OwaPageMarker::Isa2006Formdir, QChar('"'), false).toUtf8();
    } else if (FindPageMarker(body, OwaPageMarker::IsaGetLogon) >= 0) {
        curl = ValueAfter(answeredUrl, OwaPageMarker::IsaUrlCurl, QChar('&'), true).toUtf8();
        formdir = ValueAfter(answeredUrl, OwaPageMarker::IsaUrlFormdir, QChar('&'), true).toUtf8();
        // Defaults only apply on the address-query branch. On the form branch, a value that is
        // missing makes the call fail.
        if (curl.isEmpty()) curl = OwaPageMarker::IsaDefaultCurl;
        if (formdir.isEmpty()) formdir = OwaPageMarker::IsaDefaultFormdir;
    }
    // Both values must be present.
    return !curl.isEmpty() && !formdir.isEmpty();
}
