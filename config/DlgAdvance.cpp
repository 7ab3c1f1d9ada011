/*
 * The Security page, holding the user name and password that the settings remember. The logon is
 * read with a key text taken once at construction and kept in members, which UpdateData copies to
 * and from the two boxes. The General page's check can read the boxes through GetEnteredLogon, or
 * hand back a logon through StoreCheckedLogon, even before this page has been built. OnApply saves
 * the boxes and refuses when no key text exists or saving fails.
 */
#include "config/DlgAdvance.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/StoredLogon.h"
#include "common/UserInterfacePort.h"
#include "config/ConfigTexts.h"

namespace {
const QString kLabelEnd = QStringLiteral(":");
}  // namespace

CDlgAdvance::CDlgAdvance(QWidget* parent) : CPropertyPage(parent), m_keyText(LogonKeyText()) {}

CDlgAdvance::~CDlgAdvance() {
    // Both secrets are wiped before the members are destroyed.
    WipeSecret(m_sPassword);
    WipeSecret(m_keyText);
}

bool CDlgAdvance::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    m_pGroup = new QGroupBox(this);
    auto* grid = new QGridLayout(m_pGroup);
    m_pUserNameLabel = new QLabel(m_pGroup);
    m_pUserName = new QLineEdit(m_pGroup);
    m_pPasswordLabel = new QLabel(m_pGroup);
    m_pPassword = new QLineEdit(m_pGroup);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pExplanation = new QLabel(m_pGroup);
    m_pExplanation->setWordWrap(true);
    grid->addWidget(m_pUserNameLabel, 0, 0);
    grid->addWidget(m_pUserName, 0, 1);
    grid->addWidget(m_pPasswordLabel, 1, 0);
    grid->addWidget(m_pPassword, 1, 1);
    grid->addWidget(m_pExplanation, 2, 0, 1, 2);
    // The empty stretch row below the explanation keeps the rows at the top of the group.
    grid->setRowStretch(3, 1);
    layout->addWidget(m_pGroup);
    m_pUserName->setFocus();

    m_pGroup->setTitle(LoadText(ConfigText::LogonInformation));
    m_pUserNameLabel->setText(LoadText(ConfigText::UserName) + kLabelEnd);
    m_pPasswordLabel->setText(LoadText(ConfigText::Password) + kLabelEnd);
    m_pExplanation->setText(LoadText(ConfigText::LogonExplanation) + QLatin1String("\n\n") +
                            LoadText(ConfigText::UserNameForms));
    // Setting the title here fires titleChanged, which updates the tab text.
    SetTitle(LoadText(ConfigText::SecurityTitle));

    // A logon handed over by an address check before the page was first shown is what
    // the page shows; otherwise the stored one.
    if (m_sUserName.isEmpty() && m_sPassword.isEmpty()) LoadStoredLogon(m_sUserName, m_sPassword);
    // The boxes are filled before the textChanged connections exist, so loading does not mark the
    // page modified.
    UpdateData(false);

    connect(m_pUserName, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(m_pPassword, &QLineEdit::textChanged, this, [this] { SetModified(); });
    return false;
}

bool CDlgAdvance::LoadStoredLogon(QString& userName, QString& password) const {
    // The user name is kept even when no password could be read.
    if (m_keyText.isEmpty()) return false;
    return LoadLogonInfo(userName, password, m_keyText);
}

void CDlgAdvance::UpdateData(bool saveAndValidate) {
    // Before the page is built there are no boxes, and the members stay as they are.
    if (!m_pUserName) return;
    if (saveAndValidate) {
        m_sUserName = m_pUserName->text();
        m_sPassword = m_pPassword->text();
        return;
    }
    // Blocking signals keeps a refill from counting as a user change.
    const QSignalBlocker userNameBlocker(m_pUserName);
    const QSignalBlocker passwordBlocker(m_pPassword);
    m_pUserName->setText(m_sUserName);
    m_pPassword->setText(m_sPassword);
}

void CDlgAdvance::GetEnteredLogon(QString& userName, QString& password) const {
    if (!m_pUserName) return;
    userName = m_pUserName->text().trimmed();
    password = m_pPassword->text();
}

bool CDlgAdvance::StoreCheckedLogon(const QString& userName, const QString& password) {
    // This works before the page is built, because UpdateData then does nothing and the members
    // are used when the page is built.
    m_sUserName = userName.trimmed();
    m_sPassword = password;
    UpdateData(false);
    const bool saved = !m_keyText.isEmpty() && SaveLogonInfo(m_sUserName, m_sPassword, m_keyText);
    // A page without a window has no modified state to set.
    if (HasWindow()) SetModified(!saved);
    return saved;
}

bool CDlgAdvance::OnApply() {
    UpdateData(true);
    m_sUserName = m_sUserName.trimmed();
    // Both an empty key text and a failed save end here, and the sheet then makes this page
    // active.
    if (m_keyText.isEmpty() || !SaveLogonInfo(m_sUserName, m_sPassword, m_keyText)) {
        UserInterface().ShowMessage(LoadText(ConfigText::ErrorSavingLogon),
                                    MessageBoxFlags::IconError, LoadText(ConfigText::SheetCaption));
        return false;
    }
    return CPropertyPage::OnApply();
}
