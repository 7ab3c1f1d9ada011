/*
 * Recognises OWA, ISA Server and Office 365 pages by exact marker texts. ClassifyPage picks the
 * sign-in form kind in a fixed order. The start page tests look for a versioned link href plus a
 * premium or basic page marker, and the remaining tests check for single markers. Wide searches go
 * through FindPageMarker, while narrow ones search the UTF-8 copy of the body. The OWA 2003 base
 * page tests read the address between the base tag and its closing quote.
 */
#include "net/discovery/OwaPageTests.h"

#include "net/discovery/OwaPageMarkers.h"
#include "net/signin/Office365Parsers.h"

// indexOf returns 0 for a match at the first character and -1 for none, and both become -1 here.
// For example, a marker found at 0 reports -1, while one found at 5 reports 5.
qsizetype FindPageMarker(const QString& text, const char* marker, qsizetype from) {
    const qsizetype at = text.indexOf(QLatin1String(marker), from);
    return at > 0 ? at : -1;
}

namespace {

bool HasWide(const QString& text, const char* marker) { return FindPageMarker(text, marker) >= 0; }

// Narrow search; unlike HasWide, a match at position 0 counts.
bool HasAnsi(const QByteArray& text, const char* marker) { return text.contains(marker); }

// True when one "<link " tag's href starts with `version` ("8.") or names it under
// /owa/ ("/owa/8."); OWA writes both forms on its start pages.
bool LinksOwaVersion(const QByteArray& page, const QByteArray& version) {
    // Walks each "<link " tag, which runs to the next '>' or to the page end. With version "8.",
    // href="8.0/x.css" and href="/owa/8.1/x.css" match, but href="/owa/14.0/x.css" does not.
    const QByteArray underOwa = "/owa/" + version;
    const qsizetype hrefLength = qstrlen(OwaPageMarker::HrefAttribute);
    qsizetype at = page.indexOf(OwaPageMarker::LinkTag);
    while (at >= 0) {
        qsizetype tagEnd = page.indexOf('>', at);
        if (tagEnd < 0) tagEnd = page.size();
        const QByteArray tag = page.mid(at, tagEnd - at);
        const qsizetype href = tag.indexOf(OwaPageMarker::HrefAttribute);
        if (href >= 0) {
            const qsizetype valueStart = href + hrefLength;
            // An unclosed quote takes the value up to the tag's end.
            qsizetype valueEnd = tag.indexOf('"', valueStart);
            if (valueEnd < 0) valueEnd = tag.size();
            const QByteArray value = tag.mid(valueStart, valueEnd - valueStart);
            if (value.startsWith(version) || value.contains(underOwa)) return true;
        }
        // Searching on from the tag end keeps the same tag from matching again.
        at = page.indexOf(OwaPageMarker::LinkTag, tagEnd);
    }
    return false;
}

bool IsOwaStartPage(const QByteArray& page, const QByteArray& version, bool& bPremium) {
    // Cleared first, so a page without the version link reports neither premium nor basic.
    bPremium = false;
    if (!LinksOwaVersion(page, version)) return false;
    // The premium marker sets bPremium. A basic page returns true with bPremium false.
    bPremium = HasAnsi(page, OwaPageMarker::PremiumStartPage);
    return bPremium || HasAnsi(page, OwaPageMarker::BasicStartPage);
}

}  // namespace

