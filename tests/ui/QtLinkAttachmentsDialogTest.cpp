/*
 * Shows the link-attachments confirmation through CQtUserInterface and answers it from a timer,
 * since the dialog blocks in its own loop. For each case the answer callback records every file
 * row and the default button, then clicks Attach or presses Enter. The test then checks the
 * returned choice and the rows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "composer/QtUserInterface.h"
#include "support/QtPrinters.h"
#include "support/TestApplication.h"

namespace {

// Calls `answer` with the confirmation dialog once it is shown (it runs its own loop).
// The check reschedules a copy of itself until it fires, so nothing refers back to it.
struct AnswerPoke {
    std::function<void(QDialog*)> answer;
    // Matches by object name, so other visible top-level dialogs are passed over; polling every 10
    // ms stops at the first match.
    void operator()() const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible() &&
                dialog->objectName() == QStringLiteral("LinkAttachmentsDialog")) {
                answer(dialog);
                return;
            }
        }
        QTimer::singleShot(10, *this);
    }
};

void AnswerWhenShown(std::function<void(QDialog*)> answer) {
    // A zero delay makes the first check run on the next turn of an event loop, which is the
    // dialog's own once it is shown.
    QTimer::singleShot(0, AnswerPoke{std::move(answer)});
}

TEST(QtLinkAttachmentsDialog, ListsEveryFileAndAttachesOnlyWhenAsked) {
    EnsureApplication();
    CQtUserInterface ui;
    const LinkAttachmentsPrompt prompt{
        {{"report.pdf", "/home/ann/Documents", 2048}, {"figures.ods", "/tmp", 3 * 1024 * 1024}}};
    const struct {
        const char* name;
        bool clickAttach;  // false: Enter, which the default button answers
        bool attached;
    } cases[] = {{"attach clicked", true, true}, {"enter pressed", false, false}};
    for (const auto& c : cases) {
        QStringList rows;
        QString defaultButton;
        AnswerWhenShown([&](QDialog* dialog) {
            auto* files = dialog->findChild<QTreeWidget*>("files");
            for (int i = 0; files && i < files->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* item = files->topLevelItem(i);
                rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
            }
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->isDefault()) defaultButton = button->objectName();
            if (c.clickAttach) {
                dialog->findChild<QPushButton*>("attach")->click();
            } else {
                // Enter goes to the dialog, which hands it to its default button, continueWithout,
                // so nothing is attached.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(dialog, &enter);
            }
        });
        EXPECT_EQ(ui.ConfirmLinkAttachments(prompt), c.attached) << c.name;
        // Sizes as the user's locale writes them.
        const QLocale locale;
        EXPECT_EQ(rows, QStringList(
                            {"report.pdf | /home/ann/Documents | " + locale.formattedDataSize(2048),
                             "figures.ods | /tmp | " + locale.formattedDataSize(3 * 1024 * 1024)}))
            << c.name;
        EXPECT_EQ(defaultButton, "continueWithout") << c.name;
    }
}

}  // namespace
