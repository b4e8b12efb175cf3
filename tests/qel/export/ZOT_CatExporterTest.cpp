/*
 * Runs the category exporter over a small fixed set of files and reads its output back with
 * outside tools (Python, xmllint, pdftotext, cat), so that independent parsers judge each format.
 * The fixture pins the clock, fills a report and classifies it, in that order; its tests then hand
 * the classifier's category hash to the exporter. The files land in a temporary folder, and names,
 * order, counts and sizes are compared with values worked out by hand. The last two tests cover
 * refusals and the default file name.
 */
#include "libqel/export/ZOT_CatExporter.h"

#include "common/RunTool.h"
#include "common/TempDir.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace cat_exporter_test {

// A checking tool's answer without its line end.
std::string RunTool(const std::vector<std::string>& args, int* status) {
    std::string out = test_tool::RunTool(args, status, true);
    // The tools end their output with a newline; dropping it lets callers compare with bare values
    // such as "6".
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Turns raw bytes into lower-case hex, two digits each, so names with quotes, commas or UTF-8
// compare as plain ASCII: "TXT" becomes "545854".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: byte 0xc3 in a signed char would be negative and index before the
    // table.
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Files whose extensions make hostile category names; sizes differ so the order is fixed.
struct CatFile {
    const char* name;
    uint64_t size;
};
// The tests rely on these sums: 8 files and 5675 bytes, with a.txt, b.txt and g.txt together
// giving TXT 3 files and 600 bytes. The other five files form a category each, so a change here
// means changing every expected value below.
const CatFile kCatFiles[] = {
    {"a.txt", 100}, {"b.txt", 200}, {"c.<&>\"q", 5000},
    {"d.a,b", 7},   {"noext", 1},   {"e.\xc3\xa9t\xc3\xa9", 64},
    {"f.=SUM", 3},  {"g.txt", 300},
};

class CatExporter : public ::testing::Test {
protected:
    void SetUp() override {
        // FixedNow() is evaluated before this override is built, so its own temporary override has
        // already ended. The fixed time must stay in force during the tests, because the text
        // export is checked for it.
        m_clock = std::make_unique<ZOT_ScopedClockOverride>(FixedNow(), 0);
        m_report.SetHostName("host");
        for (const CatFile& f : kCatFiles) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = f.name;
            record.pathId = m_report.GetPathHash()->GetPathId("/data");
            record.size = f.size;
            // A fatal failure in SetUp keeps the test body from running on a half-filled report.
            ASSERT_EQ(m_report.AddResultRecord(record, nullptr, nullptr), 1);
        }
        ASSERT_EQ(m_classifier.Init(), 1);
        ASSERT_EQ(m_classifier.DoClassify(&m_report, 100, nullptr, 1, nullptr), 1);
    }
    static uint64_t FixedNow() {
        tagZOT_DATE date{2024, 3, 5, 2};
        tagZOT_TIME time{7, 4, 9, 0};
        ZOT_ScopedClockOverride utc(0, 0);
        return ZOT_MakeAbsTime(&date, &time);
    }
    // Writes one format and returns its path. Exporting a format again reuses the same name. The
    // format must have an extension, since GetExtension returns null for QEL_FORMAT_NATIVE and
    // that cannot be appended to a string.
    std::string Export(uint32_t format) {
        const std::string path = m_dir / (std::string("categories.") + ZOT_CatExporter::GetExtension(format));
        ZOT_CatExporter exporter(nullptr, nullptr, 1, 1, m_classifier.GetTotalFiles(),
                                 m_classifier.GetTotalSpace());
        uint32_t error = 0;
        // A non-fatal check, because the fatal kind returns without a value and this method must
        // return a path.
        EXPECT_EQ(exporter.ExportCategories(m_classifier.GetCatHash(), "File Search Results Categories",
                                            format, path.c_str(), &error),
                  1)
            << format << " error " << error;
        return path;
    }
    // The categories in count order (ties: larger space first), as hex, with counts and bytes. CSV
    // guards a text that a spreadsheet would run as a formula with a leading quote.
    static std::string Expected(bool csv) {
        // This is only the start of the checker's output, up to the "space" list; total and title
        // are searched for separately. TXT leads with 3 files although "<&>\"Q" has more bytes,
        // and the five single-file categories follow by size: 5000, 64, 7, 3, 1. Letters are
        // upper-cased only in ASCII, so the accented ones stay as they were.
        return "{\"files\": [3, 1, 1, 1, 1, 1], \"names\": [\"" + Hex("TXT") + "\", \"" + Hex("<&>\"Q") +
               "\", \"" + Hex("\xc3\xa9T\xc3\xa9") + "\", \"" + Hex("A,B") + "\", \"" +
               Hex(csv ? "'=SUM" : "=SUM") + "\", \"" + Hex("NOEXT") +
               "\"], \"space\": [600, 5000, 64, 7, 3, 1], ";
    }

    // Members are destroyed in reverse order: the clock override ends first, the classifier goes
    // before the report it was run on, and the folder goes last.
    TempDir m_dir;
    ZOT_SearchReport m_report;
    ZOT_SearchClassifier m_classifier{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<ZOT_ScopedClockOverride> m_clock;
};

TEST_F(CatExporter, MachineFormatsReadBackWithTheClassifiersTotals) {
    ASSERT_EQ(m_classifier.GetTotalFiles(), 8u);
    ASSERT_EQ(m_classifier.GetTotalSpace(), 5675u);
    for (const auto& [format, kind] : {std::pair{QEL_FORMAT_CSV, "csv"}, std::pair{QEL_FORMAT_JSON, "json"},
                                       std::pair{QEL_FORMAT_EXCEL, "xlsx"}}) {
        const std::string path = Export(format);
        // Starts at -1 so that a status that was never set cannot pass for success.
        int status = -1;
        const std::string out =
            RunTool({"/usr/bin/python3",
                     std::string(TROV_SOURCE_DIR) + "/tests/qel/export/cat_export_check.py", kind, path},
                    &status);
        ASSERT_EQ(status, 0) << kind << " (xlsx needs python3-openpyxl)";
        const std::string expected = Expected(format == QEL_FORMAT_CSV);
        EXPECT_EQ(out.substr(0, expected.size()), expected) << kind;
        EXPECT_NE(out.find("\"total\": [8, 5675]"), std::string::npos) << kind << ": " << out;
        if (format != QEL_FORMAT_CSV) {
            EXPECT_NE(out.find("\"title\": \"File Search Results Categories\""), std::string::npos) << out;
        }
    }
    int status = -1;
    // A second, separate parse: json.tool exits with 0 only if the whole file is valid JSON.
    RunTool({"/usr/bin/python3", "-m", "json.tool", Export(QEL_FORMAT_JSON)}, &status);
    EXPECT_EQ(status, 0);
}

TEST_F(CatExporter, XmlAndHtmlAreWellFormed) {
    int status = -1;
    const std::string xml = Export(QEL_FORMAT_XML);
    RunTool({"xmllint", "--noout", xml}, &status);
    EXPECT_EQ(status, 0) << "xmllint (libxml2-utils) rejects " << xml;
    EXPECT_EQ(RunTool({"xmllint", "--xpath", "count(//category)", xml}, &status), "6");
    EXPECT_EQ(RunTool({"xmllint", "--xpath", "string(//total/@files)", xml}, &status), "8");
    EXPECT_EQ(RunTool({"xmllint", "--xpath", "string(//total/@space)", xml}, &status), "5675");
    // XPath returns the unescaped value, so this shows that the markup characters were escaped on
    // writing. The index 2 follows from the count order, where this category comes right after
    // TXT.
    EXPECT_EQ(RunTool({"xmllint", "--xpath", "string(//category[2]/@name)", xml}, &status), "<&>\"Q");
    const std::string html = Export(QEL_FORMAT_HTML);
    EXPECT_EQ(RunTool({"xmllint", "--html", "--xpath", "count(//tbody/tr)", html}, &status), "6");
    EXPECT_EQ(RunTool({"xmllint", "--html", "--xpath", "string(//tbody/tr[2]/td[1])", html}, &status),
              "<&>\"Q");
    // In the body the first td holds the category name, but in the footer the first td holds the
    // file count.
    EXPECT_EQ(RunTool({"xmllint", "--html", "--xpath", "string(//tfoot/tr/td[1])", html}, &status), "8");
}

TEST_F(CatExporter, TextAndPdfCarryEveryCategoryAndTheTotal) {
    int status = -1;
    const std::string pdf = RunTool({"pdftotext", "-layout", Export(QEL_FORMAT_PDF), "-"}, &status);
    ASSERT_EQ(status, 0) << "pdftotext (poppler-utils)";
    const std::string text = RunTool({"cat", Export(QEL_FORMAT_TEXT)}, &status);
    for (const std::string* doc : {&pdf, &text}) {
        for (const char* name :
             {"TXT", "<&>\"Q", "A,B", "NOEXT", "=SUM", "File Search Results Categories", "Total"})
            EXPECT_NE(doc->find(name), std::string::npos) << name << " in\n" << *doc;
        // 5675 / 1024 = 5.542, shown with two decimals.
        EXPECT_NE(doc->find("5.54 KB"), std::string::npos) << "the total space";
    }
    EXPECT_NE(text.find("Generated By: Trovix v"), std::string::npos);
    EXPECT_NE(text.find("2024-03-05 07:04:09"), std::string::npos);
}

TEST_F(CatExporter, RefusesUnknownFormatsAndUnwritableTargets) {
    ZOT_CatExporter exporter(nullptr, nullptr, 1, 1, 8, 5675);
    uint32_t error = 0;
    EXPECT_EQ(exporter.ExportCategories(m_classifier.GetCatHash(), "t", QEL_FORMAT_NATIVE,
                                        (m_dir / "x.qvr").c_str(), &error),
              0);
    EXPECT_NE(error, 0u);
    for (uint32_t format : {QEL_FORMAT_CSV, QEL_FORMAT_PDF, QEL_FORMAT_EXCEL}) {
        // Cleared for each format, so an error left by the previous attempt cannot satisfy the
        // check.
        error = 0;
        EXPECT_EQ(exporter.ExportCategories(m_classifier.GetCatHash(), "t", format, "/nonexistent-dir/c.out",
                                            &error),
                  0)
            << format;
        EXPECT_NE(error, 0u) << format;
    }
}

TEST(CatExporterName, DefaultNameUsesHomeFamilyAndTheClock) {
    tagZOT_DATE date{2026, 12, 15, 2};
    tagZOT_TIME time{9, 5, 7, 0};
    uint64_t now = 0;
    {
        ZOT_ScopedClockOverride utc(0, 0);
        now = ZOT_MakeAbsTime(&date, &time);
    }
    ZOT_ScopedClockOverride clock(now, 0);
    const char* home = getenv("HOME");
    // Fatal, because building a std::string from a null pointer below is undefined.
    ASSERT_NE(home, nullptr);
    // The time is zero-padded and has no colons: 9:05:07 gives 090507.
    EXPECT_EQ(ZOT_CatExporter::BuildDefaultFileName(129, "html"),
              std::string(home) + "/Trovix Server File Categories 2026-12-15 090507.html");
    EXPECT_STREQ(ZOT_CatExporter::GetFilter(QEL_FORMAT_EXCEL), "Excel Files (*.xlsx)");
    EXPECT_EQ(ZOT_CatExporter::GetExtension(QEL_FORMAT_NATIVE), nullptr);
}

} // namespace cat_exporter_test
