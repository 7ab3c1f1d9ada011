/*
 * A QDialog with a tab widget and an OK, Cancel and Apply button box. Pages are added by pointer
 * and build their widgets only when first needed: the first time the sheet is shown, or when a tab
 * is selected on a visible sheet. Each page's modifiedChanged signal re-evaluates whether Apply is
 * enabled. ApplyChanges asks the built pages to save, in order, and stops at the first refusal.
 * SetBusy blocks both input and closing while a check runs.
 */
#include "config/CustomPropertySheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/Language.h"
#include "config/ConfigIcons.h"
#include "config/ConfigTexts.h"
#include "config/PropertyPage.h"

CCustomPropertySheet::CCustomPropertySheet(const QString& caption, QWidget* parent, int selectPage)
    : QDialog(parent), m_icon(ApplicationIcon()), m_nStartPage(selectPage) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    layout->addWidget(m_pTabs);
    m_pButtons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(m_pButtons);
    // Disabled until some page reports a modification.
    ApplyButton()->setEnabled(false);

    connect(m_pTabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Before the sheet is shown, showEvent builds the first page instead. Page returns null
        // for the -1 index an empty tab widget reports.
        if (CPropertyPage* page = Page(index); page && isVisible()) page->EnsureWindow();
    });
    connect(OkButton(), &QAbstractButton::clicked, this, [this] {
        // OK closes only when every built page saved.
        if (ApplyChanges()) accept();
    });
    // Cancel undoes nothing that Apply already saved.
    connect(CancelButton(), &QAbstractButton::clicked, this, &QDialog::reject);
    connect(ApplyButton(), &QAbstractButton::clicked, this, [this] { ApplyChanges(); });
}

CCustomPropertySheet::~CCustomPropertySheet() {
    // The pages belong to the program, not to the tab widget.
    for (CPropertyPage* page : m_pages) {
        // The tab is removed and the parent cleared so that deleting the tab widget does not
        // delete the pages, and SetSheet(nullptr) stops each page from pointing at the destroyed
        // sheet.
        m_pTabs->removeTab(m_pTabs->indexOf(page));
        page->setParent(nullptr);
        page->SetSheet(nullptr);
    }
}

void CCustomPropertySheet::AddPage(CPropertyPage* page) {
    m_pages << page;
    // The sheet is set before the tab is added, so the page can reach the sheet from then on.
    page->SetSheet(this);
    m_pTabs->addTab(page, page->Title());
    connect(page, &CPropertyPage::modifiedChanged, this, &CCustomPropertySheet::UpdateApplyButton);
    // Pages set their titles only while building their widgets, so the tab text follows later.
    connect(page, &CPropertyPage::titleChanged, this,
            [this, page] { m_pTabs->setTabText(m_pTabs->indexOf(page), page->Title()); });
}

int CCustomPropertySheet::PageCount() const { return int(m_pages.size()); }

CPropertyPage* CCustomPropertySheet::Page(int index) const {
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

int CCustomPropertySheet::PageIndex(const CPropertyPage* page) const {
    // -1 for a page never added.
    return int(m_pages.indexOf(const_cast<CPropertyPage*>(page)));
}

void CCustomPropertySheet::SetActivePage(CPropertyPage* page) {
    m_pTabs->setCurrentWidget(page);
    if (isVisible()) page->EnsureWindow();
}

CPropertyPage* CCustomPropertySheet::ActivePage() const {
    return qobject_cast<CPropertyPage*>(m_pTabs->currentWidget());
}

bool CCustomPropertySheet::ApplyChanges() {
    for (CPropertyPage* page : m_pages) {
        // A page that was never built holds no edits, so it is skipped.
        if (!page->HasWindow()) continue;
        // Pages A (built), B (never built) and C (built, refusing) give: A saves, B is skipped, C
        // becomes active, and the result is false.
        if (!page->OnApply()) {
            SetActivePage(page);
            return false;
        }
    }
    UpdateApplyButton();
    return true;
}

void CCustomPropertySheet::SetBusy(bool busy) {
    m_bBusy = busy;
    m_pTabs->setEnabled(!busy);
    m_pButtons->setEnabled(!busy);
}

QAbstractButton* CCustomPropertySheet::OkButton() const {
    return m_pButtons->button(QDialogButtonBox::Ok);
}
QAbstractButton* CCustomPropertySheet::CancelButton() const {
    return m_pButtons->button(QDialogButtonBox::Cancel);
}
QAbstractButton* CCustomPropertySheet::ApplyButton() const {
    return m_pButtons->button(QDialogButtonBox::Apply);
}

int CCustomPropertySheet::exec() {
    if (!m_pTabs->count()) return QDialog::Rejected;
    // The start page is clamped: 5 with three tabs gives 2, and -1 gives 0.
    m_pTabs->setCurrentIndex(qBound(0, m_nStartPage, m_pTabs->count() - 1));
    return QDialog::exec();
}

void CCustomPropertySheet::done(int result) {
    // Escape or the window's close button during a check would pull the sheet away
    // from under the running discovery.
    if (m_bBusy) return;
    QDialog::done(result);
}

void CCustomPropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent comes on every show; the flag keeps initialisation to the first one.
    if (m_bInitialised) return;
    m_bInitialised = true;
    OnInitDialog();
    if (CPropertyPage* page = ActivePage()) page->EnsureWindow();
}

void CCustomPropertySheet::OnInitDialog() {
    setWindowIcon(m_icon);
    OkButton()->setText(LoadText(ConfigText::Ok));
    CancelButton()->setText(LoadText(ConfigText::Cancel));
    ApplyButton()->setText(LoadText(ConfigText::Apply));
}

void CCustomPropertySheet::UpdateApplyButton() {
    bool modified = false;
    // The OR stops calling IsModified once a page reports true.
    for (const CPropertyPage* page : m_pages) modified = modified || page->IsModified();
    ApplyButton()->setEnabled(modified);
}
