#pragma once

#include "config/PropertyPage.h"

class QCheckBox;

// The Options page: the three switches that shape a composed mail. A switch that the
// administrator enforces is shown disabled with the enforced value.
class COptionDlg : public CPropertyPage {
    Q_OBJECT
public:
    explicit COptionDlg(QWidget* parent = nullptr);

    bool OnApply() override;

    QCheckBox* OwaFontBox() const { return m_pOwaFont; }
    QCheckBox* MessageBodyBox() const { return m_pMessageBody; }
    QCheckBox* OwaSignatureBox() const { return m_pOwaSignature; }

protected:
    bool OnInitDialog() override;

private:
    QCheckBox* m_pMessageBody = nullptr;
    QCheckBox* m_pOwaFont = nullptr;
    QCheckBox* m_pOwaSignature = nullptr;
    quint32 m_bUseOwaFont = 0;
    quint32 m_bInsertMessageBody = 0;
    quint32 m_bInsertSignature = 0;
};
