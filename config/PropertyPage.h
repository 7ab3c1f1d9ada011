#pragma once

#include <QString>
#include <QWidget>

class CCustomPropertySheet;

// One page of the settings sheet. Its controls are made and filled the first time the
// page is shown (OnInitDialog); from then on it "has a window", and only such a page is
// asked to apply. A change marks the page modified, which enables the sheet's Apply.
class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyPage(QWidget* parent = nullptr);

    const QString& Title() const { return m_sTitle; }
    void SetTitle(const QString& title);

    // Runs OnInitDialog once.
    void EnsureWindow();
    bool HasWindow() const { return m_bHasWindow; }

    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified = true);

    // Apply or OK of the sheet: saves the page's settings. False keeps the sheet open.
    // The base accepts the changes (the page is no longer modified).
    virtual bool OnApply();

    // The sheet the page belongs to, once added.
    CCustomPropertySheet* Sheet() const { return m_pSheet; }
    void SetSheet(CCustomPropertySheet* sheet) { m_pSheet = sheet; }

signals:
    void modifiedChanged();
    void titleChanged();

protected:
    virtual bool OnInitDialog() { return true; }

private:
    QString m_sTitle;
    bool m_bHasWindow = false;
    bool m_bModified = false;
    CCustomPropertySheet* m_pSheet = nullptr;
};
