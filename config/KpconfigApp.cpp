#include "config/KpconfigApp.h"

#include <QApplication>

#include "common/Language.h"
#include "common/Policy.h"
#include "config/PlaceholderSheet.h"

namespace {
constexpr int kTextSheetCaption = 120;
}

bool CKpconfigApp::InitInstance() {
    SelectLanguageFile();
    PolicyHelper().LoadPolicy();
    const QString caption = LoadText(kTextSheetCaption);
    QApplication::setApplicationDisplayName(caption);
    // An administrator may forbid the configuration program altogether.
    if (!PolicyHelper().GetConfigToolPermitted()) return false;
    CPlaceholderSheet sheet(caption);
    sheet.exec();
    return false;
}
