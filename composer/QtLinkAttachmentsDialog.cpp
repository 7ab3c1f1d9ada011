/*
 * Asks the user, in a modal Qt dialog, whether the files a mailto link names should be attached.
 * The dialog lists each file's name, folder and locale-formatted size. It returns true only when
 * Attach was pressed; Enter, Escape or closing the window all count as going on without.
 * ConfirmLinkAttachments always runs the dialog on the object's own thread, so a caller on another
 * thread waits for the answer.
 */
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "composer/BringToFront.h"
#include "composer/QtUserInterface.h"

// The confirmation of the files a mailto link asks to attach: every file with its name,
// folder and size, and the choice between attaching them and going on without them.
// "Continue without" is the default button, so Enter never sends files by accident.

namespace {

constexpr const char* kTitle = "Attach files?";
constexpr const char* kNotice =
    "The mail link asks to attach these files from your computer. Attach them only if you "
    "meant to send them.";
constexpr const char* kColumnName = "Name";
constexpr const char* kColumnFolder = "Folder";
constexpr const char* kColumnSize = "Size";
constexpr const char* kAttach = "&Attach";
constexpr const char* kContinueWithout = "&Continue without";

QString Text(const char* text) { return QString::fromUtf8(text); }

bool RunLinkAttachmentsDialog(const LinkAttachmentsPrompt& prompt) {
    // Parented to the active window, if there is one, so it opens over it.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("LinkAttachmentsDialog"));
    dialog.setWindowTitle(Text(kTitle));
    auto* layout = new QVBoxLayout(&dialog);
    auto* notice = new QLabel(Text(kNotice), &dialog);
    notice->setWordWrap(true);
    layout->addWidget(notice);

    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("files"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({Text(kColumnName), Text(kColumnFolder), Text(kColumnSize)});
    const QLocale locale;
    for (const LinkAttachmentsPrompt::File& file : prompt.files) {
        auto* item = new QTreeWidgetItem(
            list, {file.name, file.folder, locale.formattedDataSize(file.size)});
        // Column 2 is the size column, right-aligned so sizes line up.
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* attach = buttons->addButton(Text(kAttach), QDialogButtonBox::AcceptRole);
    attach->setObjectName(QStringLiteral("attach"));
    QPushButton* without = buttons->addButton(Text(kContinueWithout), QDialogButtonBox::RejectRole);
    without->setObjectName(QStringLiteral("continueWithout"));
    without->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // Shown before exec so BringToFront acts on a window that is already visible.
    dialog.show();
    BringToFront(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool CQtUserInterface::ConfirmLinkAttachments(const LinkAttachmentsPrompt& prompt) {
    bool attach = false;
    // On the object's own thread a blocking queued call would deadlock, so the dialog runs
    // directly.
    if (QThread::currentThread() == thread()) {
        attach = RunLinkAttachmentsDialog(prompt);
    } else {
        // BlockingQueuedConnection runs the lambda on this object's thread and blocks the caller
        // until it returns, which keeps the captures by reference of attach and prompt valid.
        QMetaObject::invokeMethod(
            this, [&] { attach = RunLinkAttachmentsDialog(prompt); }, Qt::BlockingQueuedConnection);
    }
    return attach;
}
