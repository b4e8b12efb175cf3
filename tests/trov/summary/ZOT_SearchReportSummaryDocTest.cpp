// The document writers: PDF (checked with pdfinfo and pdftotext) and Excel (read back with openpyxl).
#include "libtrov/summary/ZOT_SearchReportSummaryExcel.h"
#include "libtrov/summary/ZOT_SearchReportSummaryPdf.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

// Its own names, apart from the other files of its unity source.
namespace zot_search_report_summary_doc_test {

using namespace summarytest;

// fontconfig (behind the PDF fonts) loses a few bytes once per process while it reads its
// configuration; its frames have no frame pointers, so the suppression names the library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

// The PDF test and the Excel test both pass this mask, so changing a bit can alter the golden
// workbook dump as well as the section titles looked up in the PDF.
constexpr uint32_t kMask = 0x1 | 0x2 | 0x400 | 0x800 | 0x200000 | 0x80 | 0x2000 | 0x1000;

// Members are initialised in declaration order: world first, then product, then the three reports
// built from product. Destruction runs backwards, so the list of raw pointers goes before the
// reports, and the reports before the product.
struct Fixture {
    FixedWorld world;
    Product product;
    std::unique_ptr<ZOT_SearchReport> owners = OwnersReport(product);
    std::unique_ptr<ZOT_SearchReport> small = SmallReport(product);
    std::unique_ptr<ZOT_SearchReport> empty = EmptyReport(product);
    ZOT_List<ZOT_SearchReportInfo*> list;
    Fixture() {
        list.AddItemToTail(owners.get());
        list.AddItemToTail(small.get());
        list.AddItemToTail(empty.get());
    }
};

// Passing the same number to -f and -l limits pdftotext to that one page, counted from 1. The
// check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value;
// after a failure the caller gets whatever the command printed.
std::string PageText(const std::string& pdf, int page) {
    std::string out;
    std::string n = std::to_string(page);
    EXPECT_EQ(RunCommand("pdftotext -layout -f " + n + " -l " + n + " " + pdf + " -", &out), 0) << out;
    return out;
}

TEST(ZOT_SearchReportSummaryPdf, DocumentPagesTablesAndCharts) {
    Fixture f;
    TempDir dir;
    std::string path = dir.Path() + "/summary.pdf";
    {
        ZOT_SearchReportSummaryPdf writer(&f.product.config, &f.product.user, nullptr, nullptr);
        // The title given here must come back as the PDF's Title property, and the 30 as the "Last
        // 30 Days" heading. The dates 2026-02-08 and 2026-03-10 expected below lie 30 days apart:
        // 20 to the end of February and 10 in March.
        ASSERT_EQ(writer.Init("Trovix Summary Report", kMask, 30), 1);
        ASSERT_EQ(writer.AddReportIndex(&f.list), 1);
        // The reports are added in the order of the list given to AddReportIndex, which puts the
        // owners report on page 2.
        for (ZOT_SearchReport* report : {f.owners.get(), f.small.get(), f.empty.get()})
            ASSERT_EQ(writer.AddReport(report), 1);
        EXPECT_FALSE(std::filesystem::exists(path)); // nothing on disk before SaveReport
        ASSERT_EQ(writer.SaveReport(path.c_str()), 1);
    }
    std::string info;
    ASSERT_EQ(RunCommand("pdfinfo " + path, &info), 0) << info;
    // The run of spaces is pdfinfo's column padding and is part of the match.
    EXPECT_NE(info.find("Title:           Trovix Summary Report"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Trovix Server"), std::string::npos) << info;
    std::string all;
    ASSERT_EQ(RunCommand("pdftotext -layout " + path + " -", &all), 0);
    // The summary and the reports table share the first page; every report starts a page of its own.
    std::string first = PageText(path, 1);
    EXPECT_NE(first.find("Trovix Summary Report"), std::string::npos);
    EXPECT_NE(first.find("File Search Reports Included in the Summary"), std::string::npos);
    EXPECT_NE(first.find("summary-host"), std::string::npos);
    // The owners report's heading must be missing here and present on page 2, which shows that its
    // own section begins after the first page.
    EXPECT_EQ(first.find("Documents & \"Drafts\""), std::string::npos);
    std::string second = PageText(path, 2);
    // The name and description contain <, >, & and quotes, so this also fails if the writer puts
    // markup escapes into the PDF text.
    EXPECT_NE(second.find("Daily, Scan <1> - Documents & \"Drafts\""), std::string::npos) << second;
    EXPECT_NE(second.find("Top 20 File Search Results"), std::string::npos) << second;
    // These strings may appear on any page and in any order; a missing one is named in the failure
    // output.
    for (const char* text :
         {"100% Media - Media files", "Empty Scan - Nothing found", "Search Results Per Extension",
          "Disk Space Usage Per User", "Search Results Created During Last 30 Days", "Total:", "Average:",
          "Minimum:", "Maximum:", "From:", "2026-03-10", "To:", "2026-02-08", "/srv/share/docs/a,b,c.csv"})
        EXPECT_NE(all.find(text), std::string::npos) << text;
    // The small report's deleted record is shown here: this table leaves out only nameless records.
    EXPECT_NE(all.find("gone.tmp"), std::string::npos);
    size_t media = all.find("100% Media - Media files");
    size_t empty = all.find("Empty Scan - Nothing found");
    // Both positions must be real before the page comparison, because rfind from npos would search
    // from the end of the text.
    ASSERT_NE(media, std::string::npos);
    ASSERT_NE(empty, std::string::npos);
    // pdftotext ends each page with a form feed, so the last one before a position identifies its
    // page. With breaks at 100 and 200, positions 150 and 180 both give 100, while 150 and 250
    // give 100 and 200.
    EXPECT_NE(all.rfind('\f', media), all.rfind('\f', empty)); // on different pages
}

TEST(ZOT_SearchReportSummaryPdf, HistoryValues) {
    struct Case {
        const char* what;
        uint32_t valueKind;
        std::vector<uint64_t> values;
        const char* total;
        const char* average;
        const char* minimum;
        const char* maximum;
    };
    // Kind 3 turns bytes into megabytes: 5 and 1 give total 6.00 and average 3.00. Kind 1 prints
    // whole counts: 12 + 0 + 3 = 15, divided by 3 is 5, and the zero counts as the minimum. In the
    // third case both values exceed ten million, so a minimum search that started from a fixed ten
    // million would print the wrong number.
    const Case cases[] = {
        {"disk space in megabytes",
         3,
         {5 * 1048576ull, 1048576ull},
         "6.00 MB",
         "3.00 MB",
         "1.00 MB",
         "5.00 MB"},
        {"counts", 1, {12, 0, 3}, "15 Files", "5 Files", "0 Files", "12 Files"},
        {"counts above ten million keep their true minimum",
         1,
         {30000000, 20000000},
         "50000000 Files",
         "25000000 Files",
         "20000000 Files",
         "30000000 Files"},
        {"other kinds are zero", 7, {5, 6}, "0.00", "0.00", "0.00", "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_List<uint64_t> categories;
        std::vector<std::string> names;
        // All names are built before the next loop takes a c_str(), so growth of the vector cannot
        // move a string whose pointer was already handed to the list.
        for (size_t i = 0; i < c.values.size(); ++i)
            names.push_back("day " + std::to_string(i));
        for (size_t i = 0; i < c.values.size(); ++i)
            categories.AddItemToTail(c.values[i], names[i].c_str());
        ZOT_List<double> history;
        // These start uninitialised and are filled through the pointers below; the ASSERT on the
        // return value stops the test before they could be read unset.
        double minimum, maximum, average, total;
        ASSERT_EQ(ZOT_SearchReportSummaryPdf::BuildHistoryList(c.valueKind, &categories, &history, &minimum,
                                                               &maximum, &average, &total),
                  1);
        ASSERT_EQ(history.Count(), c.values.size());
        EXPECT_STREQ(history.GetHead()->GetName(), "day 0");
        char text[64];
        // The results are plain doubles without a unit, so the kind is passed again to choose
        // between MB, Files and the bare number.
        ZOT_SearchReportSummaryPdf::FormatHistoryValue(c.valueKind, total, text, sizeof(text));
        EXPECT_STREQ(text, c.total);
        ZOT_SearchReportSummaryPdf::FormatHistoryValue(c.valueKind, average, text, sizeof(text));
        EXPECT_STREQ(text, c.average);
        ZOT_SearchReportSummaryPdf::FormatHistoryValue(c.valueKind, minimum, text, sizeof(text));
        EXPECT_STREQ(text, c.minimum);
        ZOT_SearchReportSummaryPdf::FormatHistoryValue(c.valueKind, maximum, text, sizeof(text));
        EXPECT_STREQ(text, c.maximum);
    }
    // With no categories there is nothing to average or take a minimum of, so the result is 0 and
    // the outputs are not read.
    ZOT_List<uint64_t> none;
    ZOT_List<double> history;
    double minimum, maximum, average, total;
    EXPECT_EQ(ZOT_SearchReportSummaryPdf::BuildHistoryList(1, &none, &history, &minimum, &maximum, &average,
                                                           &total),
              0);
}

TEST(ZOT_SearchReportSummaryExcel, WorkbookMatchesItsGoldenDump) {
    Fixture f;
    TempDir dir;
    std::string path = dir.Path() + "/summary.xlsx";
    {
        ZOT_SearchReportSummaryExcel writer(&f.product.config, &f.product.user, nullptr, nullptr);
        ASSERT_EQ(writer.Init(path.c_str(), "Trovix Summary Report", kMask, 30), 1);
        ASSERT_EQ(writer.AddReportIndex(&f.list), 1);
        for (ZOT_SearchReport* report : {f.owners.get(), f.small.get(), f.empty.get()})
            ASSERT_EQ(writer.AddReport(report), 1);
        EXPECT_FALSE(std::filesystem::exists(path)); // nothing on disk before Close
        ASSERT_EQ(writer.Close(), 1);
    }
    std::string dump;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + std::string(TROV_SOURCE_DIR) +
                             "/tests/trov/summary/xlsx_dump.py " + path,
                         &dump),
              0)
        << dump;
    std::string dumpPath = dir.Path() + "/summary.xlsx.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ExpectGolden opens it. Binary mode keeps the line ends unchanged.
    std::ofstream(dumpPath, std::ios::binary) << dump;
    ExpectGolden(dumpPath, "summary.xlsx.txt");
}

TEST(ZOT_SearchReportSummaryExcel, WorksheetNames) {
    // Building names needs neither Init nor a configuration, so null pointers suffice. The one
    // writer serves all cases because it remembers the names it has given out.
    ZOT_SearchReportSummaryExcel writer(nullptr, nullptr, nullptr, nullptr);
    // The order of the rows matters, since each suffix depends on the names before it. The
    // 29-character name is cut to 26, which leaves room for a suffix within Excel's limit of 31.
    // In the last row four UTF-8 bytes form two characters and give two underscores; its literal
    // is split so that the e is not read as part of the hex escape.
    const std::pair<const char*, const char*> cases[] = {
        {"Daily Scan", "Daily Scan"},
        {"Daily Scan", "Daily Scan_1"},
        {"DAILY SCAN", "DAILY SCAN_2"}, // names compare without letter case
        {"Daily Scan", "Daily Scan_3"},
        {"A name of thirty characters!!", "A name of thirty character"},
        {"a/b.c", "a_b_c"},
        {"Summary", "Summary_1"}, // the summary sheet's name is taken
        {"", "Report"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         "Gr__e"},
    };
    for (const auto& [command, sheet] : cases)
        EXPECT_EQ(writer.BuildWorksheetName(command), sheet) << command;
}

TEST(ZOT_SearchReportSummaryExcel, DestroyedWithoutCloseWritesNothing) {
    FixedWorld world;
    Product product;
    TempDir dir;
    {
        // Destroying the writer without Close (a driver's failure path) writes nothing.
        std::string path = dir.Path() + "/dropped.xlsx";
        auto report = EmptyReport(product);
        // Declared after the report, so the writer is destroyed first, while the report it was
        // given still exists.
        ZOT_SearchReportSummaryExcel writer(&product.config, &product.user, nullptr, nullptr);
        ASSERT_EQ(writer.Init(path.c_str(), "T", 0, 30), 1);
        EXPECT_EQ(writer.AddReport(report.get()), 1);
    }
    // Checked after the block because the writer's destructor must have run by then.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/dropped.xlsx"));
}

} // namespace

}  // namespace zot_search_report_summary_doc_test
