#pragma once

#include <QString>

// The programs' texts are English in their string tables and are shown through a
// language file "Language/mc<code>.ini" beside the executable, chosen once at start-up
// from the user's language preference and the settings file's supported languages.

// Chooses the language file; called once, early in start-up.
void SelectLanguageFile();
// The "AcceptLanguage" preference (derived from the locale on Linux).
bool GetAcceptLanguage(QString& value);
// True when `code` is a supported language; `fileName` becomes "mc<code>.ini".
bool FindLanguageFile(const QString& code, QString& fileName);
// The program's string `id`, translated through the selected language file; the
// English text when the file has no translation.
QString LoadText(int id);

// The selected language file's full path ("" before SelectLanguageFile).
QString LanguageFilePath();
// Test hook: selects a language file directly.
void SetLanguageFilePath(const QString& path);

// The translation of `key` in section "String" of an INI file (UTF-16 with BOM, or
// UTF-8); empty when missing. Values are cut at 1023 characters.
QString ReadLanguageValue(const QString& iniPath, const QString& key);
