#pragma once

#include <QString>

#include "config/MailClients.h"
#include "config/PropertyPage.h"

class CAddressCheck;
class CDlgAdvance;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The General page: the mailbox address with its check against the server, and the
// desktop's default mail client.
class CDlgGeneral : public CPropertyPage {
    Q_OBJECT
public:
    // Address check states, as "URL Checked" stores them.
    enum CheckState : quint32 { CheckFailed = 0, AddressChecked = 1, NotChecked = 2 };

    explicit CDlgGeneral(QWidget* parent = nullptr);

    // The mailbox address and whether the user may change it, as the policy gave them
    // at start-up; Apply compares against this address.
    void SetStartAddress(const QString& address, bool changeable);
    // The Security page when it is part of the sheet: the check takes its credentials
    // from it and hands it a logon to remember. Null otherwise.
    void SetSecurityPage(CDlgAdvance* page) { m_pSecurityPage = page; }

    bool OnApply() override;

    // Checks the address in the box (button "Check Address").
    void CheckAddress();

    quint32 CheckStateValue() const { return m_nCheckState; }
    QString StatusToolTip() const;
    QLineEdit* AddressBox() const { return m_pAddress; }
    QComboBox* ClientList() const { return m_pClients; }
    QPushButton* CheckButton() const { return m_pCheck; }
    QLabel* StatusIcon() const { return m_pStatus; }

protected:
    bool OnInitDialog() override;

private:
    void OnAddressChanged();
    void SetCheckState(quint32 state);
    void FillClientList();
    // The credentials of the check, fetched once per page initialisation.
    void FetchCheckCredentials();
    // Runs the check off the user-interface thread while the window keeps answering.
    int RunCheck(CAddressCheck& check);

    QString m_sErrorText;
    bool m_bAddressChangeable = true;
    quint32 m_nCheckState = NotChecked;
    QString m_sStartAddress;
    bool m_bIsE2007or2010 = false;
    int m_nExchangeVersion = 0;
    CMailClientList m_clients;
    QString m_sCheckUserName;
    QString m_sCheckPassword;
    bool m_bCredentialsToLoad = true;
    int m_nClientIndex = -1;
    bool m_bFilling = false;
    CDlgAdvance* m_pSecurityPage = nullptr;

    QGroupBox* m_pMailboxGroup = nullptr;
    QLabel* m_pAddressLabel = nullptr;
    QLineEdit* m_pAddress = nullptr;
    QLabel* m_pExample = nullptr;
    QLabel* m_pStatus = nullptr;
    QPushButton* m_pCheck = nullptr;
    QGroupBox* m_pClientGroup = nullptr;
    QComboBox* m_pClients = nullptr;
    QCheckBox* m_pUnusedBox = nullptr;
};
