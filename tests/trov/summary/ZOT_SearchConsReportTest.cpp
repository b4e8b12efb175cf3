// The consolidated report: what it keeps of the reports it is fed, and its HTML (golden file), PDF
// (pdfinfo, pdftotext) and Excel (read back with openpyxl) documents.
#include "libtrov/summary/ZOT_SearchConsReport.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/classify/ZOT_SearchClassifier.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

// Its own names, apart from the other files of its unity source.
namespace zot_search_cons_report_test {

using namespace summarytest;

// The PDF fonts' leak suppression is defined once for this test program, in the summary document tests.

namespace {

// These are classification modes, not file formats. ProcessReport takes one with each report, and
// the same number comes back as the id of the classifier built for it.
constexpr uint32_t kExtension = 100;
constexpr uint32_t kFileSize = 102;

// Opens the protected steps that tests drive one by one.
class ConsReport : public ZOT_SearchConsReport {
public:
    using ZOT_SearchConsReport::BuildWorksheetNameExcel;
    using ZOT_SearchConsReport::ZOT_SearchConsReport;
};

// The signature tells which input was searched. Two reports of one server with the same signature
// are searches of the same input, and then only the newer one counts in that server's totals.
void Identify(ZOT_SearchReport* report, uint32_t id, const char* signature) {
    report->SetReportId(id);
    report->SetInputSignature(signature);
    report->SetInputDescription(signature);
}

// Three servers: alpha searched twice on the same input (the older search under a long command name),
// beta and gamma once each.
struct Fixture {
    // The order of these members matters: the initializers of the reports use product, so it has
    // to be declared before them, and it is destroyed after them.
    FixedWorld world;
    Product product;
    std::unique_ptr<ZOT_SearchReport> owners = OwnersReport(product);
    std::unique_ptr<ZOT_SearchReport> small = SmallReport(product);
    std::unique_ptr<ZOT_SearchReport> empty = EmptyReport(product);
    std::unique_ptr<ZOT_SearchReport> older =
        std::make_unique<ZOT_SearchReport>(&product.config, &product.user, nullptr);
    Fixture() {
        AddFile(older.get(), {"/srv/share/old", "archive.zip", 70000, 60, nullptr});
        AddFile(older.get(), {"/srv/share/old", "notes.txt", 10000, 61, nullptr});
        // The totals are given apart from the results: two files are listed, yet the report claims
        // 9,000 files and 5,000,000,000 bytes. That is more than 32 bits can hold, so a narrow sum
        // would show in the documents.
        Finish(older.get(), "Weekly full scan of every shared folder on alpha", "Old", "alpha", 9000,
               5000000000ull);
        // This date makes the report the older of alpha's two, which decides the server row.
        older->SetDate("2026-03-01");
        // The first and the last report share "/srv/share" on alpha, and this is the pair that
        // must not be counted twice.
        Identify(owners.get(), 1, "/srv/share");
        Identify(small.get(), 2, "/home/u");
        Identify(empty.get(), 3, "/");
        Identify(older.get(), 4, "/srv/share");
    }
    // The older search of alpha comes last on purpose. A report that simply took the latest one
    // fed would pick it, so the newer one can win only by its date.
    std::vector<ZOT_SearchReport*> Reports() { return {owners.get(), small.get(), empty.get(), older.get()}; }
    // Goes through all reports for one mode before the next, so each report comes back once per
    // mode. The function returns void because the ASSERT macros need that; a failed one ends the
    // feeding but not the calling test.
    void Feed(ZOT_SearchConsReport& cons, std::initializer_list<uint32_t> modes) {
        for (uint32_t mode : modes)
            for (ZOT_SearchReport* report : Reports())
                ASSERT_EQ(cons.ProcessReport(report, report, mode), 1) << mode;
    }
};

// Turns a workbook into plain text, one line per sheet, cell and so on, so that tests can search
// it. The script is found through the source folder, so the working folder does not matter. EXPECT
// is used because a function that returns a value cannot use ASSERT.
std::string Dump(const std::string& xlsx) {
    std::string dump;
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + std::string(TROV_SOURCE_DIR) +
                             "/tests/trov/summary/xlsx_dump.py " + xlsx,
                         &dump),
              0)
        << dump;
    return dump;
}

