// The cells of a report's row: which of the report's numbers each table kind shows, and the texts
// at their widest.
#include "libtrov/summary/ZOT_SummaryReportRow.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ZOT_SummaryReportRow, EachKindShowsItsOwnNumbers) {
    // Every number differs, so a row that reads the wrong one shows it.
    ZOT_SearchReportInfo info;
    info.SetCommandName("Weekly full scan of every shared folder on alpha");
    info.SetResultCount(1234);
    info.SetResultFiles(1200);
    info.SetResultSpace(1536);
    info.SetTotalFiles(98765);
    info.SetTotalSpace(5ull << 30);
    struct Case {
        ZOT_SummaryReportCounts counts;
        const char* count;
        const char* space;
    };
    const Case cases[] = {
        {ZOT_SummaryReportCounts::RESULTS, "1,234", "1.50 KB"},
        {ZOT_SummaryReportCounts::RESULT_FILES, "1,200", "1.50 KB"},
        {ZOT_SummaryReportCounts::TOTALS, "98,765", "5.00 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<uint32_t>(c.counts));
        ZOT_SummaryReportRow row(&info, c.counts);
        EXPECT_STREQ(row.GetShortName(), "Weekly full scan...folder on alpha");
        EXPECT_STREQ(row.GetCount(), c.count);
        EXPECT_STREQ(row.GetSpace(), c.space);
    }
}

TEST(ZOT_SummaryReportRow, WidestValuesAreNotCut) {
    ZOT_SearchReportInfo info;
    info.SetCommandName("Short");
    info.SetTotalFiles(UINT32_MAX);
    info.SetTotalSpace(UINT64_MAX);
    ZOT_SummaryReportRow row(&info, ZOT_SummaryReportCounts::TOTALS);
    EXPECT_STREQ(row.GetShortName(), "Short");
    EXPECT_STREQ(row.GetCount(), "4,294,967,295");
    EXPECT_STREQ(row.GetSpace(), "16.00 EB");
    ZOT_SummaryAmount amount(UINT64_MAX, 0);
    EXPECT_STREQ(amount.GetCount(), "18,446,744,073,709,551,615");
    EXPECT_STREQ(amount.GetSpace(), "0 Bytes");
}

} // namespace
