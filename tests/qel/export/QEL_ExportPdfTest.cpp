// The PDF report's results table read back with poppler: the text extracts without a warning, a long
// name stands whole (wrapped at its folders), and columns that no row fills are left out.
#include "libqel/export/QEL_ExportPdf.h"

#include "common/TempDir.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/QEL_ReportExport.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "qel/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace export_test;

namespace {

// The folders of the longest path, which is wider than the name column.
const std::vector<std::string> kFolders = {"usr",
                                           "share",
                                           "icons",
                                           "Adwaita",
                                           "512x512",
                                           "devices",
                                           "a-folder-with-a-rather-long-name",
                                           "and-another-one-below-it",
                                           "third-level-of-long-folder-names"};
const std::string kLongName = "input-gaming-symbolic-with-a-long-file-name.png";

std::string IconDir() {
    std::string dir;
    for (const std::string& folder : kFolders)
        dir += "/" + folder;
    return dir;
}

} // namespace

TEST(QEL_ExportPdf, LongNamesStandWholeAndTheTextExtractsCleanly) {
    TempDir dir;
    ZOT_SearchReport report;
    report.SetReportTitle("Icons");
    const uint64_t when = FixedTime();
    const struct {
        std::string dir;
        std::string name;
    } files[] = {{IconDir(), kLongName}, {"/usr/share/icons", "short.png"}, {"/tmp", "Überraschung €.txt"}};
    for (const auto& f : files) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = f.name.c_str();
        record.pathId = report.GetPathHash()->GetPathId(f.dir.c_str());
        record.size = 4096;
        record.fileDate = {when, when, when};
        // No owner, attributes, rule or rule data: those columns are empty in every row.
        ASSERT_EQ(report.AddResultRecord(record, nullptr, nullptr), 1);
    }
    QEL_ExportSettings settings;
    settings.format = QEL_FORMAT_PDF;
    settings.mode = QEL_REPORT_FULL;
    const std::string path = dir.Path() + "/icons.pdf";
    QEL_ReportExport exporter(&report, settings);
    uint32_t error = 0;
    ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;

    int status = -1;
    // poppler says nothing on standard error about a document it reads without trouble.
    const std::string warnings =
        RunTool({"sh", "-c", "pdftotext -layout '" + path + "' /dev/null 2>&1"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
    const std::string text = RunTool({"pdftotext", "-layout", path, "-"}, &status);
    ASSERT_EQ(status, 0);
    // The name is not cut: its file name stands whole on a line, every folder is there, no ellipsis.
    EXPECT_NE(text.find(kLongName), std::string::npos) << text;
    for (const std::string& folder : kFolders)
        EXPECT_NE(text.find(folder), std::string::npos) << folder << "\n" << text;
    EXPECT_EQ(text.find("\xE2\x80\xA6"), std::string::npos) << text;
    EXPECT_NE(text.find("Überraschung €.txt"), std::string::npos) << text;
    // Columns that are empty in every row are gone; the others stay.
    for (const char* caption : {"Name", "Size", "Modified", "Created", "Accessed"})
        EXPECT_NE(text.find(caption), std::string::npos) << caption;
    for (const char* caption : {"Owner", "Attributes", "Rule Data"})
        EXPECT_EQ(text.find(caption), std::string::npos) << caption;
}
