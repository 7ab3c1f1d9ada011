/*
 * Builds the Options page: three check boxes, each paired with a flag that starts at the policy's
 * value and then follows the user's clicks. OnApply writes the three flags, not the boxes, to the
 * user's settings.
 */
#include "config/OptionDlg.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/Policy.h"
#include "common/Settings.h"
#include "config/ConfigTexts.h"

COptionDlg::COptionDlg(QWidget* parent) : CPropertyPage(parent) {}

bool COptionDlg::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    m_pOwaFont = new QCheckBox(this);
    m_pMessageBody = new QCheckBox(this);
    m_pOwaSignature = new QCheckBox(this);
    layout->addWidget(m_pOwaFont);
    layout->addWidget(m_pMessageBody);
    layout->addWidget(m_pOwaSignature);
    layout->addStretch(1);

    m_pOwaFont->setText(LoadText(ConfigText::UseOwaFont));
    m_pMessageBody->setText(LoadText(ConfigText::UseMailtoBody));
    m_pOwaSignature->setText(LoadText(ConfigText::UseOwaSignature));
    SetTitle(LoadText(ConfigText::OptionsTitle));

    // An enforced policy writes its value into the user's settings again here.
    const auto show = [](QCheckBox* box, quint32& flag, bool value, bool changeable) {
        // A box the user may not change is disabled, but its flag and tick still take the policy
        // value.
        box->setEnabled(changeable);
        flag = value ? 1 : 0;
        box->setChecked(value);
    };
    bool value = false, changeable = true;
    PolicyHelper().GetUseOWAFontPolicy(value, changeable);
    show(m_pOwaFont, m_bUseOwaFont, value, changeable);
    PolicyHelper().GetInsertSignaturePolicy(value, changeable);
    show(m_pOwaSignature, m_bInsertSignature, value, changeable);
    // The message body box goes with the insert-file-name policy and setting.
    PolicyHelper().GetInsertFileNamePolicy(value, changeable);
    show(m_pMessageBody, m_bInsertMessageBody, value, changeable);

    const auto follow = [this](QCheckBox* box, quint32& flag) {
        // flag is a member, so the reference stays valid as long as the page does. clicked, unlike
        // setChecked, fires only on user action, so filling the boxes marks nothing modified.
        connect(box, &QCheckBox::clicked, this, [this, box, &flag] {
            flag = box->isChecked() ? 1 : 0;
            SetModified();
        });
    };
    follow(m_pOwaFont, m_bUseOwaFont);
    follow(m_pMessageBody, m_bInsertMessageBody);
    follow(m_pOwaSignature, m_bInsertSignature);
    return false;
}

bool COptionDlg::OnApply() {
    SetUseOWAFont(m_bUseOwaFont);
    SetInsertFileName(m_bInsertMessageBody);
    SetInsertSignature(m_bInsertSignature);
    return CPropertyPage::OnApply();
}
