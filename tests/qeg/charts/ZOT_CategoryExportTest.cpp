/*
 * Drives the category export with scripted answers in place of a user and checks what it returns,
 * says and writes. A small report is classified first, because the export takes its categories
 * from the classifier; a path is then queued for the file chooser before the call that will ask
 * for it. The export is expected to return 1 after a written file, and 0 when there is nothing to
 * export, the chooser is cancelled or the write fails.
 */
#include "libqeg/charts/ZOT_CategoryExport.h"
#include "common/GuiPromptScript.h"
#include "common/TempDir.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>

namespace category_export_test {

// Two different extensions give the classifier something to export. A failing ASSERT returns from
// this helper alone, so the calling test still goes on.
void ClassifyTwoFiles(ZOT_SearchClassifier* classifier, ZOT_SearchReport* report) {
    for (const char* name : {"a.txt", "b.pdf"}) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name;
        record.pathId = report->GetPathHash()->GetPathId("/data");
        record.size = 10;
        ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
    ASSERT_EQ(classifier->Init(), 1);
    ASSERT_EQ(classifier->DoClassify(report, 100, nullptr, 1, nullptr), 1);
}

TEST(ZOT_CategoryExport, NoCategoriesSaysSoWithoutAChooser) {
    GuiPromptScript prompts;
    ZOT_SearchClassifier classifier(nullptr, nullptr, nullptr, nullptr);
    // Init without DoClassify leaves the classifier with no categories, which is the case under
    // test.
    ASSERT_EQ(classifier.Init(), 1);
    EXPECT_EQ(ZOT_CategoryExport::ExportCategories(nullptr, nullptr, nullptr, &classifier, QEL_FORMAT_HTML),
              0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Message");
    EXPECT_EQ(prompts.GetAsked()[0].text, "No file categories to export.");
    EXPECT_TRUE(prompts.GetChooserCaptions().empty());
}

TEST(ZOT_CategoryExport, WritesTheChosenFileAndConfirms) {
    TempDir dir;
    GuiPromptScript prompts;
    ZOT_SearchReport report;
    ZOT_SearchClassifier classifier(nullptr, nullptr, nullptr, nullptr);
    ClassifyTwoFiles(&classifier, &report);
    const std::string path = dir / "cats.json";
    prompts.Choose(QString::fromStdString(path));
    EXPECT_EQ(ZOT_CategoryExport::ExportCategories(nullptr, nullptr, nullptr, &classifier, QEL_FORMAT_JSON),
              1);
    EXPECT_EQ(prompts.GetChooserCaptions(), std::vector<QString>{"Save File Categories"});
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Successfully Completed");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    // Cancelled chooser: nothing written, nothing said.
    prompts.Choose(QString());
    EXPECT_EQ(ZOT_CategoryExport::ExportCategories(nullptr, nullptr, nullptr, &classifier, QEL_FORMAT_CSV),
              0);
    // The script keeps its record across calls: the 1 is still the confirmation of the first
    // export, and another message would make it 2.
    EXPECT_EQ(prompts.GetAsked().size(), 1u);
}

TEST(ZOT_CategoryExport, FailedWriteShowsItsErrorCode) {
    GuiPromptScript prompts;
    ZOT_SearchReport report;
    ZOT_SearchClassifier classifier(nullptr, nullptr, nullptr, nullptr);
    ClassifyTwoFiles(&classifier, &report);
    // The folder does not exist, so the file cannot be created, and the message has to carry the
    // system's error code, 2 for a missing file or folder on POSIX systems.
    prompts.Choose(QStringLiteral("/nonexistent-folder/cats.csv"));
    EXPECT_EQ(ZOT_CategoryExport::ExportCategories(nullptr, nullptr, nullptr, &classifier, QEL_FORMAT_CSV),
              0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Error");
    EXPECT_TRUE(prompts.GetAsked()[0].text.contains("(ERR:2)")) << prompts.GetAsked()[0].text.toStdString();
}

} // namespace category_export_test
