/*
 * Yields the credentials for each post of one forms sign-in: the first call passes the caller's
 * values through, and later calls prompt with them prefilled and may store a logon the user asked
 * to keep.
 */
#include "net/signin/FormCredentialsAttempt.h"

#include "common/Language.h"

namespace {
constexpr int kTextErrorSavingLogon = 401;
}  // namespace

CFormCredentialsAttempt::CFormCredentialsAttempt(const QString& address, bool savingAllowed,
                                                 SaveLogonFunction save)
    : m_bSavingAllowed(savingAllowed), m_save(std::move(save)) {
    m_prompt.address = address;
}

bool CFormCredentialsAttempt::Next(QString& userName, QString& password) {
    // Reset on every call so RememberRequested reflects only the latest prompt; the first call
    // asks nothing and reports false.
    m_prompt.remember = false;
    m_prompt.savingAllowed = m_bSavingAllowed;
    if (m_nAttempts++ == 0) return true;

    m_prompt.userName = userName;
    m_prompt.password = password;
    if (!UserInterface().AskFormCredentials(m_prompt)) return false;
    userName = m_prompt.userName;
    password = m_prompt.password;

    // Stored before it is known whether they work: the user asked for it with the box.
    if (m_prompt.remember && m_bSavingAllowed && m_save && !m_save(userName, password))
        UserInterface().ShowMessage(LoadText(kTextErrorSavingLogon), MessageBoxFlags::IconError);
    return true;
}
