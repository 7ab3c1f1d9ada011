#pragma once

#include "config/PropertyPage.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The Support page: the composer's diagnostic log switch, whom to ask for help (the
// maker, or the help desk the administrator names), "Report an issue", and the version.
class CDlgSupport : public CPropertyPage {
    Q_OBJECT
public:
    explicit CDlgSupport(QWidget* parent = nullptr);

    bool OnApply() override;
    // "Report an issue": the report address in a new browser window.
    void ReportIssue();

    const QString& ReportAddress() const { return m_sReportAddress; }
    QLabel* VersionLine() const { return m_pVersion; }
    QCheckBox* LoggingBox() const { return m_pLogging; }
    QLabel* LoggingNote() const { return m_pNote; }
    QGroupBox* SupportGroup() const { return m_pSupportGroup; }
    QLabel* WebAddress() const { return m_pWebAddress; }
    QLabel* MailAddress() const { return m_pMailAddress; }
    QPushButton* ReportButton() const { return m_pReport; }

protected:
    bool OnInitDialog() override;

private:
    quint32 m_bLogging = 0;
    bool m_bMakerSupport = true;
    QString m_sReportAddress;

    QLabel* m_pVersion = nullptr;
    QGroupBox* m_pDiagnostics = nullptr;
    QCheckBox* m_pLogging = nullptr;
    QLabel* m_pNote = nullptr;
    QGroupBox* m_pSupportGroup = nullptr;
    QLabel* m_pWebLabel = nullptr;
    QLabel* m_pWebAddress = nullptr;
    QLabel* m_pMailLabel = nullptr;
    QLabel* m_pMailAddress = nullptr;
    QPushButton* m_pReport = nullptr;
};