// Feeding a report again under another mode adds a classifier but not a second entry, so the
// totals do not grow with the number of modes.
TEST(ZOT_SearchConsReport, KeepsEachReportOnceWhateverTheNumberOfModes) {
    Fixture f;
    ZOT_SearchConsReport cons(&f.product.config, &f.product.user, nullptr);
    ASSERT_EQ(cons.ProcessReport(f.owners.get(), f.owners.get(), kExtension), 1);
    ASSERT_EQ(cons.ProcessReport(f.owners.get(), f.owners.get(), 103), 1);
    EXPECT_EQ(cons.GetReportCount(), 1u);
    EXPECT_EQ(cons.GetReportList()->Count(), 1u);
    EXPECT_NE(cons.GetReportList()->GetHead()->GetData(), f.owners.get()); // a copy
    // There is one classifier per mode, in the order in which the modes were first used, which is
    // why head and tail are known here.
    ASSERT_EQ(cons.GetClassifierList()->Count(), 2u);
    EXPECT_EQ(cons.GetClassifierList()->GetHead()->GetId(), kExtension);
    EXPECT_EQ(cons.GetClassifierList()->GetTail()->GetId(), 103u);
    // The total is what the report says it scanned, not the 25 results it holds.
    EXPECT_EQ(cons.GetTotalFiles(), 5400u);
    EXPECT_EQ(cons.GetTotalSpace(), 987654321u);

    // The classifier of a mode sums the results of every report fed to it.
    ASSERT_EQ(cons.ProcessReport(f.small.get(), f.small.get(), kExtension), 1);
    ZOT_SearchClassifier* extension = cons.GetClassifierList()->GetHead()->GetData();
    EXPECT_EQ(extension->GetTotalFiles(), 25u + 4);
    EXPECT_EQ(cons.GetReportCount(), 2u);
    // The sum is 124,444,443,333, past the range of 32 bits, so the ull suffix keeps the expected
    // value as wide as the counter.
    EXPECT_EQ(cons.GetTotalSpace(), 987654321u + 123456789012ull);
    // The first report came in under two modes, yet its 25 results count once: 25 + 4 = 29, where
    // adding per mode would give 54.
    EXPECT_EQ(cons.GetResultsCount(), 25u + 4);
}

