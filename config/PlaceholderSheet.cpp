/*
 * Shows a dialog with the sheet's caption, a fixed notice line and a Close button. Clicking Close
 * rejects the dialog, so exec returns QDialog::Rejected.
 */
#include "config/PlaceholderSheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CPlaceholderSheet::CPlaceholderSheet(const QString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kSettingsSheetUnavailable), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(420, 160);
}
