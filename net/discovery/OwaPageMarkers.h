#pragma once

// Texts by which the OWA, ISA Server and Office 365 pages are recognised. They are
// matched exactly (case and blanks included), as the servers write them.
namespace OwaPageMarker {
inline constexpr char Owa2003LogonAction[] = "/exchweb/bin/auth/owaauth.dll";
inline constexpr char Owa2007Stylesheet[] =
    "<link type=\"text/css\" rel=\"stylesheet\" href=\"/owa/8.";
inline constexpr char Owa2010Stylesheet[] =
    "<link type=\"text/css\" rel=\"stylesheet\" href=\"/owa/14.";
// Build 15 (OWA 2013 and later) keeps its sign-in page's resources under /owa/auth/ and
// its single-page application's under /owa/prem/.
inline constexpr char Owa2013LogonResources[] = "href=\"/owa/auth/15.";
inline constexpr char Owa2013StartPage[] = "/owa/prem/15.";
inline constexpr char AuthLogonPage[] = "<!-- OwaPage = ASP.auth_logon_aspx -->";

inline constexpr char IsaLogonAction[] = "/CookieAuth.dll?Logon";
inline constexpr char IsaGetLogon[] = "/CookieAuth.dll?GetLogon?";
inline constexpr char Isa2004Destination[] = "<INPUT type=\"hidden\" name=\"destination\" value=\"";
inline constexpr char Isa2006Curl[] = "<input type=\"hidden\" id=\"curl\" name=\"curl\" value=\"";
inline constexpr char Isa2006Formdir[] =
    "<input type=\"hidden\" id=\"formdir\" name=\"formdir\" value=\"";
inline constexpr char IsaUrlCurl[] = "?curl=";
inline constexpr char IsaUrlFormdir[] = "&formdir=";
// What ISA Server 2006 assumes when its sign-in address names no return path or form.
inline constexpr char IsaDefaultCurl[] = "Z2FowaZ2F";
inline constexpr char IsaDefaultFormdir[] = "1";

inline constexpr char LinkTag[] = "<link ";
inline constexpr char HrefAttribute[] = "href=\"";
inline constexpr char PremiumStartPage[] = "<!-- OwaPage = ASP.forms_premium_startpage_aspx -->";
inline constexpr char BasicStartPage[] = "<!-- OwaPage = ASP.forms_basic_";
inline constexpr char LanguageSelectionPage[] = "<!-- OwaPage = ASP.languageselection_aspx -->";
inline constexpr char OwaErrorBody[] = "<body class=\"err\">";

inline constexpr char WaymarkStart[] = "//TALLOWIND WAYMARK START";
inline constexpr char WaymarkWarn[] = "var g_TWWM_fWarn=";
inline constexpr char WaymarkEmbedDiv[] = "<div id=\"embDiv\"></div>";
inline constexpr char WaymarkSubFrame[] = "<iframe id=\"twwmsubfr\"";
inline constexpr char WaymarkSubFrameQuery[] = "?twwmsubfr=1";

inline constexpr char Owa2003Title[] = "Outlook Web Access</TITLE>";
inline constexpr char Owa2003Base[] = "<BASE href=\"";
inline constexpr char Owa2003BaseEnd[] = "\">";
}  // namespace OwaPageMarker
