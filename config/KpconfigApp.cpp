#include "config/KpconfigApp.h"

#include <QApplication>

#include "common/Language.h"
#include "common/Policy.h"
#include "composer/QtPromptDialogs.h"
#include "config/ConfigTexts.h"
#include "config/CustomPropertySheet.h"
#include "config/DlgAdvance.h"
#include "config/DlgGeneral.h"
#include "config/DlgSupport.h"
#include "config/OptionDlg.h"
#include "net/http/HttpTexts.h"

namespace {
// The configuration program's table files two of the HTTP client's texts elsewhere.
constexpr int kConfigTextFailed = 29;
constexpr int kConfigTextSystemTextLabel = 33;
// ...and the password prompt's texts under numbers of its own.
constexpr SPromptTextNumbers kConfigPromptTexts{.notice = 121,
                                                .userName = 122,
                                                .password = 123,
                                                .caption = 125,
                                                .ok = 153,
                                                .cancel = 154,
                                                .remember = 400};
}  // namespace

bool CKpconfigApp::InitInstance() {
    CDlgGeneral general;
    CDlgAdvance security;
    COptionDlg options;
    CDlgSupport support;

    SelectLanguageFile();
    SetHttpTextNumber(kTextFailed, kConfigTextFailed);
    SetHttpTextNumber(kTextSystemTextLabel, kConfigTextSystemTextLabel);
    SetPromptTextNumbers(kConfigPromptTexts);
    CPolicyHelper& policy = PolicyHelper();
    policy.LoadPolicy();
    const QString caption = LoadText(ConfigText::SheetCaption);
    QApplication::setApplicationDisplayName(caption);

    general.SetTitle(LoadText(ConfigText::GeneralTitle));
    security.SetTitle(LoadText(ConfigText::SecurityTitle));
    options.SetTitle(LoadText(ConfigText::OptionsTitle));
    support.SetTitle(LoadText(ConfigText::SupportTitle));

    CCustomPropertySheet sheet(caption);
    bool showSecurity = true, showOptions = true;
    policy.GetPagePolicies(showSecurity, showOptions);
    sheet.AddPage(&general);
    if (showSecurity) {
        sheet.AddPage(&security);
        general.SetSecurityPage(&security);
    }
    if (showOptions) sheet.AddPage(&options);
    sheet.AddPage(&support);

    // An enforced policy writes its value into the user's settings here, so that the
    // pages show it and the composer uses it even when the sheet is cancelled.
    bool value = false, changeable = true;
    policy.GetUseOWAFontPolicy(value, changeable);
    policy.GetInsertSignaturePolicy(value, changeable);
    policy.GetInsertFileNamePolicy(value, changeable);
    QString address;
    policy.GetMailboxPolicy(address, changeable);
    general.SetStartAddress(address, changeable);

    if (policy.GetConfigToolPermitted()) {
        if (m_runSheet)
            m_runSheet(sheet);
        else
            sheet.exec();
    }
    return false;
}
