/*
 * Builds the three Qt prompts shown during a mail build: the OWA form password, the server or
 * proxy password, and the choice over an unverified certificate. Table texts come by the numbers
 * held in a function-static SPromptTextNumbers. SetPromptTextNumbers overwrites those numbers, so
 * it only affects dialogs built after it. Fixed English wording covers the prompts that have no
 * table text. Callers build a dialog, run it, and on acceptance read the result through ReadAnswer
 * or Decision; each dialog raises itself when shown.
 */
#include "composer/QtPromptDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/PromptTexts.h"
#include "composer/BringToFront.h"

namespace {

// A function-local static, so the defaults are in place before any SetPromptTextNumbers call.
SPromptTextNumbers& TextNumbers() {
    static SPromptTextNumbers numbers;
    return numbers;
}

// Wording of the prompts that have no text in the string table.
constexpr const char* kHttpCaption = "Enter Network Password";
constexpr const char* kCertificateCaption = "Security Alert";
constexpr const char* kAcceptOnce = "Trust for this session";
constexpr const char* kAcceptAlways = "Always trust";
constexpr const char* kRefuse = "Refuse";

QString Text(const char* text) { return QString::fromUtf8(text); }
// A row label: the table text for id with a colon added.
QString Label(int id) { return LoadText(id) + u':'; }

// OK and Cancel take their texts from the table and close the dialog as accepted or rejected; the
// box belongs to dialog.
QDialogButtonBox* OkCancelButtons(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(LoadText(TextNumbers().ok));
    buttons->button(QDialogButtonBox::Cancel)->setText(LoadText(TextNumbers().cancel));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The user name and password rows both password prompts show, filled with `userName` and
// `password`.
void AddCredentialRows(QVBoxLayout* layout, const QString& userName, const QString& password,
                       QLineEdit*& userNameEdit, QLineEdit*& passwordEdit) {
    // The edits are parented to the layout's widget, so the layout must already sit on the dialog,
    // as each constructor ensures by building it with this.
    QWidget* dialog = layout->parentWidget();
    auto* form = new QFormLayout;
    userNameEdit = new QLineEdit(userName, dialog);
    passwordEdit = new QLineEdit(password, dialog);
    passwordEdit->setEchoMode(QLineEdit::Password);
    form->addRow(Label(TextNumbers().userName), userNameEdit);
    form->addRow(Label(TextNumbers().password), passwordEdit);
    layout->addLayout(form);
}

}  // namespace

void SetPromptTextNumbers(const SPromptTextNumbers& numbers) { TextNumbers() = numbers; }

CDlgFormAuth::CDlgFormAuth(const FormCredentialsPrompt& prompt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(LoadText(TextNumbers().caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Label(TextNumbers().notice), this));
    auto* address = new QLabel(prompt.address, this);
    // Plain text, so an address from the server is never rendered as rich text.
    address->setTextFormat(Qt::PlainText);
    address->setContentsMargins(16, 0, 0, 0);
    layout->addWidget(address);

    AddCredentialRows(layout, prompt.userName, prompt.password, m_pUserName, m_pPassword);

    m_pRemember = new QCheckBox(LoadText(TextNumbers().remember), this);
    // Disabled when saving is not allowed; ReadAnswer then reports remember as false even if the
    // box is checked.
    m_pRemember->setEnabled(prompt.savingAllowed);
    layout->addWidget(m_pRemember);
    layout->addWidget(OkCancelButtons(this));
    m_pUserName->setFocus();
}

void CDlgFormAuth::ReadAnswer(FormCredentialsPrompt& prompt) const {
    prompt.userName = m_pUserName->text();
    prompt.password = m_pPassword->text();
    prompt.remember = m_pRemember->isEnabled() && m_pRemember->isChecked();
}

void CDlgFormAuth::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Raised after the base class has shown the window.
    BringToFront(this);
}

CDlgHttpAuth::CDlgHttpAuth(const HttpCredentialsPrompt& prompt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Text(kHttpCaption));
    auto* layout = new QVBoxLayout(this);
    QString notice =
        Text(prompt.proxy ? PromptTexts::kProxyPasswordNotice : PromptTexts::kServerPasswordNotice)
            .arg(prompt.host);
    // The realm line is added only when the server named a realm.
    if (!prompt.realm.isEmpty()) notice += u'\n' + Text(PromptTexts::kRealmLine).arg(prompt.realm);
    auto* label = new QLabel(notice, this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);

    AddCredentialRows(layout, prompt.userName, prompt.password, m_pUserName, m_pPassword);
    layout->addWidget(OkCancelButtons(this));
    m_pUserName->setFocus();
}

void CDlgHttpAuth::ReadAnswer(HttpCredentialsPrompt& prompt) const {
    prompt.userName = m_pUserName->text();
    prompt.password = m_pPassword->text();
}

void CDlgHttpAuth::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    BringToFront(this);
}

CDlgCertificate::CDlgCertificate(const CertificatePrompt& prompt, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Text(kCertificateCaption));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Text(PromptTexts::kCertificateUnverified).arg(prompt.host) + u'\n' +
                                 prompt.problem + QStringLiteral("\n\n") +
                                 Text(PromptTexts::kCertificateFingerprint) + u'\n' +
                                 prompt.sha256Fingerprint,
                             this);
    label->setTextFormat(Qt::PlainText);
    // Selectable, so the fingerprint can be copied and compared.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);

    auto* buttons = new QDialogButtonBox(this);
    // Each button stores its decision before closing. Escape or closing the window leaves
    // m_decision at its initial Refuse.
    QPushButton* refuse = buttons->addButton(Text(kRefuse), QDialogButtonBox::RejectRole);
    QPushButton* once = buttons->addButton(Text(kAcceptOnce), QDialogButtonBox::AcceptRole);
    QPushButton* always = buttons->addButton(Text(kAcceptAlways), QDialogButtonBox::AcceptRole);
    // Refusing is what Enter does: trusting a certificate must be a deliberate choice.
    refuse->setDefault(true);
    connect(refuse, &QPushButton::clicked, this, [this] {
        m_decision = CertificateDecision::Refuse;
        reject();
    });
    connect(once, &QPushButton::clicked, this, [this] {
        m_decision = CertificateDecision::AcceptForThisRun;
        accept();
    });
    // Both trust choices accept the dialog, so callers tell them apart only through Decision().
    connect(always, &QPushButton::clicked, this, [this] {
        m_decision = CertificateDecision::AcceptAndRemember;
        accept();
    });
    layout->addWidget(buttons);
}

void CDlgCertificate::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    BringToFront(this);
}
