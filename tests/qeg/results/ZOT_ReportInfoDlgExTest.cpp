/*
 * Fills the report information dialog from a hand-made report summary and reads the shown values
 * back by their row labels.
 */
#include "libqeg/results/ZOT_ReportInfoDlgEx.h"

#include "libqel/report/ZOT_SearchReportInfo.h"

#include <gtest/gtest.h>

namespace report_info_dlg_test {

// A completed report shows a status, and the folder figure says what it counts.
TEST(ZOT_ReportInfoDlgEx, StatusIsNeverEmptyAndFoldersReadRight) {
    // A status text of its own wins over the status code. Without one, 1 and 22 are put into
    // words, and 0 falls back to a summary of the results: 6000 is grouped as 6,000 and 1024 bytes
    // become 1.00 KB.
    struct Case {
        const char* statusString;
        uint32_t processStatus;
        const char* shown;
    } cases[] = {
        {"Stopped by the user", 17, "Stopped by the user"},
        {"", 1, "Completed"},
        {"", 22, "Completed With Errors"},
        {"", 0, "6,000 Results, 1.00 KB"},
    };
    for (const Case& c : cases) {
        ZOT_SearchReportInfo info;
        info.SetStatusString(c.statusString);
        info.SetProcessStatus(c.processStatus);
        info.SetResultCount(6000);
        info.SetResultSpace(1024);
        info.SetResultDirs(200);
        ZOT_ReportInfoDlgEx dialog(nullptr, nullptr);
        ASSERT_EQ(dialog.InitDialog(&info), 1);
        EXPECT_EQ(dialog.GetValue("Status:").toStdString(), c.shown) << c.processStatus;
        EXPECT_EQ(dialog.GetValue("Folders Holding Results:"), "200");
        EXPECT_EQ(dialog.GetValue("Results:"), "6,000");
    }
}

} // namespace report_info_dlg_test
