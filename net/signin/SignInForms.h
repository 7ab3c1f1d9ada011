#pragma once

#include <QByteArray>
#include <QString>

#include "net/discovery/DiscoveryCodes.h"

class Office365LoginPageParser;

inline constexpr char kSignInContentType[] = "application/x-www-form-urlencoded";

// One sign-in form post, as a browser would send it.
struct CSignInPost {
    QString sUrl;      // the form's target
    QString sReferer;  // empty: the post carries no Referer
    QByteArray sBody;  // kSignInContentType
};

// The credentials that a sign-in attempt posts.
struct CSignInCredentials {
    QString sUserName;
    QString sPassword;
};

// Each builder returns false when the address it splits is not an http(s) address.
// `publicComputer` is the installation's public-computer setting: OWA then keeps the
// session short and trusts no cookie of the machine.

// OWA 2003: posted to the host of the mailbox address, which is also the destination.
bool BuildOwa2003SignInPost(const QString& mailboxUrl, const CSignInCredentials& credentials,
                            bool publicComputer, CSignInPost& post);

// OWA 2007/2010: posted to the host of the address that answered with the sign-in
// page; the destination is the mailbox address.
bool BuildOwa2007or2010SignInPost(const QString& answeredUrl, const QString& mailboxUrl,
                                  const CSignInCredentials& credentials, bool publicComputer,
                                  CSignInPost& post);

// ISA Server 2004 (kind 5, `value` is the destination) or 2006 (kind 6, `value` is curl).
// The form's own values go back as the form carried them. ISA reads its trusted flag the
// other way round from OWA: 4 on a public computer.
bool BuildIsaSignInPost(OwaPageKind kind, const QString& mailboxUrl, const QByteArray& value,
                        const QByteArray& formdir, const CSignInCredentials& credentials,
                        bool publicComputer, CSignInPost& post);

// Office 365: posted to the page's own target with its two tokens.
CSignInPost BuildOffice365SignInPost(const Office365LoginPageParser& page,
                                     const CSignInCredentials& credentials);
