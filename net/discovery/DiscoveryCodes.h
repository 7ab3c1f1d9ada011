#pragma once

// What ClassifyPage recognises in an answer. The values are those the sign-in steps
// dispatch on and log; 4 was never given to a page kind and stays unused.
enum OwaPageKind {
    OwaPageNone = 0,          // not a sign-in page; the start-page tests decide
    OwaPage2003Logon = 1,     // OWA 2003 forms sign-in
    OwaPage2007Logon = 2,     // OWA 2007 forms sign-in
    OwaPage2010Logon = 3,     // OWA 2010 (and later) forms sign-in
    OwaPageIsa2004Logon = 5,  // ISA Server 2004 forms front end
    OwaPageIsa2006Logon = 6,  // ISA Server 2006 forms front end
    OwaPageOffice365Login = 7,
};

// Results of discovery and of the sign-in operations (one code space).
namespace DiscoveryCode {
constexpr int Done = 0;       // signed in, sMailboxUrl is the OWA base address
constexpr int Cancelled = 1;  // a credentials prompt was dismissed
constexpr int Failed = 3;
constexpr int NoStatus = 9;            // no HTTP status: the caller may re-create the session
constexpr int LanguageSelection = 20;  // first logon: OWA asks for language and time zone
constexpr int OwaErrorPage = 21;
constexpr int LightOnly = 22;      // only the OWA Light (basic) pages are offered
constexpr int WaymarkPage = 23;    // the OWA page sits in the Waymark sub-frame
constexpr int BrowserTooOld = 24;  // OWA 2010 premium pages need a version 7 browser
}  // namespace DiscoveryCode

// Exchange versions as the mail build tells the two draft protocols apart.
namespace ExchangeVersion {
constexpr int Exchange2003 = 0;  // also when no version was recognised
constexpr int Exchange2007 = 3;
constexpr int Exchange2010 = 4;  // and later, Office 365 included
constexpr int Exchange2013 = 5;  // build 15 front ends: the draft is made through EWS
}  // namespace ExchangeVersion
