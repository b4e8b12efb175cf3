// A whole report-like PDF (a long table over several pages, a pie chart, a line chart, non-ASCII
// header text) checked with the poppler tools, plus the document's own accessors and failures.
#include "libkor/pdf/ZOT_PdfDocument.h"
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
#include <sys/wait.h>
#include <unistd.h>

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
    return "leak:libfontconfig.so\n";
}

namespace {

using test_tool::RunTool;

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

std::vector<Word> PdfWords(const std::string& path, int page) {
    int status = 0;
    std::string html = RunTool(
        {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), path, "-"}, &status);
    std::vector<Word> words;
    // Lines like <word xMin="56.0" yMin="80.1" xMax="90.2" yMax="88.3">text</word>
    auto number = [&](size_t from, const char* key) {
        size_t at = html.find(key, from);
        return at == std::string::npos ? 0.0 : atof(html.c_str() + at + strlen(key));
    };
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        size_t open = html.find('>', at);
        size_t close = html.find("</word>", open);
        if (open == std::string::npos || close == std::string::npos) {
            break;
        }
        words.push_back({number(at, "xMin=\""), number(at, "yMin=\""), number(at, "xMax=\""),
                         number(at, "yMax=\""), html.substr(open + 1, close - open - 1)});
    }
    return words;
}

const char* kHeaderText = "Trovix Summary Report – Größenprüfung ÄÖÜ äöü ß €";

} // namespace

TEST(ZOT_PdfDocument, ReportWithLongTableAndChartsReadsBack) {
    TempDir dir;
    std::string path = dir.Path() + "/report.pdf";
    ZOT_PdfDocument doc;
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

    uint32_t firstTablePage = doc.GetCurrentPage()->GetPageNumber();
    ZOT_PdfTable table(&doc, "Largest Files", 1);
    ASSERT_TRUE(table.OpenHeader(18));
    ASSERT_TRUE(table.AddColumn(0, "File Name"));
    ASSERT_TRUE(table.AddColumn(80, "File Size"));
    ASSERT_TRUE(table.AddColumn(96, "Last Modified"));
    ASSERT_TRUE(table.AddColumn(76, "Percent"));
    ASSERT_TRUE(table.CloseHeader());
    for (int i = 1; i <= 300; ++i) {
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
        ASSERT_TRUE(table.AddDataProgress(68, i / 3.0));
        ASSERT_TRUE(table.CloseRow()) << "row " << i;
    }
    ASSERT_TRUE(table.Close());
    uint32_t lastTablePage = doc.GetCurrentPage()->GetPageNumber();
    EXPECT_EQ(table.GetRowCount(), 300u);
    EXPECT_GE(lastTablePage - firstTablePage + 1, 4u) << "300 rows need several pages";
    EXPECT_EQ(table.GetHeaderCount(), lastTablePage - firstTablePage + 1) << "one header row per page";

    ASSERT_TRUE(doc.AddPage());
    ZOT_PdfPieChart pie(&doc, "Disk Space Per File Extension", ZOT_PDF_VALUE_BYTES, 0, 0);
    const char* extensions[] = {"pdf", "docx", "xlsx", "jpg", "png", "mp4",
                                "zip", "txt",  "csv",  "iso", "log", "tar"};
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
    ASSERT_TRUE(line.AddLegendField("Total:", "315 Files"));
    ASSERT_TRUE(line.AddLegendField("Average:", "22 Files"));
    for (int d = 1; d <= 14; ++d) {
        char label[32];
        snprintf(label, sizeof(label), "2024-05-%02d", d);
        ASSERT_TRUE(line.AddValue((d * 13) % 50, label));
        ASSERT_TRUE(line.AddSecondValue((d * 7) % 30));
    }
    line.SetSeriesNames("New files", "Deleted files");
    ASSERT_TRUE(line.Close());

    ASSERT_TRUE(doc.Save(path.c_str()));
    // TROV_PDF_OUT=<folder> keeps a copy for a person to look at.
    if (const char* keep = getenv("TROV_PDF_OUT")) {
        std::error_code ec;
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
    snprintf(pageOf, sizeof(pageOf), "Page %d of %d", pages, pages);
    EXPECT_NE(all.find(pageOf), std::string::npos);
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
            bool inContent = w.yMin >= pageHeight - doc.GetContentTop() - 0.5 &&
                             w.yMax <= pageHeight - doc.GetContentBottom() + 0.5;
            if (inContent && w.xMin < nameRight) {
                ++checked;
                EXPECT_LE(w.xMax, nameRight + 0.5) << "overflows its cell: " << w.text;
            }
            if (w.text.find("xxxx") != std::string::npos) {
                sawLong = true;
                EXPECT_NE(w.text.find("…"), std::string::npos) << "shortened with an ellipsis: " << w.text;
            }
        }
    }
    EXPECT_TRUE(sawLong);
    EXPECT_GT(checked, 300u);
}

TEST(ZOT_PdfDocument, TextSettersKeepWholeCharactersUpTo259Bytes) {
    ZOT_PdfDocument doc;
    std::string ascii(300, 'a');
    doc.SetHeaderLeft(ascii.c_str());
    EXPECT_EQ(std::string(doc.GetHeaderLeft()), std::string(259, 'a'));
    // 258 ASCII bytes and then a two-byte character that would end at byte 260.
    std::string cut = std::string(258, 'b') + "ü";
    doc.SetFooterRight(cut.c_str());
    EXPECT_EQ(std::string(doc.GetFooterRight()), std::string(258, 'b'));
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
    for (const Case& c : cases) {
        ZOT_PdfDocument doc;
        ASSERT_TRUE(doc.Init(ZOT_PDF_A4_LANDSCAPE, "t", "a", "k", c.defaultFont, c.captionFont))
            << (c.defaultFont ? c.defaultFont : "null");
        EXPECT_NE(doc.GetDefaultFont(), nullptr);
        EXPECT_NE(doc.GetCaptionFont(), nullptr);
        EXPECT_NE(doc.GetHeaderFont(), nullptr);
        EXPECT_FALSE(doc.GetDefaultFontFile().empty());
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
    FILE* old = fopen(path.c_str(), "w");
    fputs(std::string(4 << 20, 'z').c_str(), old);
    fclose(old);
    ASSERT_TRUE(doc.Save(path.c_str())) << "an empty document gets one page";
    EXPECT_EQ(doc.GetTotalPageCount(), 1u);
    EXPECT_EQ(PdfPages(path), 1);
    EXPECT_LT(std::filesystem::file_size(path), 4u << 20);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(ZOT_PdfDocument, ReserveBreaksPagesOnlyWhenNeeded) {
    ZOT_PdfDocument doc;
    ASSERT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans"));
    ZOT_PdfPage* first = doc.Reserve(100.0f);
    ASSERT_NE(first, nullptr) << "the first element adds the first page";
    EXPECT_EQ(doc.GetTotalPageCount(), 1u);
    // An element taller than a page stays on an empty page instead of adding pages without end.
    EXPECT_EQ(doc.Reserve(5000.0f), first);
    first->SetCursor(doc.GetContentBottom() + 50.0f);
    EXPECT_EQ(doc.Reserve(40.0f), first);
    ZOT_PdfPage* second = doc.Reserve(60.0f);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetPageNumber(), 2u);
    EXPECT_FLOAT_EQ(second->GetCursor(), doc.GetContentTop());
}
