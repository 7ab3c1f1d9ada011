#include "config/KpconfigApp.h"

#include <QApplication>

#include "common/Language.h"
#include "common/Policy.h"
#include "config/PlaceholderSheet.h"
#include "net/http/HttpTexts.h"

namespace {
constexpr int kTextSheetCaption = 120;
// The configuration program's table files two of the HTTP client's texts elsewhere.
constexpr int kConfigTextFailed = 29;
constexpr int kConfigTextSystemTextLabel = 33;
}  // namespace

bool CKpconfigApp::InitInstance() {
    SelectLanguageFile();
    SetHttpTextNumber(kTextFailed, kConfigTextFailed);
    SetHttpTextNumber(kTextSystemTextLabel, kConfigTextSystemTextLabel);
    PolicyHelper().LoadPolicy();
    const QString caption = LoadText(kTextSheetCaption);
    QApplication::setApplicationDisplayName(caption);
    // An administrator may forbid the configuration program altogether.
    if (!PolicyHelper().GetConfigToolPermitted()) return false;
    CPlaceholderSheet sheet(caption);
    sheet.exec();
    return false;
}
