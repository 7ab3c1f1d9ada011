#pragma once

#include <QString>
#include <functional>

#include "common/UserInterfacePort.h"

// Stores a logon the user asked to be remembered; false when it could not be stored.
using SaveLogonFunction = std::function<bool(const QString& userName, const QString& password)>;

// The credentials of one forms sign-in, attempt by attempt. The first attempt posts the
// user name and password already held (stored or empty) without asking; every later
// attempt follows a refusal and asks through the OWA password prompt.
class CFormCredentialsAttempt {
public:
    // `address` is shown in the prompt; `savingAllowed` comes from the administrator's
    // policy. Without `save` a ticked "Remember me" box stores nothing.
    CFormCredentialsAttempt(const QString& address, bool savingAllowed,
                            SaveLogonFunction save = {});

    // Before each post. False when the user cancelled the prompt; otherwise `userName`
    // and `password` hold what to post.
    bool Next(QString& userName, QString& password);

    // The user ticked "Remember me on this computer" in the last prompt.
    bool RememberRequested() const { return m_prompt.remember; }
    int Attempts() const { return m_nAttempts; }

private:
    FormCredentialsPrompt m_prompt;
    bool m_bSavingAllowed;
    SaveLogonFunction m_save;
    int m_nAttempts = 0;
};
