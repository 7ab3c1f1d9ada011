#pragma once

#include <QDialog>

#include "common/UserInterfacePort.h"

class QCheckBox;
class QLineEdit;

// Where the password prompts find their texts in the running program's string table; the
// numbers are kpcompose's unless the program sets its own.
struct SPromptTextNumbers {
    int notice = 124;  // "Incorrect password or unknown username for"
    int userName = 125;
    int password = 126;
    int caption = 127;  // "Enter OWA Password"
    int ok = 143;
    int cancel = 144;
    int remember = 400;  // "Remember me on this computer"
};
void SetPromptTextNumbers(const SPromptTextNumbers& numbers);

// The OWA password form, shown after a sign-in with the current user name and password
// was refused.
class CDlgFormAuth : public QDialog {
    Q_OBJECT
public:
    explicit CDlgFormAuth(const FormCredentialsPrompt& prompt, QWidget* parent = nullptr);
    // On OK: the typed user name, password and the state of "Remember me".
    void ReadAnswer(FormCredentialsPrompt& prompt) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pUserName = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QCheckBox* m_pRemember = nullptr;
};

// The password prompt for a server (401) or proxy (407) that asks for credentials.
class CDlgHttpAuth : public QDialog {
    Q_OBJECT
public:
    explicit CDlgHttpAuth(const HttpCredentialsPrompt& prompt, QWidget* parent = nullptr);
    void ReadAnswer(HttpCredentialsPrompt& prompt) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_pUserName = nullptr;
    QLineEdit* m_pPassword = nullptr;
};

// A server certificate that did not verify: refuse it, trust it for this run, or always.
class CDlgCertificate : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCertificate(const CertificatePrompt& prompt, QWidget* parent = nullptr);
    CertificateDecision Decision() const { return m_decision; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CertificateDecision m_decision = CertificateDecision::Refuse;
};
