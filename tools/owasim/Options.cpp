/*
 * Turns the command line, plus an optional JSON config file, into an Options value. parse declares
 * every switch, reads the config file first, lets the switches override it, checks ranges and
 * combinations, and fills in derived defaults such as the proxy credentials last. A single table
 * of front-end names serves both the --frontend switch and frontEndName, so each front end needs
 * one row there. The remaining members derive text from the chosen front end and from the
 * press-send delay.
 */
#include "Options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace owasim {

namespace {

struct FrontEndName {
    const char* name;
    FrontEnd kind;
};
// Each FrontEnd enumerator has exactly one row, so frontEndName finds a name for every kind and
// parse can map each name back to its kind.
constexpr FrontEndName kFrontEnds[] = {
    {"owa2003", FrontEnd::Owa2003},        {"owa2003-basic", FrontEnd::Owa2003Basic},
    {"owa2007-8.1", FrontEnd::Owa2007_81}, {"owa2007-8.3", FrontEnd::Owa2007_83},
    {"owa2010", FrontEnd::Owa2010},        {"o365", FrontEnd::Office365},
    {"waymark", FrontEnd::Waymark},        {"owa2016", FrontEnd::Owa2016},
};

// QJsonValue::toString gives an empty string for a value that is not a string, so a number under a
// text key reads as empty.
QByteArray utf8(const QJsonValue& v) { return v.toString().toUtf8(); }

// Only keys present in the file change o; absent keys keep their defaults. Returns false with
// error set when the file can't be opened or its top level isn't a JSON object.
bool readConfig(const QString& path, Options& o, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot read config file " + path;
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = "config file " + path + ": " + parseError.errorString();
        return false;
    }
    const QJsonObject c = doc.object();
    Account& a = o.account;
    if (c.contains("user")) a.user = utf8(c["user"]);
    if (c.contains("password")) a.password = utf8(c["password"]);
    if (c.contains("signatureHtml")) a.signatureHtml = utf8(c["signatureHtml"]);
    if (c.contains("signatureText")) a.signatureText = utf8(c["signatureText"]);
    if (c.contains("plainText")) a.plainText = c["plainText"].toBool();
    if (c.contains("autoSignature")) a.autoSignature = c["autoSignature"].toBool();
    // A missing or non-object font gives an empty object, so no font field changes.
    const QJsonObject font = c["font"].toObject();
    if (font.contains("name")) a.fontName = utf8(font["name"]);
    if (font.contains("size")) a.fontSize = utf8(font["size"]);
    if (font.contains("color")) a.fontColor = utf8(font["color"]);
    if (font.contains("flags")) a.fontFlags = font["flags"].toInt();
    // Lists from the file are appended, so unresolvable addresses and faults from the file come
    // before any added later by switches.
    for (const QJsonValue& v : c["unresolvable"].toArray()) a.unresolvable.append(utf8(v));
    if (c.contains("light")) o.light = c["light"].toBool();
    if (c.contains("firstLogon")) o.firstLogon = c["firstLogon"].toBool();
    if (c.contains("errorPage")) o.errorPage = c["errorPage"].toBool();
    if (c.contains("proxyUser")) o.proxyUser = utf8(c["proxyUser"]);
    if (c.contains("proxyPassword")) o.proxyPassword = utf8(c["proxyPassword"]);
    for (const QJsonValue& v : c["faults"].toArray()) o.faults.append(v.toString());
    return true;
}

}  // namespace

// Searches the table in order and returns an empty name for a kind that has no row.
QByteArray Options::frontEndName() const {
    for (const auto& f : kFrontEnds)
        if (f.kind == frontEnd) return f.name;
    return {};
}

// The two OWA 2007 builds and build 15 have their own numbers; every other front end, the OWA 2003
// ones included, reports the default branch's number.
QByteArray Options::owaBuild() const {
    switch (frontEnd) {
        case FrontEnd::Owa2007_81:
            return "8.1.436.0";
        case FrontEnd::Owa2007_83:
            return "8.3.83.6";
        case FrontEnd::Owa2016:
            return "15.1.2507.6";
        default:
            return "14.3.123.3";
    }
}

