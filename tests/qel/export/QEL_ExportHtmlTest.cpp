// The HTML report's layout rules: dates and numbers never break inside, paths break only after '/'.
#include "libqel/export/QEL_ExportHtml.h"

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/QEL_ReportExport.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "qel/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace export_test;

TEST(QEL_ExportHtml, OnlyPathsBreakAndOnlyAtTheirSeparators) {
    TempDir dir;
    ZOT_SearchReport report;
    FillHostileReport(&report);
    ZOT_ScopedClockOverride clock(FixedTime(), 0);
    QEL_ExportSettings settings;
    settings.format = QEL_FORMAT_HTML;
    settings.mode = QEL_REPORT_FULL;
    const std::string path = dir.Path() + "/report.html";
    QEL_ReportExport exporter(&report, settings);
    uint32_t error = 0;
    ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;
    const std::string html = test_files::ReadAll(path);
    const std::string style = html.substr(0, html.find("</style>"));
    // No rule lets a cell break anywhere; date and number cells keep to one line.
    EXPECT_EQ(style.find("break-all"), std::string::npos) << style;
    EXPECT_TRUE(std::regex_search(style, std::regex("td\\.num,td\\.date\\{[^}]*white-space:nowrap")))
        << style;
    // Every date cell is such a cell, and its text has no break opportunity.
    const std::regex date("<td class=\"date\">(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)</td>");
    EXPECT_EQ(std::distance(std::sregex_iterator(html.begin(), html.end(), date), std::sregex_iterator()),
              3 * static_cast<long>(HostileResults().size()));
    // A path may break after each '/', and nowhere else.
    uint32_t compared = 0;
    for (const HostileResult& r : HostileResults()) {
        // Names in their one spelling: "back\\slash", "bad\\xff\\xfe.bin".
        const std::string full = ZOT_ShownName(r.dir + "/" + r.name);
        // Names the page escapes or mends are not compared as text.
        bool plain = true;
        for (const unsigned char c : full)
            plain = plain && c >= 0x20 && c != 0xFE && c != 0xFF &&
                    std::string("<>&\"'").find(static_cast<char>(c)) == std::string::npos;
        if (!plain) continue;
        ++compared;
        std::string cell = "<td class=\"path\">";
        size_t start = 0;
        for (size_t slash = full.find('/'); slash != std::string::npos; slash = full.find('/', start)) {
            cell += full.substr(start, slash + 1 - start) + "<wbr>";
            start = slash + 1;
        }
        cell += full.substr(start) + "</td>";
        EXPECT_NE(html.find(cell), std::string::npos) << cell;
    }
    EXPECT_GE(compared, 5u);
    // The pages the script draws follow the same rules.
    EXPECT_NE(html.find("td.className='path'"), std::string::npos);
    EXPECT_NE(html.find("td.className='date'"), std::string::npos);
}
