#pragma once

#include <QDialog>

// Stands in for the settings sheet until its pages exist: the window with the sheet's
// caption, a line saying what is missing, and a Close button.
class CPlaceholderSheet : public QDialog {
    Q_OBJECT
public:
    explicit CPlaceholderSheet(const QString& caption, QWidget* parent = nullptr);
};

inline constexpr const char* kSettingsSheetUnavailable =
    "The settings pages are not available in this build yet.";