TEST(ZOT_SearchConsReport, UnknownFormatsAndUnwritablePathsLeaveNoFile) {
    Fixture f;
    ZOT_SearchConsReport cons(&f.product.config, &f.product.user, nullptr);
    f.Feed(cons, {kExtension});
    TempDir dir;
    // These are formats that the worker's summary report does write. The consolidated report knows
    // only 0, 6 and 9 and has to refuse the rest by number.
    for (uint32_t format : {1u, 2u, 14u}) {
        SCOPED_TRACE(format);
        std::string path = dir.Path() + "/report." + std::to_string(format);
        // A new sink for each format, so a message logged for the one before cannot satisfy the
        // check.
        ZOT_CaptureLogSink log;
        EXPECT_EQ(cons.Save(path.c_str(), format), 0);
        EXPECT_TRUE(
            log.Contains("ZOT_SearchConsReport::Save: invalid report format - " + std::to_string(format), 5));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Several parent folders are missing, and Save is expected to fail rather than create them.
    const std::string missing = dir.Path() + "/no/such/dir/out";
    // One entry for each format that can be written, since each has its own way to open its file
    // and its own message. The Excel text ends at "(ERR:", which leaves the error code open.
    const std::pair<uint32_t, std::string> failures[] = {
        {0, "ZOT_SearchConsReport::SaveHtml: Cannot create report file - " + missing},
        {6, "ZOT_SearchConsReport::SavePdf: Cannot save PDF document - " + missing},
        {9, "ZOT_SearchConsReport::SaveExcel: cannon close Excel workbook file (ERR:"},
    };
    for (const auto& [format, message] : failures) {
        SCOPED_TRACE(format);
        ZOT_CaptureLogSink log;
        EXPECT_EQ(cons.Save(missing.c_str(), format), 0);
        EXPECT_TRUE(log.Contains(message, 5));
        EXPECT_FALSE(std::filesystem::exists(missing));
    }
    // Looks at the whole folder, so a partly written file under another name would be found too.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Saving to a symbolic link must change the file it points to and keep the link. Writing a new
// file and renaming it over the path would replace the link itself, and the checks below would
// show it.
TEST(ZOT_SearchConsReport, ALinkAtTheTargetIsWrittenThrough) {
    Fixture f;
    ZOT_SearchConsReport cons(&f.product.config, &f.product.user, nullptr);
    f.Feed(cons, {kExtension});
    TempDir dir;
    const std::string victim = dir.File("victim.txt");
    const std::string link = dir.File("report.out");
    // The target does not exist yet, which a symbolic link allows. It is created at the start of
    // each pass.
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    for (uint32_t format : {0u, 6u, 9u}) {
        SCOPED_TRACE(format);
        // Opening the stream empties the file, so each format starts from the same known text and
        // cannot pass on what the previous format wrote.
        std::ofstream(victim) << "not a report\n";
        EXPECT_EQ(cons.Save(link.c_str(), format), 1);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), victim);
        const std::string written = test_files::ReadAll(victim);
        EXPECT_NE(written, "not a report\n");
        EXPECT_FALSE(written.empty());
        // Two entries are expected, the target and the link. A temporary file left by the save
        // would be the third.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2)
            << "a file left behind";
    }
}

TEST(ZOT_SearchConsReport, HtmlMatchesItsGoldenFile) {
    Fixture f;
    ZOT_SearchConsReport cons(&f.product.config, &f.product.user, nullptr);
    // The title holds the three characters that have to be escaped in HTML text. The first line
    // checked below shows them as entities.
    cons.SetReportTitle("Servers <All> & More");
    f.Feed(cons, {kExtension, kFileSize});
    TempDir dir;
    std::string path = dir.Path() + "/consolidated.html";
    ASSERT_EQ(cons.Save(path.c_str(), 0), 1);
    ExpectGolden(path, "consolidated.html");
    std::string html = test_files::ReadAll(path);
    // What the golden file must show, stated on its own: alpha's two searches of one input are both
    // listed, but its server row counts only the newer one (5,400 files, not 14,400).
    for (const char* line :
         {"<title>Servers &lt;All&gt; &amp; More</title>",
          "<tr class='er'><td>beta</td><td>1</td><td>800</td>", "<tr><td>alpha</td><td>2</td><td>5,400</td>",
          "<tr class='er'><td>gamma</td><td>1</td><td>3</td>", "<td>Weekly full scan...folder on alpha</td>",
          "<div class='caption'>Search Results and Disk Space Per File Extension</div>",
          "<div class='caption'>Search Results and Disk Space Per File Size</div>"})
        EXPECT_NE(html.find(line), std::string::npos) << line;
}

