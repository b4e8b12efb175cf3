// A whole report-like PDF (a long table over several pages, a pie chart, a line chart, non-ASCII
// header text) checked with the poppler tools, plus the document's own accessors and failures.
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "common/FileBytes.h"
#include "common/OpenFilesIn.h"
#include "common/RunTool.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/pdf/ZOT_PdfLineChart.h"
#include "libkor/pdf/ZOT_PdfPieChart.h"
#include "libkor/pdf/ZOT_PdfTable.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// fontconfig loses a few bytes while it parses its configuration files, once per process. Its frames
// carry no frame pointers, so the fast unwinder stops inside the library: the suppression names the
// library. Our own fontconfig objects are held by owners that free them.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook itself, so no environment variable is needed. The text holds
    // one suppression per line and matches as a substring, so a versioned library name such as
    // libfontconfig.so.1 is covered too.
    return "leak:libfontconfig.so\n";
}

namespace {

using test_files::ReadAll;
using test_tool::RunTool;

// With first left at 0 the whole document is read and last is ignored; otherwise pages first to
// last, counted from 1, both included. The final "-" sends the text to standard output, from where
// RunTool hands it back.
std::string PdfText(const std::string& path, int first = 0, int last = 0) {
    std::vector<std::string> args = {"pdftotext", "-enc", "UTF-8"};
    if (first) {
        args.insert(args.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    }
    args.insert(args.end(), {path, "-"});
    int status = 0;
    std::string text = RunTool(args, &status);
    EXPECT_EQ(status, 0) << "pdftotext (package poppler-utils) failed on " << path;
    return text;
}

// Takes the number after "Pages:" in pdfinfo's listing; atoi skips the blanks in between. Without
// that entry the result is -1, which no page count can equal, so a comparison by the caller fails
// as well.
int PdfPages(const std::string& path) {
    int status = 0;
    std::string info = RunTool({"pdfinfo", path}, &status);
    EXPECT_EQ(status, 0) << "pdfinfo (package poppler-utils) failed on " << path;
    size_t at = info.find("Pages:");
    if (at != std::string::npos) {
        return atoi(info.c_str() + at + 6);
    }
    return -1;
}

// A word as pdftotext places it: x from the left edge, y from the top edge, in points.
struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};

// Returns the words of one page, counted from 1, in the order pdftotext lists them. The text is
// cut straight out of the markup, so an escaped character such as &amp; stays escaped; callers
// should look for plain text.
std::vector<Word> PdfWords(const std::string& path, int page) {
    int status = 0;
    std::string html = RunTool(
        {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"}, &status);
    std::vector<Word> words;
    // Lines like <word xMin="56.0" yMin="80.1" xMax="90.2" yMax="88.3">text</word>
    auto number = [&](size_t from, const char* key) {
        // The key carries its own =" so that adding its length lands on the first digit, and atof
        // stops at the closing quote: xMin="56.0" gives 56.0. The search starts at the word's own
        // tag, so it finds this word's attribute first.
        size_t at = html.find(key, from);
        return at == std::string::npos ? 0.0 : atof(html.c_str() + at + strlen(key));
    };
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        size_t open = html.find('>', at);
        size_t close = html.find("</word>", open);
        if (open == std::string::npos || close == std::string::npos) {
            break;
        }
        // Both ends of the tag text are left out: with '>' at 10 and "</word>" at 15 the text
        // starts at 11 and is 15 - 10 - 1 = 4 characters long.
        words.push_back({number(at, "xMin=\""), number(at, "yMin=\""), number(at, "xMax=\""),
                         number(at, "yMax=\""), html.substr(open + 1, close - open - 1)});
    }
    return words;
}

const char* kHeaderText = "Trovix Summary Report – Größenprüfung ÄÖÜ äöü ß €";

// Lists every entry of the folder, subfolders included, by bare name. A directory iterator
// promises no order, so the names are sorted to let tests compare them with a fixed list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A results table over several pages below a short field table; streaming when spoolFolder is
// given. Returns the number of rows drawn before a row failed (rows when all went well).
int BuildTableDocument(ZOT_PdfDocument& doc, const char* spoolFolder, int rows) {
    if (!doc.Init(ZOT_PDF_A4_LANDSCAPE, "Trovix Report", "Trovix", "File Search", "DejaVu Sans",
                  "DejaVu Sans")) {
        ADD_FAILURE() << "Init";
        return 0;
    }
    // This must come after Init and before the first AddPage: a document that already has a page
    // refuses to stream, as SpoolFailuresLeaveNoFile checks.
    if (spoolFolder && !doc.SetStreaming(spoolFolder)) {
        ADD_FAILURE() << "SetStreaming";
        return 0;
    }
    doc.SetHeaderLeft(kHeaderText);
    doc.SetHeaderRight("2024-05-17 12:00");
    doc.SetFooterLeft("Trovix v18.4.12");
    doc.SetFooterRight("https://www.example.com/trovix");
    if (!doc.AddPage()) {
        ADD_FAILURE() << "AddPage";
        return 0;
    }
    ZOT_PdfTable fields(&doc, "Report", 1);
    // The chain stops at the first step that fails, so one expectation covers the whole header and
    // no column is added to a header that did not open.
    EXPECT_TRUE(fields.OpenHeader(0) && fields.AddColumn(160, "Field") && fields.AddColumn(0, "Value") &&
                fields.CloseHeader());
    EXPECT_TRUE(fields.OpenRow() && fields.AddDataText("Host Name") && fields.AddDataText("fileserver-01") &&
                fields.CloseRow());
    EXPECT_TRUE(fields.Close());
    ZOT_PdfTable table(&doc, "Search Results", 1);
    EXPECT_TRUE(table.OpenHeader(0) && table.AddColumn(0, "Name") && table.AddColumn(66, "Size") &&
                table.AddColumn(92, "Modified") && table.CloseHeader());
    for (int i = 1; i <= rows; ++i) {
        char name[128];
        // The row number appears plainly and multiplied by 37, which makes each row easy to find
        // in the extracted text: row 150 holds Übersicht-00150 and bericht_5550. The streaming
        // test searches for the latter.
        snprintf(name, sizeof(name), "/srv/daten/Übersicht-%05d/bericht_%d.xlsx", i, i * 37);
        // A row counts as drawn only when all its steps succeed, so a failure in row i returns i -
        // 1, and 0 if the first row fails. The table is still closed then, but its result is not
        // checked, because a document that cannot take a row may not be able to finish the table
        // either.
        if (!table.OpenRow() || !table.AddDataText(name) || !table.AddDataString("%d,%03d", i, i % 1000) ||
            !table.AddDataText("2024-05-17 12:34:56") || !table.CloseRow()) {
            table.Close();
            return i - 1;
        }
    }
    EXPECT_TRUE(table.Close());
    return rows;
}

// While alive, regular files of this process cannot grow past the limit: writes beyond it fail
// with EFBIG (the signal that would kill the process is ignored). Holds for root as well.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, so no write in between can kill the process.
    // Only the soft limit changes: an unprivileged process may raise that again up to the hard
    // limit, but could not restore a lowered hard limit.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() {
        // The reverse of the constructor's order: the limit is lifted while the signal is still
        // ignored. Restoring the handler first would leave a moment in which a long write ends the
        // process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    // A copy's destructor would restore the old limit while the original still counts on the low
    // one, so copying is ruled out.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

} // namespace

TEST(ZOT_PdfDocument, ReportWithLongTableAndChartsReadsBack) {
    TempDir dir;
    std::string path = dir.Path() + "/report.pdf";
    ZOT_PdfDocument doc;
    // Header and footer texts are set before Init here, while BuildTableDocument sets them after
    // it. Both orders have to work, and the searches in the extracted text below confirm this one.
    doc.SetHeaderLeft(kHeaderText);
    doc.SetHeaderRight("2024-05-17");
    doc.SetFooterLeft("Trovix v18.4.12");
    doc.SetFooterRight("https://www.example.com/trovix");
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "Trovix Summary Report", "Trovix",
                         "File Search, Rule-Based File Search, File Search Report", "DejaVu Sans",
                         "DejaVu Sans"));
    ASSERT_TRUE(doc.AddPage());

    ZOT_PdfTable summary(&doc, "Trovix Summary Report", 1);
    ASSERT_TRUE(summary.OpenHeader(18));
    ASSERT_TRUE(summary.AddColumn(140, "Property"));
    ASSERT_TRUE(summary.AddColumn(160, "Value"));
    ASSERT_TRUE(summary.CloseHeader());
    const char* props[][2] = {
        {"Host Name", "fileserver-01"}, {"Location", "Köln – Straße 5"}, {"Total Files", "1,234"}};
    for (auto& p : props) {
        ASSERT_TRUE(summary.OpenRow());
        ASSERT_TRUE(summary.AddDataText(p[0]));
        ASSERT_TRUE(summary.AddDataText(p[1]));
        ASSERT_TRUE(summary.CloseRow());
    }
    ASSERT_TRUE(summary.Close());

    // Read after the summary table is closed and before the next one opens. The header count
    // checked below only fits if the long table starts on this very page, so nothing that adds a
    // page may come between.
    uint32_t firstTablePage = doc.GetCurrentPage()->GetPageNumber();
    ZOT_PdfTable table(&doc, "Largest Files", 1);
    ASSERT_TRUE(table.OpenHeader(18));
    ASSERT_TRUE(table.AddColumn(0, "File Name"));
    ASSERT_TRUE(table.AddColumn(80, "File Size"));
    ASSERT_TRUE(table.AddColumn(96, "Last Modified"));
    ASSERT_TRUE(table.AddColumn(76, "Percent"));
    ASSERT_TRUE(table.CloseHeader());
    for (int i = 1; i <= 300; ++i) {
        // Large enough for the longest name: row 7 takes 9 bytes for "row-0007 ", 13 for the
        // folder, 24 for the x run and 40 times 9 for the umlauts and the euro sign, 406 in all.
        // So snprintf cuts nothing, and any shortening seen later was done by the table.
        char name[600];
        if (i == 7) {
            // Far too long for its cell, with multi-byte characters where it gets cut.
            std::string longName = "/srv/archive/" + std::string(24, 'x');
            for (int k = 0; k < 40; ++k) {
                longName += "ÄÖÜ€";
            }
            snprintf(name, sizeof(name), "row-%04d %s", i, longName.c_str());
        } else {
            snprintf(name, sizeof(name), "row-%04d /srv/data/projekte/Übersicht %d.xlsx", i, i * 37);
        }
        ASSERT_TRUE(table.OpenRow());
        ASSERT_TRUE(table.AddDataText(name));
        ASSERT_TRUE(table.AddDataString("%d.%02d MB", i * 3, i % 100));
        ASSERT_TRUE(table.AddDataText("2024-05-17 12:34:56"));
        // The value grows evenly with the row, from about 0.33 in row 1 to exactly 100 in row 300,
        // so the progress cells are drawn over their whole range.
        ASSERT_TRUE(table.AddDataProgress(68, i / 3.0));
        ASSERT_TRUE(table.CloseRow()) << "row " << i;
    }
    ASSERT_TRUE(table.Close());
    uint32_t lastTablePage = doc.GetCurrentPage()->GetPageNumber();
    EXPECT_EQ(table.GetRowCount(), 300u);
    EXPECT_GE(lastTablePage - firstTablePage + 1, 4u) << "300 rows need several pages";
    // Both page numbers are inclusive, hence the + 1: a table running from page 1 to page 9 must
    // have drawn 9 header rows.
    EXPECT_EQ(table.GetHeaderCount(), lastTablePage - firstTablePage + 1) << "one header row per page";

    ASSERT_TRUE(doc.AddPage());
    ZOT_PdfPieChart pie(&doc, "Disk Space Per File Extension", ZOT_PDF_VALUE_BYTES, 0, 0);
    const char* extensions[] = {"pdf", "docx", "xlsx", "jpg", "png", "mp4",
                                "zip", "txt",  "csv",  "iso", "log", "tar"};
    // The values fall from 36 MiB for pdf to 3 MiB for tar. There have to be more of them than the
    // pie lists one by one, because the last legend entry is expected to be "Others (3)".
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(pie.AddValue(extensions[i], (12 - i) * 1048576.0 * 3, 0.0));
    }
    ASSERT_TRUE(pie.Close());
    EXPECT_EQ(pie.GetLegend().back().label, "Others (3)");

    ZOT_PdfLineChart line(&doc, "Files Per Day", 100);
    line.SetLegendWidth(140);
    line.SetMinValue(0);
    line.SetMaxValue(60);
    line.SetYLabelsSuffix(" Files");
    // The legend texts agree with the values added below: (d * 13) % 50 for the 14 days gives 13,
    // 26, 39, 2 and so on up to 32, which sums to 315, and 315 / 14 is 22.5, shown as 22. Change
    // them together.
    ASSERT_TRUE(line.AddLegendField("Total:", "315 Files"));
    ASSERT_TRUE(line.AddLegendField("Average:", "22 Files"));
    for (int d = 1; d <= 14; ++d) {
        char label[32];
        snprintf(label, sizeof(label), "2024-05-%02d", d);
        // The remainders keep this series below 50 and the second one below 30, so both stay
        // inside the fixed axis from 0 to 60.
        ASSERT_TRUE(line.AddValue((d * 13) % 50, label));
        ASSERT_TRUE(line.AddSecondValue((d * 7) % 30));
    }
    line.SetSeriesNames("New files", "Deleted files");
    ASSERT_TRUE(line.Close());

    ASSERT_TRUE(doc.Save(path.c_str()));
    // TROV_PDF_OUT=<folder> keeps a copy for a person to look at.
    if (const char* keep = getenv("TROV_PDF_OUT")) {
        std::error_code ec;
        // The error_code overload does not throw, and its result is ignored, so a missing or
        // read-only folder costs only the extra copy and does not fail the test.
        std::filesystem::copy_file(path, std::string(keep) + "/report.pdf",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    int pages = PdfPages(path);
    EXPECT_EQ(pages, static_cast<int>(doc.GetTotalPageCount()));
    EXPECT_GE(pages, 6);

    std::string all = PdfText(path);
    for (const char* expected : {"Trovix Summary Report", "Largest Files", "Disk Space Per File Extension",
                                 "Files Per Day", "Last Modified", "row-0300", "row-0001", kHeaderText,
                                 "Köln – Straße 5", "Others (3)", "Total:", "315 Files", "New files",
                                 "2024-05-17", "https://www.example.com/trovix", "Trovix v18.4.12"}) {
        EXPECT_NE(all.find(expected), std::string::npos) << "missing: " << expected;
    }
    char pageOf[64];
    // The last page names itself and the total with the same number. Other pages show a smaller
    // first number, so this text can only come from the last one.
    snprintf(pageOf, sizeof(pageOf), "Page %d of %d", pages, pages);
    EXPECT_NE(all.find(pageOf), std::string::npos);
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character that stands in for bytes
    // that could not be decoded. A name cut in the middle of a multi-byte character could make it
    // appear.
    EXPECT_EQ(all.find("\xEF\xBF\xBD"), std::string::npos) << "no character may be lost on the way";

    // Every page of the table starts with its header row.
    for (uint32_t p = firstTablePage; p <= lastTablePage; ++p) {
        EXPECT_NE(PdfText(path, p, p).find("File Name"), std::string::npos) << "page " << p;
    }
    // The long name was shortened inside its cell: nothing in the first column reaches the next,
    // and nothing leaves the page's margins.
    float nameRight = doc.GetContentLeft() + table.GetColumnWidth(0);
    float pageHeight = doc.GetCurrentPage()->GetHeight();
    bool sawLong = false;
    size_t checked = 0;
    for (uint32_t p = firstTablePage; p <= lastTablePage; ++p) {
        for (const Word& w : PdfWords(path, static_cast<int>(p))) {
            EXPECT_LE(w.xMax, doc.GetContentRight() + 0.5) << w.text;
            EXPECT_GE(w.xMin, doc.GetContentLeft() - 0.5) << w.text;
            // The document measures y from the bottom edge and pdftotext from the top, so the
            // bounds are turned over: on a page 842 points high, a content top of 780 becomes 62.
            // This leaves out the header and footer lines, whose text may rightly run past the
            // first column.
            bool inContent = w.yMin >= pageHeight - doc.GetContentTop() - 0.5 &&
                             w.yMax <= pageHeight - doc.GetContentBottom() + 0.5;
            if (inContent && w.xMin < nameRight) {
                ++checked;
                EXPECT_LE(w.xMax, nameRight + 0.5) << "overflows its cell: " << w.text;
            }
            // Only row 7 contains a run of x, and its path has no blanks, so pdftotext reports it
            // as one word. The ellipsis must therefore be found in that same word.
            if (w.text.find("xxxx") != std::string::npos) {
                sawLong = true;
                EXPECT_NE(w.text.find("…"), std::string::npos) << "shortened with an ellipsis: " << w.text;
            }
        }
    }
    EXPECT_TRUE(sawLong);
    // Each of the 300 rows starts with its own "row-" word in the first column, and the headings
    // add more. A lower count would mean that the loop measured too little for its checks to prove
    // anything.
    EXPECT_GT(checked, 300u);
}

TEST(ZOT_PdfDocument, TextSettersKeepWholeCharactersUpTo259Bytes) {
    // Init is not called: the setters and getters work on a fresh document, with no font or page
    // in place.
    ZOT_PdfDocument doc;
    std::string ascii(300, 'a');
    doc.SetHeaderLeft(ascii.c_str());
    EXPECT_EQ(std::string(doc.GetHeaderLeft()), std::string(259, 'a'));
    // 258 ASCII bytes and then a two-byte character that would end at byte 260.
    std::string cut = std::string(258, 'b') + "ü";
    doc.SetFooterRight(cut.c_str());
    EXPECT_EQ(std::string(doc.GetFooterRight()), std::string(258, 'b'));
    // Null is taken as empty text, and the getter then returns an empty string rather than null,
    // so callers can use the result directly.
    doc.SetHeaderRight(nullptr);
    EXPECT_STREQ(doc.GetHeaderRight(), "");
    doc.SetFooterLeft("v1 – ok");
    EXPECT_STREQ(doc.GetFooterLeft(), "v1 – ok");
    doc.SetHeaderBackground(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(doc.GetHeaderBackground().red, 0.1f);
    EXPECT_FLOAT_EQ(doc.GetHeaderBackground().green, 0.2f);
    EXPECT_FLOAT_EQ(doc.GetHeaderBackground().blue, 0.3f);
    doc.ShowHeaderBackground(0);
    EXPECT_FALSE(doc.IsHeaderBackgroundShown());
}

TEST(ZOT_PdfDocument, FontsComeFromFontconfigWithDejaVuFallback) {
    std::string regular = ZOT_PdfDocument::FindFontFile("DejaVu Sans", false);
    std::string bold = ZOT_PdfDocument::FindFontFile("DejaVu Sans", true);
    // The check includes the file extension, so "DejaVuSans-Bold.ttf" does not pass as the regular
    // face. This shows that the bold flag really changes which file is found.
    EXPECT_NE(regular.find("DejaVuSans.ttf"), std::string::npos) << regular;
    EXPECT_NE(bold.find("DejaVuSans-Bold.ttf"), std::string::npos) << bold;
    EXPECT_EQ(ZOT_PdfDocument::FindFontFile("", false), "");

    struct Case {
        const char* defaultFont;
        const char* captionFont;
    } cases[] = {
        {"DejaVu Sans", "DejaVu Sans"},
        {"Sans Serif,9,-1,5,50,0,0,0,0,0", ""},
        {"No Such Font Family 4711", "Another Missing Family"},
        {nullptr, nullptr},
    };
    // Init has to succeed and supply all three fonts for an installed family, a name followed by
    // comma-separated fields, families that do not exist, an empty caption font and null for both.
    for (const Case& c : cases) {
        ZOT_PdfDocument doc;
        ASSERT_TRUE(doc.Init(ZOT_PDF_A4_LANDSCAPE, "t", "a", "k", c.defaultFont, c.captionFont))
            << (c.defaultFont ? c.defaultFont : "null");
        EXPECT_NE(doc.GetDefaultFont(), nullptr);
        EXPECT_NE(doc.GetCaptionFont(), nullptr);
        EXPECT_NE(doc.GetHeaderFont(), nullptr);
        EXPECT_FALSE(doc.GetDefaultFontFile().empty());
        // A4 is about 842 points wide in landscape and 595 in portrait, so a content width above
        // 700 is possible only in landscape.
        EXPECT_GT(doc.GetContentWidth(), 700.0f) << "landscape";
    }
}

TEST(ZOT_PdfDocument, FailuresLeaveNoFile) {
    TempDir dir;
    ZOT_CaptureLogSink capture;
    ZOT_PdfDocument idle;
    EXPECT_FALSE(idle.AddPage());
    EXPECT_FALSE(idle.Save((dir.Path() + "/idle.pdf").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/idle.pdf"));
    EXPECT_FALSE(idle.Init(4, "t", "a", "k", "DejaVu Sans", "DejaVu Sans")) << "unknown layout";

    ZOT_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
    EXPECT_FALSE(doc.Save((dir.Path() + "/missing/dir/out.pdf").c_str()));
    EXPECT_TRUE(capture.Contains("ZOT_PdfDocument::Save:", 5));
    EXPECT_FALSE(doc.Save(""));

    // A good save replaces an old file completely and leaves no temporary file beside it.
    std::string path = dir.Path() + "/out.pdf";
    // The old file holds 4,194,304 bytes, far more than a one-page PDF needs. If Save wrote over
    // its start without replacing it, the old tail would remain and the size check below would
    // fail.
    FILE* old = fopen(path.c_str(), "w");
    fputs(std::string(4 << 20, 'z').c_str(), old);
    fclose(old);
    ASSERT_TRUE(doc.Save(path.c_str())) << "an empty document gets one page";
    // Failed saves came before this one on the same empty document. A count of 1 shows that the
    // page is supplied once and not added again with each attempt.
    EXPECT_EQ(doc.GetTotalPageCount(), 1u);
    EXPECT_EQ(PdfPages(path), 1);
    EXPECT_LT(std::filesystem::file_size(path), 4u << 20);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // The single entry is out.pdf, so the failed saves above left nothing in this folder either.
    EXPECT_EQ(entries, 1u);

    // A file longer than its cap (4 GiB - 1 at most: the library's offsets are 32-bit) is refused
    // whole: the old file stays as it was.
    const auto before = std::filesystem::file_size(path);
    // Half the size of the file just written is certain to be too small, because the unchanged
    // document would come out at about the same size again.
    doc.SetMaxFileSize(before / 2);
    EXPECT_FALSE(doc.Save(path.c_str()));
    EXPECT_TRUE(capture.Contains("File too large", 5));
    EXPECT_EQ(std::filesystem::file_size(path), before);
    doc.SetMaxFileSize(UINT64_MAX);
    // Unlike a streaming document, one built in memory can be saved repeatedly, also after a save
    // that was refused.
    EXPECT_TRUE(doc.Save(path.c_str())) << "a cap above the largest file saves as before";
}

TEST(ZOT_PdfDocument, ReserveBreaksPagesOnlyWhenNeeded) {
    ZOT_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
    ZOT_PdfPage* first = doc.Reserve(100.0f);
    ASSERT_NE(first, nullptr) << "the first element adds the first page";
    EXPECT_EQ(doc.GetTotalPageCount(), 1u);
    // An element taller than a page stays on an empty page instead of adding pages without end.
    EXPECT_EQ(doc.Reserve(5000.0f), first);
    // The cursor is a height above the page's bottom edge, so 50 points remain. A request for 40
    // fits and stays on this page; one for 60 does not and moves to page 2, where the cursor
    // starts at the content top.
    first->SetCursor(doc.GetContentBottom() + 50.0f);
    EXPECT_EQ(doc.Reserve(40.0f), first);
    ZOT_PdfPage* second = doc.Reserve(60.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetPageNumber(), 2u);
    EXPECT_FLOAT_EQ(second->GetCursor(), doc.GetContentTop());
}

// A streaming document reads back exactly as the one built in memory: same pages, same text on each
// (page totals included), content still compressed, and no spool left behind.
TEST(ZOT_PdfDocument, StreamingWritesTheSameDocument) {
    TempDir dir;
    const std::string inMemory = dir.Path() + "/memory.pdf";
    const std::string streamed = dir.Path() + "/streamed.pdf";
    const int rows = 150;
    {
        ZOT_PdfDocument doc;
        ASSERT_EQ(BuildTableDocument(doc, nullptr, rows), rows);
        EXPECT_FALSE(doc.IsStreaming());
        ASSERT_TRUE(doc.Save(inMemory.c_str()));
    }
    ZOT_PdfDocument doc;
    ASSERT_EQ(BuildTableDocument(doc, dir.Path().c_str(), rows), rows);
    EXPECT_TRUE(doc.IsStreaming());
    EXPECT_EQ(OpenFilesIn(dir.Path()), 1u) << "the spool is open while pages are added";
    const uint32_t pages = doc.GetTotalPageCount();
    ASSERT_GE(pages, 4u);
    // Adding a page seals the one before it, so every page but the last is sealed by now. The loop
    // therefore ends before pages, and the current page is checked separately.
    for (uint32_t p = 1; p < pages; ++p) {
        EXPECT_TRUE(doc.GetPage(p)->IsSealed()) << "page " << p;
    }
    EXPECT_FALSE(doc.GetCurrentPage()->IsSealed());
    ASSERT_TRUE(doc.Save(streamed.c_str()));
    EXPECT_EQ(OpenFilesIn(dir.Path()), 0u) << "the spool goes with Save";
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"memory.pdf", "streamed.pdf"}));

    ASSERT_EQ(PdfPages(streamed), static_cast<int>(pages));
    EXPECT_EQ(PdfPages(inMemory), static_cast<int>(pages));
    for (uint32_t p = 1; p <= pages; ++p) {
        std::string text = PdfText(streamed, static_cast<int>(p), static_cast<int>(p));
        EXPECT_EQ(text, PdfText(inMemory, static_cast<int>(p), static_cast<int>(p))) << "page " << p;
        char total[64];
        // The earlier pages were sealed before the total was known, so this text shows that Save
        // still brings the final count to each of them.
        snprintf(total, sizeof(total), "Page %u of %u", p, pages);
        EXPECT_NE(text.find(total), std::string::npos) << "page " << p << ":\n" << text;
        EXPECT_NE(text.find(kHeaderText), std::string::npos) << "page " << p;
        EXPECT_NE(text.find("https://www.example.com/trovix"), std::string::npos) << "page " << p;
    }
    // Drawn the same to the pixel: page totals, colours and rules included.
    const std::string renders = dir.Path() + "/renders";
    ASSERT_TRUE(std::filesystem::create_directory(renders));
    for (const std::string* pdf : {&inMemory, &streamed}) {
        int rendered = -1;
        RunTool({"pdftoppm", "-r", "40", *pdf, renders + (pdf == &streamed ? "/streamed" : "/memory")},
                &rendered);
        ASSERT_EQ(rendered, 0) << "pdftoppm (poppler-utils) failed on " << *pdf;
    }
    size_t compared = 0;
    for (const std::string& name : FilesIn(renders)) {
        if (name.rfind("memory", 0) == 0) {
            // Dropping the 6 letters of "memory" leaves the page suffix that pdftoppm adds, so
            // memory-01.ppm is paired with streamed-01.ppm. Both documents have the same number of
            // pages, so the suffixes are padded alike.
            const std::string other = renders + "/streamed" + name.substr(6);
            ASSERT_TRUE(std::filesystem::exists(other)) << other;
            // Comparing inside EXPECT_TRUE keeps a mismatch readable: it prints the file name and
            // not the bytes of two images.
            EXPECT_TRUE(ReadAll(renders + "/" + name) == ReadAll(other)) << "page image differs: " << name;
            ++compared;
        }
    }
    EXPECT_EQ(compared, pages);

    std::string last = PdfText(streamed, static_cast<int>(pages), static_cast<int>(pages));
    EXPECT_NE(last.find("bericht_" + std::to_string(rows * 37)), std::string::npos);
    // Page content is deflated on its way to the spool: the file is not larger, and every compressed
    // stream in it is whole zlib data, checksum included (a strict decoder, not a PDF reader's).
    EXPECT_LT(std::filesystem::file_size(streamed), std::filesystem::file_size(inMemory) * 21 / 20);
    int status = -1;
    // The script finds each stream dictionary, skips those without FlateDecode and inflates the
    // bytes up to endstream. Python's zlib raises an exception on cut-off data or a wrong
    // checksum, which ends the script with a nonzero status; otherwise it prints how many streams
    // it inflated.
    std::string checked =
        RunTool({"/usr/bin/python3", "-c",
                 "import re, sys, zlib\n"
                 "data = open(sys.argv[1], 'rb').read()\n"
                 "n = 0\n"
                 "for m in re.finditer(rb'<<((?:(?!>>).)*?)>>\\s*stream\\r?\\n', data, re.S):\n"
                 "    if b'FlateDecode' not in m.group(1): continue\n"
                 "    end = data.index(b'endstream', m.end())\n"
                 "    zlib.decompress(data[m.end():end])\n"
                 "    n += 1\n"
                 "print(n)\n",
                 streamed},
                &status);
    EXPECT_EQ(status, 0) << "a compressed stream does not inflate";
    EXPECT_GE(atoi(checked.c_str()), static_cast<int>(pages)) << "one content stream per page at least";
}

TEST(ZOT_PdfDocument, SealedPagesRefuseDrawingAndSaveFinishesTheDocument) {
    TempDir dir;
    ZOT_CaptureLogSink capture;
    ZOT_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
    ASSERT_TRUE(doc.SetStreaming(dir.Path().c_str()));
    ZOT_PdfPage* first = nullptr;
    ASSERT_TRUE(doc.AddPage(&first));
    const tagZOT_PDF_COLOR black = {0, 0, 0};
    ASSERT_TRUE(first->DrawText(doc.GetDefaultFont(), 10, 50, 400, 300, "early words", 0, black));
    ZOT_PdfPage* second = nullptr;
    ASSERT_TRUE(doc.AddPage(&second));
    ASSERT_TRUE(first->IsSealed());

    struct Step {
        // Must be spelled exactly like the ZOT_PdfPage method, because the expected log message is
        // put together from it.
        const char* name;
        int (*draw)(ZOT_PdfDocument&, ZOT_PdfPage*);
    };
    const Step steps[] = {
        {"DrawText",
         [](ZOT_PdfDocument& d, ZOT_PdfPage* p) {
             return p->DrawText(d.GetDefaultFont(), 10, 50, 300, 300, "late words", 0, {0, 0, 0});
         }},
        {"FillRect",
         [](ZOT_PdfDocument&, ZOT_PdfPage* p) {
             return p->FillRect(10, 10, 50, 50, {1, 0, 0});
         }},
        {"StrokeRect",
         [](ZOT_PdfDocument&, ZOT_PdfPage* p) {
             return p->StrokeRect(10, 10, 50, 50, {1, 0, 0}, 1);
         }},
        {"DrawLine",
         [](ZOT_PdfDocument&, ZOT_PdfPage* p) {
             return p->DrawLine(0, 0, 99, 99, {0, 0, 1}, 1);
         }},
        {"FillCircle",
         [](ZOT_PdfDocument&, ZOT_PdfPage* p) {
             return p->FillCircle(90, 90, 20, {0, 1, 0});
         }},
        {"FillSlice",
         [](ZOT_PdfDocument&, ZOT_PdfPage* p) {
             return p->FillSlice(90, 90, 20, 0, 90, {0, 1, 0});
         }},
    };
    for (const Step& step : steps) {
        // Emptied before each step, so that a message left by an earlier call cannot satisfy the
        // check for this one.
        capture.Clear();
        EXPECT_EQ(step.draw(doc, first), 0) << step.name;
        EXPECT_TRUE(capture.Contains(std::string("ZOT_PdfPage::") + step.name + ": page 1 is sealed", 5))
            << step.name;
        EXPECT_EQ(doc.CheckError("test"), 1) << step.name << " never reached the library";
    }
    // The refused calls must not harm the rest of the document: the page still open accepts text,
    // and the save below succeeds.
    ASSERT_TRUE(second->DrawText(doc.GetDefaultFont(), 10, 50, 400, 300, "second page words", 0, black));

    const std::string path = dir.Path() + "/sealed.pdf";
    ASSERT_TRUE(doc.Save(path.c_str()));
    EXPECT_TRUE(second->IsSealed());
    std::string one = PdfText(path, 1, 1);
    EXPECT_NE(one.find("early words"), std::string::npos) << one;
    EXPECT_EQ(one.find("late words"), std::string::npos) << one;
    // Page 1 was sealed as soon as page 2 was added, yet it has to show the total of 2 and keep
    // the text drawn before sealing.
    EXPECT_NE(one.find("Page 1 of 2"), std::string::npos) << one;
    EXPECT_NE(PdfText(path, 2, 2).find("second page words"), std::string::npos);

    // The spool is gone: the document cannot grow or be written again.
    capture.Clear();
    EXPECT_FALSE(doc.AddPage());
    EXPECT_FALSE(doc.Save((dir.Path() + "/again.pdf").c_str()));
    EXPECT_TRUE(capture.Contains("already saved", 5));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/again.pdf"));
    EXPECT_EQ(OpenFilesIn(dir.Path()), 0u);
}

// A spool that cannot be created or written fails the step that needed it, and leaves neither a
// target file, nor a temporary one, nor an open spool.
TEST(ZOT_PdfDocument, SpoolFailuresLeaveNoFile) {
    TempDir dir;
    ZOT_CaptureLogSink capture;
    {
        ZOT_PdfDocument doc;
        ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
        EXPECT_FALSE(doc.SetStreaming((dir.Path() + "/missing").c_str()));
        EXPECT_FALSE(doc.IsStreaming());
        EXPECT_TRUE(capture.Contains("ZOT_PdfSpool::Open: cannot create the page spool", 5));
        // Too late once a page exists.
        ASSERT_TRUE(doc.AddPage());
        EXPECT_FALSE(doc.SetStreaming(dir.Path().c_str()));
        EXPECT_FALSE(doc.IsStreaming());
        EXPECT_TRUE(capture.Contains("streaming starts before the first page", 5));
        EXPECT_EQ(OpenFilesIn(dir.Path()), 0u);
    }
    struct Case {
        const char* name;
        int rows;
        rlim_t limit; // bytes any file of the process may hold
        bool rowFails;
    };
    // Many rows fill the spool's buffer: its first write (past the limit) fails a row. A few rows stay
    // buffered until Save, which then cannot put them in the file.
    const Case cases[] = {
        {"rows", 6000, 16 * 1024, true},
        {"save", 40, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture.Clear();
        const std::string path = dir.Path() + "/" + c.name + ".pdf";
        int drawn = 0;
        // Starts at 1, so the 0 expected below can only come from Save itself.
        int saved = 1;
        {
            ZOT_PdfDocument doc;
            // Declared after the document and so destroyed before it: the document is taken down
            // with the normal limit back in force. The checks on both results wait until after the
            // block, since a failure message sent to a regular file would run into the limit as
            // well.
            FileSizeLimit limit(c.limit);
            drawn = BuildTableDocument(doc, dir.Path().c_str(), c.rows);
            saved = doc.Save(path.c_str());
        }
        EXPECT_EQ(saved, 0);
        if (c.rowFails) {
            EXPECT_LT(drawn, c.rows);
            EXPECT_TRUE(capture.Contains("ZOT_PdfSpool::Write: cannot write the page spool", 5));
            // Adding a page seals the previous one and sends it to the spool, so a failed spool
            // write shows up as a failed AddPage and, through it, as a failed row.
            EXPECT_TRUE(capture.Contains("ZOT_PdfDocument::AddPage", 5));
        } else {
            // With a limit of 0 not even one byte can reach a regular file. That all 40 rows are
            // drawn shows that they were still in the buffer and that the first write came with
            // Save.
            EXPECT_EQ(drawn, c.rows);
        }
        EXPECT_TRUE(capture.Contains("ZOT_PdfDocument::Save", 5));
        // The folder is shared by both cases and the block above, so nothing may be left behind by
        // any of them.
        EXPECT_TRUE(FilesIn(dir.Path()).empty());
        EXPECT_EQ(OpenFilesIn(dir.Path()), 0u);
    }
}

// A report of a million results takes over 32,767 pages, the most one node of the page tree holds: the
// tree is split, so such a document is written whole and reads back with every page.
TEST(ZOT_PdfDocument, MoreThanOnePageTreeNodeOfPagesAreWritten) {
    TempDir dir;
    ZOT_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
    ASSERT_TRUE(doc.SetStreaming(dir.Path().c_str()));
    // 33 more than the 32,767 pages one node can hold, which is enough to need a second node
    // without making the test longer than necessary.
    constexpr uint32_t kPages = 32800;
    const tagZOT_PDF_COLOR black = {0, 0, 0};
    for (uint32_t k = 1; k <= kPages; ++k) {
        ZOT_PdfPage* page = nullptr;
        ASSERT_TRUE(doc.AddPage(&page)) << "page " << k;
        // Only the two ends get text of their own. Reading back the last page is enough to show
        // that the pages beyond the first node are reachable and in their right place.
        if (k == 1 || k == kPages)
            ASSERT_TRUE(page->DrawText(doc.GetDefaultFont(), 10, 50, 400, 300,
                                       ("words of page " + std::to_string(k)).c_str(), 0, black));
    }
    const std::string path = dir.Path() + "/long.pdf";
    ASSERT_TRUE(doc.Save(path.c_str()));
    EXPECT_EQ(PdfPages(path), static_cast<int>(kPages));
    const std::string last = PdfText(path, kPages, kPages);
    EXPECT_NE(last.find("words of page " + std::to_string(kPages)), std::string::npos) << last;
    // The number is written out here, so it has to be changed along with kPages.
    EXPECT_NE(last.find("Page 32800 of 32800"), std::string::npos) << last;
}
