/*
 * Shows a log of failed operations in a dialog and saves it to a text file. The log is filled
 * first, UpdateLogView turns each operation into a row, and the save button writes to the path
 * queued beforehand with GuiPromptScript. A failed write leads to one recorded message, a good one
 * to none.
 */
#include "libqeg/dialogs/ZOT_ProcessLogDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libqel/report/ZOT_ProcessLog.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <fstream>
#include <sstream>

using namespace modal_driver;

TEST(ZOT_ProcessLogDlg, ListsTheErrorsAndSavesThemWhereTheUserChose) {
    ZOT_ProcessLog log;
    log.AddOperation("/data/a\x01name", "Permission denied");
    log.AddOperation("/data/b", "<b>gone</b>");
    ZOT_ProcessLogDlg dialog(nullptr, &log);
    ASSERT_EQ(dialog.UpdateLogView(), 1);
    auto* list = dialog.findChild<QTreeWidget*>("log");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Column 2 holds the path, control character included, and column 3 the error text.
    EXPECT_EQ(list->topLevelItem(0)->text(2), QString::fromUtf8("/data/a\x01name"));
    EXPECT_EQ(list->topLevelItem(1)->text(3), "<b>gone</b>");
    EXPECT_TRUE(dialog.windowTitle().contains("2 Errors"));

    TempDir dir;
    GuiPromptScript prompts;
    prompts.Choose(QString::fromStdString(dir / "errors.txt"));
    WhenModal([](QWidget* d) {
        EXPECT_TRUE(Press(d, "save"));
        EXPECT_TRUE(Press(d, "close"));
    });
    dialog.exec();
    // Read after exec has returned, when the save pressed inside the callback is over.
    std::ifstream in(dir / "errors.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Errors: 2"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("<b>gone</b>"), std::string::npos);
    EXPECT_TRUE(prompts.GetAsked().empty());
}

TEST(ZOT_ProcessLogDlg, AFailedSaveIsReported) {
    ZOT_ProcessLog log;
    log.AddOperation("x", "y");
    ZOT_ProcessLogDlg dialog(nullptr, &log);
    GuiPromptScript prompts;
    // The folder does not exist, so the file cannot be created.
    prompts.Choose("/nonexistent-folder-of-trovix-tests/errors.txt");
    WhenModal([](QWidget* d) {
        EXPECT_TRUE(Press(d, "save"));
        EXPECT_TRUE(Press(d, "close"));
    });
    dialog.exec();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Error");
}
