/*
 * The General page: the mailbox address with its check state, and the default mail client. Editing
 * the address marks the page modified and clears a previous check result. Check address normalises
 * the text and runs a CAddressCheck on a worker thread while this thread keeps handling events.
 * That lets the check's prompts, and its request to save a logon on the Security page, run here.
 * Credentials come from the Security page once per build and are then carried over between checks.
 * OnApply writes the address, the check state and the chosen client.
 */
#include "config/DlgGeneral.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "common/Language.h"
#include "common/Policy.h"
#include "common/Settings.h"
#include "common/UserInterfacePort.h"
#include "config/AddressCheck.h"
#include "config/ConfigIcons.h"
#include "config/ConfigTexts.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgAdvance.h"
#include "net/discovery/DiscoveryCodes.h"
#include "net/http/HttpHelpers.h"
#include "platform/Event.h"

namespace {
const QString kLabelEnd = QStringLiteral(":");
}  // namespace

CDlgGeneral::CDlgGeneral(QWidget* parent) : CPropertyPage(parent) {}

// Meant for before the page is built: OnInitDialog puts the address in the box, and an
// unchangeable address disables the box and is what OnApply saves.
void CDlgGeneral::SetStartAddress(const QString& address, bool changeable) {
    m_sStartAddress = address;
    m_bAddressChangeable = changeable;
}

bool CDlgGeneral::OnInitDialog() {
    // Handlers ignore signals while m_bFilling is set, and m_bCredentialsToLoad makes the first
    // check read credentials again.
    m_bFilling = true;
    m_bCredentialsToLoad = true;

    auto* layout = new QVBoxLayout(this);
    m_pMailboxGroup = new QGroupBox(this);
    auto* mailbox = new QGridLayout(m_pMailboxGroup);
    m_pAddressLabel = new QLabel(m_pMailboxGroup);
    m_pAddress = new QLineEdit(m_pMailboxGroup);
    m_pStatus = new QLabel(m_pMailboxGroup);
    m_pStatus->setFixedSize(32, 32);
    m_pExample = new QLabel(m_pMailboxGroup);
    m_pCheck = new QPushButton(m_pMailboxGroup);
    mailbox->addWidget(m_pAddressLabel, 0, 0);
    mailbox->addWidget(m_pAddress, 0, 1);
    mailbox->addWidget(m_pStatus, 0, 2);
    mailbox->addWidget(m_pExample, 1, 1);
    mailbox->addWidget(m_pCheck, 2, 1, Qt::AlignRight);
    layout->addWidget(m_pMailboxGroup);

    m_pClientGroup = new QGroupBox(this);
    auto* clients = new QVBoxLayout(m_pClientGroup);
    m_pClients = new QComboBox(m_pClientGroup);
    m_pUnusedBox = new QCheckBox(m_pClientGroup);
    clients->addWidget(m_pClients);
    clients->addWidget(m_pUnusedBox);
    layout->addWidget(m_pClientGroup);
    layout->addStretch(1);

    quint32 checked = 0;
    // Only a stored AddressChecked value is taken over; anything else, or a failed read, leaves
    // the initial state.
    if (GetURLChecked(checked) && checked == AddressChecked) m_nCheckState = AddressChecked;

    m_pAddress->setText(m_sStartAddress);
    m_pAddress->setFocus();
    m_pAddress->selectAll();
    m_pAddress->setEnabled(m_bAddressChangeable);

    m_pUnusedBox->hide();
    FillClientList();
    // The client list is filled but enabled only when the policy allows it.
    m_pClients->setEnabled(PolicyHelper().GetDefaultMailClientPolicy());

    m_pMailboxGroup->setTitle(LoadText(ConfigText::Mailbox));
    m_pAddressLabel->setText(LoadText(ConfigText::Address) + kLabelEnd);
    m_pExample->setText(LoadText(ConfigText::AddressExample));
    m_pCheck->setText(LoadText(ConfigText::CheckAddress));
    m_pClientGroup->setTitle(LoadText(ConfigText::DefaultMailClient));
    SetTitle(LoadText(ConfigText::GeneralTitle));
    SetCheckState(m_nCheckState);

    connect(m_pAddress, &QLineEdit::textChanged, this, &CDlgGeneral::OnAddressChanged);
    connect(m_pCheck, &QPushButton::clicked, this, &CDlgGeneral::CheckAddress);
    connect(m_pClients, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_bFilling) return;
        m_nClientIndex = index;
        SetModified();
    });
    m_bFilling = false;
    return true;
}

void CDlgGeneral::FillClientList() {
    m_clients = ListMailClientsForSheet();
    m_pClients->clear();
    m_pClients->addItems(m_clients.displayNames);
    m_pClients->setCurrentIndex(m_clients.nDefault);
    // With no default (-1), no entry is selected and the earlier index stays.
    if (m_clients.nDefault != -1) m_nClientIndex = m_clients.nDefault;
}

void CDlgGeneral::OnAddressChanged() {
    if (m_bFilling) return;
    SetModified();
    // Any edit drops a check mark, so the mark never stands for an address that was not checked.
    if (m_nCheckState != NotChecked) SetCheckState(NotChecked);
}

void CDlgGeneral::SetCheckState(quint32 state) {
    m_nCheckState = state;
    if (!m_pStatus) return;
    // Both NotChecked and CheckFailed show the red icon; only the tooltip tells them apart.
    m_pStatus->setPixmap(state == AddressChecked ? CheckedStatusIcon() : FailedStatusIcon());
    m_pStatus->setToolTip(StatusToolTip());
}

