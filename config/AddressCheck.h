#pragma once

#include <QString>

#include "net/discovery/OwaServerKind.h"
#include "net/signin/FormCredentialsAttempt.h"

class CHttpClient;

// The mailbox address as the settings sheet checks and saves it: trimmed, backslashes
// turned into slashes, a final "/" unless it has a query, and "http://" in front when it
// names no scheme. An empty text stays empty.
QString NormaliseAddress(const QString& text);

// One check of a mailbox address: the mail build's discovery and sign-in on a state of
// its own, and for an Exchange 2000/2003 mailbox a WebDAV PROPFIND that confirms the
// mailbox answers. Nothing is logged and nothing is written to the settings, but for a
// logon the user asks to be remembered (saveLogon). Run may be called on any thread; the
// prompts go through the user-interface port.
class CAddressCheck {
public:
    explicit CAddressCheck(const QString& address);

    // The credentials the check signs in with; a sign-in prompt replaces them.
    QString sUserName;
    QString sPassword;
    // Whether the sign-in prompt offers "Remember me on this computer", and where a
    // remembered logon goes.
    bool bSavingAllowed = false;
    SaveLogonFunction saveLogon{};

    // 0 the address was checked, 1 the user dismissed a credentials prompt, 22 only the
    // OWA Light pages are offered, any other code a failure.
    int Run();

    // After Run: what discovery found. kind.sMailboxUrl is the base address (without its
    // query after a success).
    const COwaServerKind& Kind() const { return m_kind; }
    // The address the page's box shows after the check: the checked address, or, when
    // the mailbox answered from another scheme or host, that scheme and host followed by
    // the checked address's path.
    const QString& AddressForBox() const { return m_sAddressForBox; }
    // The failure's text (not shown by the page).
    const QString& ErrorText() const { return m_sErrorText; }

private:
    int ConfirmExchange2003Mailbox(CHttpClient& http);

    COwaServerKind m_kind;
    QString m_sAddressForBox;
    QString m_sErrorText;
};

// The WebDAV query that confirms an Exchange 2000/2003 mailbox.
inline constexpr char kMailboxPropfindBody[] =
    "<?xml version='1.0'?>"
    "<d:propfind xmlns:d='DAV:' xmlns:e='urn:schemas:httpmail:'>"
    "<d:prop><e:inbox/></d:prop></d:propfind>";
