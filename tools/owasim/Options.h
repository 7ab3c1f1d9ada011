#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace owasim {

enum class FrontEnd {
    Owa2003,
    Owa2003Basic,
    Owa2007_81,
    Owa2007_83,
    Owa2010,
    Office365,
    Waymark,
    Owa2016
};

// The mailbox account and what its OWA settings look like.
struct Account {
    QByteArray user;
    QByteArray password;
    QByteArray signatureHtml;
    QByteArray signatureText;
    QByteArray fontName = "Tahoma";
    QByteArray fontSize = "2";
    QByteArray fontColor = "#000000";
    int fontFlags = 0;
    bool plainText = false;      // OWA 2007/2010 compose form is plain text
    bool autoSignature = false;  // OWA puts the signature into the new-message box
    QList<QByteArray> unresolvable;
};

struct Options {
    FrontEnd frontEnd = FrontEnd::Owa2010;
    int isa = 0;  // 0, 2004 or 2006
    bool https = false;
    QString certDir;
    bool wrongHostCert = false;
    QByteArray bindAddress = "127.0.0.1";
    int port = 0;
    int proxyPort = -1;         // -1: no proxy listener; 0: any free port
    int httpRedirectPort = -1;  // with --https: plain listener redirecting to HTTPS
    QByteArray proxyUser, proxyPassword;
    int idleTimeoutSeconds = 0;
    QString dumpFile;
    QByteArray redirectTo;  // answer every mailbox request with a redirect to this origin
    bool light = false;
    bool firstLogon = false;
    bool errorPage = false;
    // Every sign-in starts the same sequence of session ids, cookies, canaries, item ids
    // and change keys, so a recorded exchange can be replayed (benchmarks).
    bool deterministicTokens = false;
    bool recordBodies = false;  // the request log keeps bodies (tests that show requests)
    qint64 maxUploadBytes = 64LL * 1024 * 1024;
    // Build 15: the largest EWS request the server takes, and whether the mailbox has
    // the OWA.UserOptions configuration (compose font, signature).
    qint64 ewsMaxRequestBytes = 150LL * 1024 * 1024;
    bool ewsUserOptions = true;
    QStringList ewsFaults;
    QStringList faults;
    int pressSendAfterMs = -1;  // the draft page presses its own Send after this long
    Account account;
    // --help or --version was asked for: `helpText` is printed and nothing else is done.
    bool showHelp = false;
    bool showVersion = false;
    QString helpText;

    // The script a draft page ends with: empty, or one that presses Send after the delay.
    QByteArray pressSendScript() const;

    QByteArray frontEndName() const;
    QByteArray owaBuild() const;  // build number the OWA 2007/2010 pages show
    bool isOwa2003() const {
        return frontEnd == FrontEnd::Owa2003 || frontEnd == FrontEnd::Owa2003Basic;
    }
    // OWA 2007 SP3 and later, and every OWA 2010, check the canary.
    bool needsCanary() const { return frontEnd != FrontEnd::Owa2007_81; }
    bool isOwa2010Family() const {
        return frontEnd == FrontEnd::Owa2010 || frontEnd == FrontEnd::Office365 ||
               frontEnd == FrontEnd::Waymark;
    }

    // Reads the switches (and the --config file they name). On error returns false with
    // the reason in error.
    bool parse(const QStringList& arguments, QString* error);
};

}  // namespace owasim
