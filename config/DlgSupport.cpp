/*
 * Builds the Support page and saves its one setting. OnInitDialog lays out the version line, the
 * logging switch with its note and the support contacts, then lets the loaded policy choose
 * between the maker's contacts and a help desk's. OnApply writes the switch as file logging level
 * 1 or 0. The report button opens the policy's report address in a new browser window through
 * CBrowser.
 */
#include "config/DlgSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/Policy.h"
#include "common/Settings.h"
#include "config/ConfigTexts.h"
#include "config/SupportInfo.h"

namespace {
const QString kLabelEnd = QStringLiteral(":");
// The maker's name as the support group's title starts with it; a help desk's title
// goes without.
const QString kMakerPrefix = QStringLiteral("Tallowind ");
constexpr int kAddressIndent = 12;
}  // namespace

CDlgSupport::CDlgSupport(QWidget* parent) : CPropertyPage(parent) {}

bool CDlgSupport::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    m_pVersion = new QLabel(QStringLiteral("Kitepost ") + BuildVersion(), this);
    layout->addWidget(m_pVersion);

    m_pDiagnostics = new QGroupBox(this);
    auto* diagnostics = new QVBoxLayout(m_pDiagnostics);
    m_pLogging = new QCheckBox(m_pDiagnostics);
    m_pNote = new QLabel(m_pDiagnostics);
    m_pNote->setWordWrap(true);
    diagnostics->addWidget(m_pLogging);
    diagnostics->addWidget(m_pNote);
    layout->addWidget(m_pDiagnostics);

    m_pSupportGroup = new QGroupBox(this);
    auto* support = new QVBoxLayout(m_pSupportGroup);
    m_pWebLabel = new QLabel(m_pSupportGroup);
    m_pWebAddress = new QLabel(QString::fromLatin1(kMakerSupportWebsite), m_pSupportGroup);
    m_pMailLabel = new QLabel(m_pSupportGroup);
    m_pMailAddress = new QLabel(QString::fromLatin1(kMakerSupportEmail), m_pSupportGroup);
    m_pReport = new QPushButton(m_pSupportGroup);
    for (QLabel* address : {m_pWebAddress, m_pMailAddress}) {
        address->setIndent(kAddressIndent);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    support->addWidget(m_pWebLabel);
    support->addWidget(m_pWebAddress);
    support->addWidget(m_pMailLabel);
    support->addWidget(m_pMailAddress);
    support->addWidget(m_pReport, 0, Qt::AlignHCenter);
    layout->addWidget(m_pSupportGroup);
    layout->addStretch(1);

    // Logging counts as on only when the level can be read and equals 1. Any other level, or a
    // failed read, leaves the box unchecked, and Apply then writes 0.
    quint32 level = 0;
    m_bLogging = GetFileLoggingLevel(level) && level == 1 ? 1 : 0;

    m_sReportAddress.clear();
    bool reportButton = false;
    const CPolicyHelper& policy = PolicyHelper();
    // A help desk puts the policy's website and mail address in place of the maker's and may allow
    // the report button. Without a loaded help desk policy, the maker's contacts stay and the
    // button stays hidden.
    if (policy.IsPolicyLoaded() && policy.GetHelpdeskPolicy()) {
        m_bMakerSupport = false;
        m_pWebAddress->setText(policy.GetSupportWebsite());
        m_pMailAddress->setText(policy.GetSupportEmail());
        reportButton = policy.GetReportIssueButtonPolicy();
        m_sReportAddress = policy.GetReportIssueURL();
    } else {
        m_bMakerSupport = true;
    }
    m_pNote->setVisible(m_bMakerSupport);
    // A permitted button still stays hidden when the policy's report address is empty.
    m_pReport->setVisible(reportButton && !m_sReportAddress.isEmpty());

    QString version;
    // The line starts as the build version and is replaced only when version text is found: a file
    // holding "Version 4.2" puts "4.2" in place of "%s".
    if (GetVersionText(version))
        m_pVersion->setText(
            LoadText(ConfigText::VersionLine).replace(QLatin1String("%s"), version));

    m_pDiagnostics->setTitle(LoadText(ConfigText::Diagnostics));
    m_pLogging->setText(LoadText(ConfigText::EnableLogging));
    m_pNote->setText(LoadText(ConfigText::LoggingNote));
    QString title = LoadText(ConfigText::MakerSupport);
    // For a help desk, when the title contains the prefix anywhere, the title loses as many
    // leading characters as the prefix has.
    if (!m_bMakerSupport && title.contains(kMakerPrefix)) title.remove(0, kMakerPrefix.size());
    m_pSupportGroup->setTitle(title);
    m_pWebLabel->setText(LoadText(ConfigText::Web) + kLabelEnd);
    m_pMailLabel->setText(LoadText(ConfigText::EMail) + kLabelEnd);
    m_pReport->setText(LoadText(ConfigText::ReportIssue));
    SetTitle(LoadText(ConfigText::SupportTitle));

    m_pLogging->setChecked(m_bLogging != 0);
    // clicked fires on user clicks but not on the setChecked above, so opening the page leaves it
    // unmodified.
    connect(m_pLogging, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(m_pReport, &QPushButton::clicked, this, &CDlgSupport::ReportIssue);
    return true;
}

bool CDlgSupport::OnApply() {
    m_bLogging = m_pLogging->isChecked() ? 1 : 0;
    SetFileLoggingLevel(m_bLogging ? 1 : 0);
    return CPropertyPage::OnApply();
}

void CDlgSupport::ReportIssue() {
    CBrowser browser(true);
    browser.Open(m_sReportAddress);
}