OwaPageKind ClassifyPage(const QString& body) {
    // OWA 2003 is tested first, and its form action alone identifies it.
    if (HasWide(body, OwaPageMarker::Owa2003LogonAction)) return OwaPage2003Logon;

    // The later OWA forms need the auth_logon page marker plus a versioned resource path, both
    // searched in the UTF-8 copy.
    const QByteArray ansi = body.toUtf8();
    const bool logonPage = HasAnsi(ansi, OwaPageMarker::AuthLogonPage);
    if (logonPage && HasAnsi(ansi, OwaPageMarker::Owa2007Stylesheet)) return OwaPage2007Logon;
    if (logonPage && HasAnsi(ansi, OwaPageMarker::Owa2010Stylesheet)) return OwaPage2010Logon;
    // Build 15 signs in through the same form post as OWA 2010.
    if (logonPage && HasAnsi(ansi, OwaPageMarker::Owa2013LogonResources)) return OwaPage2010Logon;

    // ISA hidden inputs count only after the ISA form action. ISA 2004's destination input is
    // tested before 2006's curl.
    const qsizetype isaForm = FindPageMarker(body, OwaPageMarker::IsaLogonAction);
    if (isaForm >= 0) {
        if (FindPageMarker(body, OwaPageMarker::Isa2004Destination, isaForm) >= 0)
            return OwaPageIsa2004Logon;
        if (FindPageMarker(body, OwaPageMarker::Isa2006Curl, isaForm) >= 0)
            return OwaPageIsa2006Logon;
    }
    // A page that only points at GetLogon is still taken as ISA 2006, whose values are then read
    // from the answering address.
    if (HasWide(body, OwaPageMarker::IsaGetLogon)) return OwaPageIsa2006Logon;

    // Office 365 is tried last and matches only when its parser finds a complete sign-in page.
    if (Office365LoginPageParser(body).IsComplete()) return OwaPageOffice365Login;
    return OwaPageNone;
}

bool IsOwa2007StartPage(const QByteArray& ansiBody, bool& bPremium) {
    return IsOwaStartPage(ansiBody, "8.", bPremium);
}

bool IsOwa2010StartPage(const QByteArray& ansiBody, bool& bPremium) {
    return IsOwaStartPage(ansiBody, "14.", bPremium);
}

// Needs both Waymark script markers and either the embed div or the sub-frame iframe.
bool IsWaymarkPage(const QByteArray& ansiBody) {
    return HasAnsi(ansiBody, OwaPageMarker::WaymarkStart) &&
           HasAnsi(ansiBody, OwaPageMarker::WaymarkWarn) &&
           (HasAnsi(ansiBody, OwaPageMarker::WaymarkEmbedDiv) ||
            HasAnsi(ansiBody, OwaPageMarker::WaymarkSubFrame));
}

bool IsWaymarkSubFramePage(const QByteArray& ansiBody) {
    return HasAnsi(ansiBody, OwaPageMarker::WaymarkStart) &&
           HasAnsi(ansiBody, OwaPageMarker::WaymarkWarn) &&
           HasAnsi(ansiBody, OwaPageMarker::WaymarkSubFrame);
}

bool IsLanguageSelectionPage(const QByteArray& ansiBody) {
    return HasAnsi(ansiBody, OwaPageMarker::LanguageSelectionPage);
}

bool IsOwaErrorPage(const QByteArray& ansiBody) {
    return HasAnsi(ansiBody, OwaPageMarker::OwaErrorBody);
}

bool IsOwa2003BasePage(const QString& body, QString& base) {
    // The base tag counts only after the title marker, so a base tag earlier in the page is
    // ignored.
    const qsizetype title = FindPageMarker(body, OwaPageMarker::Owa2003Title);
    if (title < 0) return false;
    const qsizetype tag = FindPageMarker(body, OwaPageMarker::Owa2003Base, title);
    if (tag < 0) return false;
    const qsizetype valueStart = tag + qstrlen(OwaPageMarker::Owa2003Base);
    const qsizetype valueEnd =
        body.indexOf(QLatin1String(OwaPageMarker::Owa2003BaseEnd), valueStart);
    // An unclosed tag (or an empty href) gives no base rather than the rest of the page.
    base = valueEnd < 0 ? QString() : body.mid(valueStart, valueEnd - valueStart).trimmed();
    return true;
}

bool TakeOwa2003BaseUrl(const QString& body, QString& mailboxUrl) {
    QString base;
    if (!IsOwa2003BasePage(body, base)) return false;
    if (!base.isEmpty()) mailboxUrl = base;
    return true;
}

bool IsOwa2013StartPage(const QByteArray& ansiBody) {
    return HasAnsi(ansiBody, OwaPageMarker::Owa2013StartPage);
}
