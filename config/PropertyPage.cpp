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
