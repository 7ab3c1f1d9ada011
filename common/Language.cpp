#include "common/Language.h"

#include "common/StringTable.h"

void SelectLanguageFile() {}
bool GetAcceptLanguage(QString&) { return false; }
bool FindLanguageFile(const QString&, QString&) { return false; }
QString LoadText(int id) { return LoadEnglishString(id); }
QString LanguageFilePath() { return {}; }
void SetLanguageFilePath(const QString&) {}
QString ReadLanguageValue(const QString&, const QString&) { return {}; }
