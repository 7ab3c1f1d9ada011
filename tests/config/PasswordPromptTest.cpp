// kpconfig's own password prompt: its table files the prompt's texts under other numbers
// than kpcompose's, and every label must still be the prompt's.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "ConfigFixture.h"
#include "composer/QtPromptDialogs.h"

namespace {

class PasswordPromptTest : public ConfigTest {
protected:
    // Resets the prompt text numbers to an empty set before the base teardown, so the next test
    // does not start with this table.
    void TearDown() override {
        SetPromptTextNumbers({});
        ConfigTest::TearDown();
    }
};

TEST_F(PasswordPromptTest, ShowsThePromptTextsOfKpconfigsTable) {
    EXPECT_TRUE(RunApp([](CCustomPropertySheet&) {
        // The address given to the prompt becomes one of the dialog's labels, as the sorted list
        // below shows.
        CDlgFormAuth dialog(FormCredentialsPrompt{.address = "https://mail.example.com/owa/"});
        EXPECT_EQ(dialog.windowTitle(), "Enter OWA Password");

        QStringList labels;
        // The labels are sorted so that child order plays no part. With QString ordering,
        // uppercase sorts before lowercase, which puts the address last.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        labels.sort();
        EXPECT_EQ(labels, (QStringList{"Incorrect password or unknown username for:",
                                       "Password:", "User name:",
                                       "https://mail.example.com/owa/"}));

        const auto* remember = dialog.findChild<QCheckBox*>();
        ASSERT_NE(remember, nullptr);
        EXPECT_EQ(remember->text(), "Remember me on this computer");
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), "OK");
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "Cancel");
    }));
}

}  // namespace
