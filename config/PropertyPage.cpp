#include "config/PropertyPage.h"

CPropertyPage::CPropertyPage(QWidget* parent) : QWidget(parent) {}

void CPropertyPage::SetTitle(const QString& title) {
    m_sTitle = title;
    emit titleChanged();
}

void CPropertyPage::EnsureWindow() {
    if (m_bHasWindow) return;
    m_bHasWindow = true;
    OnInitDialog();
    // Controls made inside a page that is already on screen would only appear with the
    // next turn of the event loop (and a check or a picture taken before it would miss
    // them): show them now, as showing the page would have.
    if (!isVisible()) return;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    }
}

void CPropertyPage::SetModified(bool modified) {
    if (m_bModified == modified) return;
    m_bModified = modified;
    emit modifiedChanged();
}

bool CPropertyPage::OnApply() {
    SetModified(false);
    return true;
}