// One report of two files in which the smaller extension holds an eighth of the space.
// One report of two files; the first file's extension row is checked.
TEST(ZOT_SearchConsReport, HtmlCategoryRows) {
    struct Case {
        const char* what;
        const char* name;
        uint64_t firstSize;
        uint64_t secondSize;
        const char* label; // the row's first cell
        const char* tail;  // how the row ends
    };
    // In the first case 1,000 of 8,000 bytes give 12.50 %, and the bar is 12 pixels wide with the
    // half dropped. With no space used, both must be 0 and not the result of dividing by zero. The
    // third shows that the extension is put in capitals and escaped: x&<'y becomes
    // X&amp;&lt;&#39;Y.
    const Case cases[] = {
        {"an eighth of the space", "a.txt", 1000, 7000, "<td>TXT</td>",
         "<td>12.50 %</td><td><div class='bar' style='width: 12px;'></div></td></tr>"},
        {"no space at all", "a.txt", 0, 0, "<td>TXT</td>",
         "<td>0.00 %</td><td><div class='bar' style='width: 0px;'></div></td></tr>"},
        {"a name to escape", "a.x&<'y", 4000, 4000, "<td>X&amp;&lt;&#39;Y</td>",
         "<td>50.00 %</td><td><div class='bar' style='width: 50px;'></div></td></tr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixedWorld world;
        Product product;
        ZOT_SearchReport report(&product.config, &product.user, nullptr);
        AddFile(&report, {"/d", c.name, c.firstSize, 1, nullptr});
        AddFile(&report, {"/d", "b.dat", c.secondSize, 1, nullptr});
        Finish(&report, "Cmd", "T", "host", 2, 8000);
        ZOT_SearchConsReport cons(&product.config, &product.user, nullptr);
        ASSERT_EQ(cons.ProcessReport(&report, &report, kExtension), 1);
        TempDir dir;
        std::string path = dir.Path() + "/r.html";
        ASSERT_EQ(cons.Save(path.c_str(), 0), 1);
        std::string html = test_files::ReadAll(path);
        size_t row = html.find(c.label);
        ASSERT_NE(row, std::string::npos) << html;
        // Cuts the text at the end of the row. In the last two cases both files have the same
        // share, so without the cut the row of b.dat could satisfy the check in place of the row
        // under test.
        std::string line = html.substr(row, html.find("\r\n", row) - row);
        EXPECT_NE(line.find(c.tail), std::string::npos) << line;
    }
}

// The page texts of a document, in order.
std::vector<std::string> Pages(const std::string& pdf) {
    std::string all;
    EXPECT_EQ(RunCommand("pdftotext -layout " + pdf + " -", &all), 0) << all;
    std::vector<std::string> pages;
    size_t start = 0;
    // The tool ends each page with a form feed, the last one included, so the loop finds every
    // page and leaves no empty one at the end.
    for (size_t end; (end = all.find('\f', start)) != std::string::npos; start = end + 1)
        pages.push_back(all.substr(start, end - start));
    return pages;
}

// The first page (from 1) whose text holds the text, or 0.
int PageOf(const std::vector<std::string>& pages, const std::string& text) {
    // Pages are numbered from 1, so 0 is free to mean that the text was not found, and the index
    // into the vector is one less than the number returned.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].find(text) != std::string::npos) return static_cast<int>(i + 1);
    return 0;
}

TEST(ZOT_SearchConsReport, PdfDocument) {
    Fixture f;
    ZOT_SearchConsReport cons(&f.product.config, &f.product.user, nullptr);
    // Three is fewer than the twelve extensions, so the table has to group some of them. The
    // checks below show that the chart does not follow this limit.
    cons.SetMaxCategories(3);
    f.Feed(cons, {kExtension, kFileSize});
    TempDir dir;
    std::string path = dir.Path() + "/consolidated.pdf";
    ASSERT_EQ(cons.Save(path.c_str(), 6), 1);
    std::string info;
    ASSERT_EQ(RunCommand("pdfinfo " + path, &info), 0) << info;
    EXPECT_NE(info.find("Title:           Trovix Consolidated Report"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Trovix Server"), std::string::npos) << info;
    std::vector<std::string> pages = Pages(path);
    ASSERT_FALSE(pages.empty());
    const std::string& first = pages[0];
    for (const char* text : {"Trovix Consolidated Report", "2026-03-10", "Total Disk Space", "summary-host",
                             "File Search Results Per Server", "Trovix Server v18.4.12"})
        EXPECT_NE(first.find(text), std::string::npos) << text;
    // The summary, then each mode's chart on a page of its own, its table after it.
    int servers = PageOf(pages, "Servers and NAS Storage Devices");
    int reports = PageOf(pages, "File Search Reports Included in Summary");
    int extension = PageOf(pages, "Search Results and Disk Space Per File Extension");
    int size = PageOf(pages, "Search Results and Disk Space Per File Size");
    // A missing heading gives page 0, so this also proves that the first one was found. The two
    // tables may share a page, hence the equal sign in the next check, while each mode has to
    // begin on a later page.
    EXPECT_GE(servers, 1);
    EXPECT_GE(reports, servers);
    EXPECT_GT(extension, reports);
    EXPECT_GT(size, extension);
    // The twelve extensions: the chart takes them all (its legend groups the last three), the table
    // stops at the limit of three rows (two extensions and the other ten summed).
    const std::string& chartPage = pages[extension - 1];
    // The chart legend names 12 - 3 = 9 extensions and groups the rest. The table has room for
    // three rows, so two extensions keep their own and the other 12 - 2 = 10 share the last.
    EXPECT_NE(chartPage.find("Others (3)"), std::string::npos) << chartPage;
    // The pages are joined because the table comes after the chart and may fall on another page.
    std::string all;
    for (const std::string& page : pages)
        all += page;
    EXPECT_NE(all.find("Others (10)"), std::string::npos) << all;
    EXPECT_NE(all.find("Weekly full scan...folder on alpha"), std::string::npos);
}

// A chart that compares servers has nothing to show for a single one, so it is left out while the
// server table stays.
TEST(ZOT_SearchConsReport, PdfWithOneServerHasNoServerChart) {
    FixedWorld world;
    Product product;
    auto report = SmallReport(product);
    ZOT_SearchConsReport cons(&product.config, &product.user, nullptr);
    ASSERT_EQ(cons.ProcessReport(report.get(), report.get(), kExtension), 1);
    TempDir dir;
    std::string path = dir.Path() + "/one.pdf";
    ASSERT_EQ(cons.Save(path.c_str(), 6), 1);
    std::vector<std::string> pages = Pages(path);
    ASSERT_FALSE(pages.empty());
    const std::string& first = pages[0];
    EXPECT_EQ(first.find("File Search Results Per Server"), std::string::npos);
    // These two checks show that the page was really filled, so the missing chart title is not
    // just the sign of an empty document.
    EXPECT_NE(first.find("Servers and NAS Storage Devices"), std::string::npos);
    EXPECT_NE(first.find("beta"), std::string::npos);
}

TEST(ZOT_SearchConsReport, ExcelMatchesItsGoldenDump) {
    Fixture f;
    ZOT_SearchConsReport cons(&f.product.config, &f.product.user, nullptr);
    f.Feed(cons, {kExtension, kFileSize});
    TempDir dir;
    std::string path = dir.Path() + "/consolidated.xlsx";
    ASSERT_EQ(cons.Save(path.c_str(), 9), 1);
    std::string dumpPath = dir.Path() + "/consolidated.xlsx.txt";
    // The comparison takes a file, so the dump is written to one. The temporary stream closes at
    // the end of the statement, before the file is read. Binary mode keeps the line ends as they
    // are.
    std::ofstream(dumpPath, std::ios::binary) << Dump(path);
    ExpectGolden(dumpPath, "consolidated.xlsx.txt");
    // A later save of the same object keeps the sheet names of the first.
    ASSERT_EQ(cons.Save(path.c_str(), 9), 1);
    std::string again = Dump(path);
    // The first save took the plain names, so the second gets the suffix _1. The line break in the
    // searched text marks the end of the name and keeps a longer one from matching.
    EXPECT_NE(again.find("SHEET File Extensions_1\n"), std::string::npos) << again;
    EXPECT_NE(again.find("SHEET File Sizes_1\n"), std::string::npos) << again;
}

// Both files have the same extension, so there is one server and one category, and neither is
// worth a chart.
TEST(ZOT_SearchConsReport, ExcelWithOneServerAndOneCategory) {
    FixedWorld world;
    Product product;
    ZOT_SearchReport report(&product.config, &product.user, nullptr);
    AddFile(&report, {"/d", "a.txt", 100, 1, nullptr});
    AddFile(&report, {"/d", "b.txt", 300, 1, nullptr});
    Finish(&report, "Cmd", "T", "host", 2, 400);
    ZOT_SearchConsReport cons(&product.config, &product.user, nullptr);
    ASSERT_EQ(cons.ProcessReport(&report, &report, kExtension), 1);
    TempDir dir;
    std::string path = dir.Path() + "/one.xlsx";
    ASSERT_EQ(cons.Save(path.c_str(), 9), 1);
    std::string dump = Dump(path);
    // No chart anywhere; the summary has ten rows (B6 to B15), the server table starts at B17 with its
    // one row at 20, and the report table two rows after that.
    EXPECT_EQ(dump.find("CHART"), std::string::npos) << dump;
    // A table's first row lies three below its title: 17 leads to 20 in the summary, and 3 leads
    // to 6 on the category sheet. With a single server at row 20, the next title lands on 20 + 2 =
    // 22.
    for (const char* line : {"CELL B17 'Servers and NAS Storage Devices'", "CELL B20 'host'",
                             "CELL B22 'File Search Reports Included in Summary'",
                             "CELL B3 'Search Results and Disk Space Per File Extension'", "CELL B6 'TXT'"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
}

// Each category sheet is named by the plural of its mode's caption.
TEST(ZOT_SearchConsReport, CategorySheetsAreNamedInThePlural) {
    // Two of the modes have captions ending in y, which must become ies: Categories and
    // Directories, not Categorys and Directorys.
    const struct {
        uint32_t mode;
        const char* sheet;
    } cases[] = {{kExtension, "File Extensions"}, {101, "Categories"}, {116, "Directories"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        FixedWorld world;
        Product product;
        ZOT_SearchReport report(&product.config, &product.user, nullptr);
        AddFile(&report, {"/d", "a.txt", 100, 1, nullptr});
        Finish(&report, "Cmd", "T", "host", 1, 100);
        // The object is new for each case, so no sheet name is taken yet and none gets a number
        // added.
        ZOT_SearchConsReport cons(&product.config, &product.user, nullptr);
        ASSERT_EQ(cons.ProcessReport(&report, &report, c.mode), 1);
        TempDir dir;
        const std::string path = dir.Path() + "/sheets.xlsx";
        ASSERT_EQ(cons.Save(path.c_str(), 9), 1);
        const std::string dump = Dump(path);
        EXPECT_NE(dump.find(std::string("SHEET ") + c.sheet + "\n"), std::string::npos) << dump;
    }
}

TEST(ZOT_SearchConsReport, WorksheetNames) {
    // One object serves all cases because it remembers the names it has given out. The null
    // pointers are enough, as only the naming step is used and no report is fed or saved.
    ConsReport cons(nullptr, nullptr, nullptr);
    // Repeating a base adds _1, then _2, so the first three cases depend on their order.
    // Characters such as / and . become underscores. Longer text keeps its first 26 characters,
    // which leaves room for a number within Excel's limit of 31. In the last case four bytes
    // become two underscores, one per character. Its literal is split because the e that follows
    // would be read as part of the hex escape.
    const std::pair<const char*, const char*> cases[] = {
        {"Categorys", "Categorys"},
        {"Categorys", "Categorys_1"},
        {"Categorys", "Categorys_2"},
        {"a/b.cs", "a_b_cs"},
        {"A name of thirty characters!!", "A name of thirty character"},
        {"Gr\xc3\xb6\xc3\x9f"
         "es",
         "Gr__es"},
    };
    for (const auto& [base, expected] : cases) {
        char name[64];
        ASSERT_EQ(cons.BuildWorksheetNameExcel(base, name, sizeof(name)), 1) << base;
        EXPECT_STREQ(name, expected) << base;
    }
    // Six letters and the terminator do not fit into four bytes. The call must report failure with
    // 0 instead of returning a shortened name.
    char tiny[4];
    EXPECT_EQ(cons.BuildWorksheetNameExcel("Longer", tiny, sizeof(tiny)), 0);
}

} // namespace

}  // namespace zot_search_cons_report_test
