#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>

class CPropertyPage;
class QAbstractButton;
class QDialogButtonBox;
class QTabWidget;

// The settings sheet: one tab per page, with OK, Cancel and Apply. Apply is enabled by a
// change on any page and asks every page that has been shown to save its settings; OK
// does the same and closes when every page agreed; Cancel closes and keeps what was
// applied. The pages are not owned: they outlive the sheet.
class CCustomPropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit CCustomPropertySheet(const QString& caption, QWidget* parent = nullptr,
                                  int selectPage = 0);
    ~CCustomPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int PageCount() const;
    CPropertyPage* Page(int index) const;
    int PageIndex(const CPropertyPage* page) const;
    void SetActivePage(CPropertyPage* page);
    CPropertyPage* ActivePage() const;

    // Apply: each page that has been shown saves, in page order; the first refusal
    // makes its page the active one and stops. True when all saved.
    bool ApplyChanges();

    // While an address check runs the pages and buttons take no input and the sheet
    // cannot be closed; the check's own prompts stay usable.
    void SetBusy(bool busy);
    bool IsBusy() const { return m_bBusy; }

    QAbstractButton* OkButton() const;
    QAbstractButton* CancelButton() const;
    QAbstractButton* ApplyButton() const;
    QTabWidget* Tabs() const { return m_pTabs; }

    int exec() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The sheet's own initialisation: icon and button texts.
    void OnInitDialog();
    void UpdateApplyButton();

    QIcon m_icon;
    QTabWidget* m_pTabs = nullptr;
    QDialogButtonBox* m_pButtons = nullptr;
    QList<CPropertyPage*> m_pages;
    int m_nStartPage = 0;
    bool m_bInitialised = false;
    bool m_bBusy = false;
};