// Returns true for --help or --version with showHelp or showVersion set and nothing checked;
// otherwise returns true only when every switch is valid and an account is named.
bool Options::parse(const QStringList& arguments, QString* error) {
    QCommandLineParser p;
    p.setApplicationDescription(
        "owasim: a local server that answers like the OWA front ends of Exchange.");
    const QCommandLineOption helpOpt = p.addHelpOption();
    const QCommandLineOption versionOpt = p.addVersionOption();
    const QCommandLineOption frontEndOpt(
        "frontend", "owa2003|owa2003-basic|owa2007-8.1|owa2007-8.3|owa2010|o365|waymark|owa2016",
        "kind", "owa2010");
    const QCommandLineOption isaOpt("isa", "ISA Server sign-in form in front: 2004 or 2006",
                                    "year");
    const QCommandLineOption httpsOpt("https", "serve HTTPS with a certificate made at start-up");
    const QCommandLineOption certDirOpt("cert-dir", "folder for cert.pem and key.pem", "dir");
    const QCommandLineOption wrongHostOpt("wrong-host-cert", "certificate names another host");
    const QCommandLineOption bindOpt("bind", "127.0.0.1 or ::1", "address", "127.0.0.1");
    const QCommandLineOption portOpt("port", "port, 0 for any free one", "port", "0");
    const QCommandLineOption proxyPortOpt("proxy-port", "also run an authenticating HTTP proxy",
                                          "port");
    const QCommandLineOption httpRedirectOpt(
        "http-redirect-port", "with --https: a plain-HTTP port that redirects to HTTPS", "port");
    const QCommandLineOption idleOpt("idle-timeout", "stop after this many idle seconds", "seconds",
                                     "0");
    const QCommandLineOption dumpOpt("dump", "write the state as JSON to this file on exit",
                                     "file");
    const QCommandLineOption configOpt("config", "JSON file with the account and settings", "file");
    const QCommandLineOption userOpt("user", "account user name", "name");
    const QCommandLineOption passwordOpt("password", "account password", "password");
    const QCommandLineOption plainOpt("plain-text", "OWA 2007/2010 compose form is plain text");
    const QCommandLineOption sigHtmlOpt("signature-html", "HTML signature", "html");
    const QCommandLineOption sigTextOpt("signature-text", "plain-text signature", "text");
    const QCommandLineOption autoSigOpt("auto-signature",
                                        "OWA inserts the signature into new messages");
    const QCommandLineOption unresolvedOpt("unresolvable", "recipient that does not resolve",
                                           "address");
    const QCommandLineOption lightOpt("light", "serve only the OWA Light start page");
    const QCommandLineOption firstLogonOpt("first-logon", "serve the language selection page");
    const QCommandLineOption errorPageOpt("error-page", "serve the OWA error page after sign-in");
    const QCommandLineOption redirectOpt("redirect-to",
                                         "redirect every mailbox request to this origin", "url");
    const QCommandLineOption faultOpt("fault", "STEP:ACTION[:times=N]", "fault");
    const QCommandLineOption pressSendOpt(
        "press-send-after", "draft pages press their own Send after this many milliseconds", "ms");
    const QCommandLineOption ewsFaultOpt("ews-fault", "OPERATION:ErrorCODE[:times=N]", "fault");
    const QCommandLineOption ewsMaxOpt("ews-max-request", "largest EWS request in bytes", "bytes");
    const QCommandLineOption noUserOptionsOpt("no-user-options",
                                              "the mailbox has no OWA.UserOptions configuration");
    const QCommandLineOption deterministicOpt(
        "deterministic-tokens", "every sign-in gives the same session tokens and item ids");
    p.addOptions({frontEndOpt,   isaOpt,       httpsOpt,     certDirOpt,      wrongHostOpt,
                  bindOpt,       portOpt,      proxyPortOpt, httpRedirectOpt, idleOpt,
                  dumpOpt,       configOpt,    userOpt,      passwordOpt,     plainOpt,
                  sigHtmlOpt,    sigTextOpt,   autoSigOpt,   unresolvedOpt,   lightOpt,
                  firstLogonOpt, errorPageOpt, redirectOpt,  faultOpt,        pressSendOpt});
    const QCommandLineOption recordBodiesOpt(
        "record-bodies", "the request log keeps each request's body (passwords masked)");
    p.addOptions({ewsFaultOpt, ewsMaxOpt, noUserOptionsOpt, deterministicOpt, recordBodiesOpt});
    // parse reports an unknown switch or a missing value through errorText instead of exiting the
    // program.
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return false;
    }
    // helpText is filled for both switches, and the account check below is never reached, so
    // --help works without credentials.
    if (p.isSet(helpOpt) || p.isSet(versionOpt)) {
        showHelp = p.isSet(helpOpt);
        showVersion = !showHelp;
        helpText = p.helpText();
        return true;
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = "unexpected argument " + p.positionalArguments().first();
        return false;
    }
    // The file is read before any other switch is applied, so a switch given on the command line
    // overrides the same setting from the file.
    if (p.isSet(configOpt) && !readConfig(p.value(configOpt), *this, error)) return false;

    // --frontend always has a value, owa2010 by default, so known stays false only for a name
    // outside the table, e.g. 'owa2013'.
    bool known = false;
    for (const auto& f : kFrontEnds)
        if (p.value(frontEndOpt) == QLatin1String(f.name)) {
            frontEnd = f.kind;
            known = true;
        }
    if (!known) {
        *error = "unknown front end " + p.value(frontEndOpt);
        return false;
    }
    // isa stays 0 when --isa is absent; a year other than 2004 or 2006, or text that toInt turns
    // into 0, is refused.
    if (p.isSet(isaOpt)) {
        isa = p.value(isaOpt).toInt();
        if (isa != 2004 && isa != 2006) {
            *error = "--isa takes 2004 or 2006";
            return false;
        }
    }
    // --cert-dir without --https is accepted; --https without --cert-dir is refused.
    https = p.isSet(httpsOpt);
    wrongHostCert = p.isSet(wrongHostOpt);
    certDir = p.value(certDirOpt);
    if (https && certDir.isEmpty()) {
        *error = "--https needs --cert-dir";
        return false;
    }
    // Only the two loopback literals pass; bindSocket later chooses the IPv6 family from the ':'
    // in ::1.
    bindAddress = p.value(bindOpt).toLatin1();
    if (bindAddress != "127.0.0.1" && bindAddress != "::1") {
        *error = "only loopback addresses may be bound";
        return false;
    }
    bool ok = true;
    // toInt sets ok to false for text that is not a number, e.g. '80x'; 0 passes and binds any
    // free port.
    port = p.value(portOpt).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        *error = "bad --port";
        return false;
    }
    // proxyPort keeps -1 when the switch is absent, which means no proxy listener.
    if (p.isSet(proxyPortOpt)) {
        proxyPort = p.value(proxyPortOpt).toInt(&ok);
        if (!ok || proxyPort < 0 || proxyPort > 65535) {
            *error = "bad --proxy-port";
            return false;
        }
    }
    if (p.isSet(httpRedirectOpt)) {
        // A valid port given without --https is refused with the same message as a bad port.
        httpRedirectPort = p.value(httpRedirectOpt).toInt(&ok);
        if (!ok || httpRedirectPort < 0 || httpRedirectPort > 65535 || !https) {
            *error = "--http-redirect-port needs --https and a port";
            return false;
        }
    }
    // The default 0 means the server never stops for idleness.
    idleTimeoutSeconds = p.value(idleOpt).toInt(&ok);
    if (!ok || idleTimeoutSeconds < 0) {
        *error = "bad --idle-timeout";
        return false;
    }
    dumpFile = p.value(dumpOpt);
    // Account switches override the file only when given, so a password from the file survives
    // when only --user is passed.
    if (p.isSet(userOpt)) account.user = p.value(userOpt).toUtf8();
    if (p.isSet(passwordOpt)) account.password = p.value(passwordOpt).toUtf8();
    if (p.isSet(plainOpt)) account.plainText = true;
    if (p.isSet(sigHtmlOpt)) account.signatureHtml = p.value(sigHtmlOpt).toUtf8();
    if (p.isSet(sigTextOpt)) account.signatureText = p.value(sigTextOpt).toUtf8();
    if (p.isSet(autoSigOpt)) account.autoSignature = true;
    // --unresolvable may repeat; each value is appended after those from the file.
    for (const QString& u : p.values(unresolvedOpt)) account.unresolvable.append(u.toUtf8());
    if (p.isSet(lightOpt)) light = true;
    if (p.isSet(firstLogonOpt)) firstLogon = true;
    if (p.isSet(errorPageOpt)) errorPage = true;
    // redirectTo is overwritten every time and is empty when --redirect-to is not given.
    redirectTo = p.value(redirectOpt).toUtf8();
    faults += p.values(faultOpt);
    if (p.isSet(pressSendOpt)) {
        // 0 is accepted here and gives a page that presses Send at once.
        pressSendAfterMs = p.value(pressSendOpt).toInt(&ok);
        if (!ok || pressSendAfterMs < 0) {
            *error = "bad --press-send-after";
            return false;
        }
    }
    ewsFaults += p.values(ewsFaultOpt);
    // This switch only clears ewsUserOptions; nothing in parse sets it back.
    if (p.isSet(noUserOptionsOpt)) ewsUserOptions = false;
    if (p.isSet(ewsMaxOpt)) {
        // toLongLong lets the limit go beyond the int range; zero and negative values are refused.
        ewsMaxRequestBytes = p.value(ewsMaxOpt).toLongLong(&ok);
        if (!ok || ewsMaxRequestBytes <= 0) {
            *error = "bad --ews-max-request";
            return false;
        }
    }
    if (p.isSet(deterministicOpt)) deterministicTokens = true;
    if (p.isSet(recordBodiesOpt)) recordBodies = true;
    // Checked after both sources, so the user and password may come from the file, from switches,
    // or one from each.
    if (account.user.isEmpty() || account.password.isEmpty()) {
        *error = "an account needs --user and --password (or a --config file naming them)";
        return false;
    }
    // The proxy reuses the account credentials unless the config file named its own, since no
    // switch sets them.
    if (proxyUser.isEmpty()) proxyUser = account.user;
    if (proxyPassword.isEmpty()) proxyPassword = account.password;
    return true;
}

// The default -1 gives no script. E.g. 1500 gives <script>setTimeout(send, 1500);</script>, which
// calls a send function the draft page itself must define.
QByteArray Options::pressSendScript() const {
    if (pressSendAfterMs < 0) return {};
    return "<script>setTimeout(send, " + QByteArray::number(pressSendAfterMs) + ");</script>";
}

}  // namespace owasim
