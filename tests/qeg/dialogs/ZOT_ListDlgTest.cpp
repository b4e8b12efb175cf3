/*
 * Fills the list dialog from a config object, picks a row and reads the choice back with GetData.
 * Each field becomes one row, its name in column 0 and its number in column 1, and the name is
 * what gets returned. UpdateDialog has to come before exec, since the callback works on the
 * finished rows.
 */
#include "libqeg/dialogs/ZOT_ListDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

using namespace modal_driver;

TEST(ZOT_ListDlg, ChoosesTheSelectedValueAndAsksWhenNoneIsSelected) {
    ZOT_ConfigObj values("FilterValues");
    values.AddField("alpha", 3u);
    values.AddField("<b>beta</b>", 1u);
    ZOT_ListDlg dialog(nullptr, "Select Host Name", ":/images/system_16px.png");
    ASSERT_EQ(dialog.UpdateDialog(&values), 1);
    GuiPromptScript prompts;
    WhenModal([&](QWidget* d) {
        auto* list = d->findChild<QTreeWidget*>("list");
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(1)->text(0), "<b>beta</b>");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "3");
        // Cleared by hand so that the first press finds no selection, whatever row the dialog
        // started with.
        list->clearSelection();
        EXPECT_TRUE(Press(d, "select")); // nothing selected: asks, stays open
        EXPECT_TRUE(d->isVisible());
        list->setCurrentItem(list->topLevelItem(1));
        EXPECT_TRUE(Press(d, "select"));
    });
    ASSERT_EQ(dialog.exec(), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select a value");
    char buffer[260];
    ASSERT_EQ(dialog.GetData(buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "<b>beta</b>");
}

TEST(ZOT_ListDlg, CancelChoosesNothing) {
    ZOT_ListDlg dialog(nullptr, "Select", nullptr);
    // A null object gives 0 and leaves the dialog usable for the cancel that follows.
    EXPECT_EQ(dialog.UpdateDialog(nullptr), 0);
    WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "cancel")); });
    EXPECT_EQ(dialog.exec(), 0);
    char buffer[8] = "x";
    EXPECT_EQ(dialog.GetData(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "");
}
