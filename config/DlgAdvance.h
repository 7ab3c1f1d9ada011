#pragma once

#include <QByteArray>
#include <QString>

#include "config/PropertyPage.h"

class QGroupBox;
class QLabel;
class QLineEdit;

// The Security page: the Outlook Web Access logon that the programs remember. The
// General page's address check reads the boxes and hands it a logon to remember.
class CDlgAdvance : public CPropertyPage {
    Q_OBJECT
public:
    explicit CDlgAdvance(QWidget* parent = nullptr);
    ~CDlgAdvance() override;

    bool OnApply() override;

    // The texts of the boxes, the user name trimmed. Only while the page has a window.
    void GetEnteredLogon(QString& userName, QString& password) const;
    // A logon the user asked the address check to remember: shown in the boxes and
    // saved at once. False when it could not be saved; the page then stays modified so
    // that a later Apply tries again.
    bool StoreCheckedLogon(const QString& userName, const QString& password);
    // The stored logon, read with this page's key text.
    bool LoadStoredLogon(QString& userName, QString& password) const;

    QLineEdit* UserNameBox() const { return m_pUserName; }
    QLineEdit* PasswordBox() const { return m_pPassword; }

protected:
    bool OnInitDialog() override;

private:
    void UpdateData(bool saveAndValidate);

    QByteArray m_keyText;
    QString m_sPassword;
    QString m_sUserName;

    QGroupBox* m_pGroup = nullptr;
    QLabel* m_pUserNameLabel = nullptr;
    QLineEdit* m_pUserName = nullptr;
    QLabel* m_pPasswordLabel = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLabel* m_pExplanation = nullptr;
};