QString CDlgGeneral::StatusToolTip() const {
    switch (m_nCheckState) {
        case AddressChecked:
            return LoadText(ConfigText::AddressChecked);
        case CheckFailed:
            return LoadText(ConfigText::AddressCheckFailed);
        default:
            return LoadText(ConfigText::AddressNotChecked);
    }
}

void CDlgGeneral::FetchCheckCredentials() {
    // Later checks reuse the credentials as the last check left them, including what a prompt
    // replaced.
    if (!m_bCredentialsToLoad) return;
    m_bCredentialsToLoad = false;
    m_sCheckUserName.clear();
    m_sCheckPassword.clear();
    // Without the Security page the administrator permits no saved logon, to store or
    // to use.
    if (!m_pSecurityPage) return;
    // A built page gives the typed boxes; otherwise the stored logon is used.
    if (m_pSecurityPage->HasWindow())
        m_pSecurityPage->GetEnteredLogon(m_sCheckUserName, m_sCheckPassword);
    else
        m_pSecurityPage->LoadStoredLogon(m_sCheckUserName, m_sCheckPassword);
}

int CDlgGeneral::RunCheck(CAddressCheck& check) {
    CCustomPropertySheet* sheet = Sheet();
    if (sheet) {
        sheet->SetBusy(true);
        sheet->setCursor(Qt::WaitCursor);
    }
    int result = DiscoveryCode::Failed;
    CEvent done;
    // The worker is joined before this function returns, so its captures by reference stay valid.
    std::thread worker([&] {
        result = check.Run();
        done.Set();
    });
    // The prompts of the check are shown here, by this thread, while the worker waits.
    using namespace std::chrono_literals;
    while (!done.Wait(10ms)) QApplication::processEvents(QEventLoop::AllEvents);
    worker.join();
    if (sheet) {
        sheet->unsetCursor();
        sheet->SetBusy(false);
    }
    return result;
}

void CDlgGeneral::CheckAddress() {
    const QString address = NormaliseAddress(m_pAddress->text());
    m_pAddress->setText(address);
    m_sErrorText.clear();
    FetchCheckCredentials();

    CAddressCheck check(address);
    check.sUserName = m_sCheckUserName;
    check.sPassword = m_sCheckPassword;
    check.bSavingAllowed = m_pSecurityPage != nullptr;
    if (m_pSecurityPage) {
        // Called on the check's thread; the Security page is changed on this one.
        check.saveLogon = [this](const QString& userName, const QString& password) {
            bool saved = false;
            QMetaObject::invokeMethod(
                this, [&] { saved = m_pSecurityPage->StoreCheckedLogon(userName, password); },
                Qt::BlockingQueuedConnection);
            return saved;
        };
    }
    const int result = RunCheck(check);

    // Copied back so that the next check starts from what the user typed into a prompt.
    m_sCheckUserName = check.sUserName;
    m_sCheckPassword = check.sPassword;
    m_sErrorText = check.ErrorText();
    m_bIsE2007or2010 = check.Kind().bIsE2007or2010;
    m_nExchangeVersion = check.Kind().bIsE2007or2010 ? check.Kind().nExchangeVersion : 0;
    // This setText can fire OnAddressChanged and reset the state to NotChecked, so the result is
    // set after it.
    m_pAddress->setText(check.AddressForBox());

    if (result == DiscoveryCode::Done) {
        SetCheckState(AddressChecked);
    } else if (result == DiscoveryCode::Cancelled) {
        SetCheckState(NotChecked);
    } else {
        SetCheckState(CheckFailed);
        int text = ConfigText::AddressCheckFailed;
        if (result == DiscoveryCode::LightOnly)
            text = m_bIsE2007or2010 && m_nExchangeVersion == ExchangeVersion::Exchange2010 &&
                           !IsIE7OrLater()
                       ? ConfigText::BrowserTooOld
                       : ConfigText::OwaLightNotSupported;
        UserInterface().ShowMessage(LoadText(text), MessageBoxFlags::Ok,
                                    LoadText(ConfigText::SheetCaption));
    }
}

bool CDlgGeneral::OnApply() {
    QString address = m_sStartAddress;
    bool changed = false;
    if (m_bAddressChangeable) {
        address = NormaliseAddress(m_pAddress->text());
        if (address.isEmpty()) {
            if (Sheet()) Sheet()->SetActivePage(this);
            UserInterface().ShowMessage(LoadText(ConfigText::EnterMailboxUrl),
                                        MessageBoxFlags::IconExclamation,
                                        LoadText(ConfigText::SheetCaption));
            m_pAddress->setFocus();
            return false;
        }
        // A difference only in letter case does not count as a change, so the stored address keeps
        // its old letter case.
        changed = address.compare(m_sStartAddress, Qt::CaseInsensitive) != 0;
    }
    if (changed) SetMailboxURL(address);
    // The check state is written on every Apply, even when the address is unchanged.
    SetURLChecked(m_nCheckState);
    // A failed default-client change shows an error but does not refuse the Apply.
    if (m_nClientIndex >= 0 && m_nClientIndex < m_clients.registeredNames.size() &&
        !SetDefaultMailClient(m_clients.registeredNames[m_nClientIndex]))
        UserInterface().ShowMessage(LoadText(ConfigText::SetDefaultMailtoFailed),
                                    MessageBoxFlags::IconError, LoadText(ConfigText::SheetCaption));
    return CPropertyPage::OnApply();
}
