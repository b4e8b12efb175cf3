/*
 * Saves an enumerated fake network as server and share reports and reads each file back with a
 * tool outside the library. The fixture fills a manager from the fake backend, waits for the
 * enumeration, sorts the servers and edits two of them, so the tests start from the same three
 * servers. A test then hands the manager's server list to the reporter, which writes into a
 * temporary directory. JSON, CSV, HTML and XLSX files come back through a Python checker as rows
 * of cells, the PDF through pdftotext, and the text report is searched directly. One test needs no
 * network and checks the row styles by status number.
 */
#include "libqel/network/ZOT_NetEnumReporter.h"

#include "common/FakeNetEnumBackend.h"
#include "common/RunTool.h"
#include "common/TempDir.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/network/ZOT_NetEnumManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace netenum_reporter_test {

using test_netenum::FakeNetEnumBackend;
using test_tool::RunTool;

// Runs the checker script and splits its output into lines and tab-separated cells. An unreadable
// file is only a non-fatal failure here and may give few rows or none, so callers assert the row
// count before they index.
std::vector<std::vector<std::string>> CheckerRows(const std::string& kind, const std::string& path) {
    int status = -1;
    const std::string out =
        RunTool({"/usr/bin/python3", std::string(TROV_SOURCE_DIR) + "/tests/qel/network/netenum_check.py",
                 kind, path},
                &status, true);
    EXPECT_EQ(status, 0) << "netenum_check.py " << kind << " could not read " << path;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        size_t start = 0;
        // The step to tab + 1 runs after the cell is stored: for "a<TAB>b" the loop stores "a",
        // moves start to 2 and ends, leaving "b" to the line below.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        // What follows the last tab is a cell too, even when empty, so each row has at least one
        // cell.
        cells.push_back(line.substr(start));
        rows.push_back(cells);
    }
    return rows;
}

// A file that cannot be opened gives an empty string, which then fails the caller's searches.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The three fake servers, enumerated; alpha's comment carries characters every format must escape.
class NetEnumReporterFixture : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on three
    // finished servers.
    void SetUp() override {
        // The host array ends with a null pointer.
        for (const char* const* host = FakeNetEnumBackend::Hosts(); *host; ++host)
            ASSERT_EQ(m_manager.AddHost(*host), 1);
        ASSERT_EQ(m_manager.EnumNetwork(), 1);
        ASSERT_EQ(m_manager.StartProcess(0, 2, "t"), 1);
        ASSERT_EQ(m_manager.WaitReady(10000), 1u) << "the enumeration did not end within 10 s";
        m_manager.StopAll();
        // The tests address rows by number, so the order must be fixed: alpha is row 1, beta row
        // 2, gamma row 3.
        ASSERT_EQ(m_manager.SortServers(0), 1);
        ZOT_NetEnumServer* alpha = nullptr;
        ASSERT_EQ(m_manager.GetServer("alpha", &alpha), 1);
        alpha->SetComment("R&D <main>, \"quoted\"");
        // This one mark is what the reports later show as "selected=1" for alpha and "Yes" for its
        // first share.
        alpha->GetShareList()->GetHead()->GetData()->SetSelected(1);
        ZOT_NetEnumServer* beta = nullptr;
        ASSERT_EQ(m_manager.GetServer("beta", &beta), 1);
        beta->SetComment("=HYPERLINK(\"http://x\")");
    }

    std::string Path(const char* name) const { return m_dir.Path() + "/" + name; }

    // Declared before the manager, which keeps company with its address: members are built in this
    // order and destroyed in reverse, so the backend outlives the manager.
    FakeNetEnumBackend m_backend;
    ZOT_NetEnumManager m_manager{&m_backend};
    TempDir m_dir;
    ZOT_NetEnumReporter m_reporter;
};

TEST(ZOT_NetEnumReporter, HostStatusStyles) {
    // Only 4 and 5 are bold. The last two rows lie past the named states and must fall back to
    // plain white.
    const struct {
        uint32_t status, colour;
        int bold;
    } cases[] = {{0, 0xE0F0FF, 0}, {1, 0xF0FFF0, 0}, {2, 0xFFFFFF, 0}, {3, 0xFFFFFF, 0},
                 {4, 0xFFFFD0, 1}, {5, 0xFFE0E0, 1}, {6, 0xFFFFFF, 0}, {0xFFFFFFFF, 0xFFFFFF, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZOT_NetEnumReporter::GetStatusColorExcel(c.status), c.colour) << c.status;
        EXPECT_EQ(ZOT_NetEnumReporter::IsStatusFondBold(c.status), c.bold) << c.status;
    }
}

TEST_F(NetEnumReporterFixture, ServerListInJsonAndCsvReadsBackWithItsFigures) {
    ASSERT_EQ(m_reporter.SaveServerList(m_manager.GetServerList(), QEL_FORMAT_JSON, Path("s.json").c_str()),
              1);
    const auto json = CheckerRows("json", Path("s.json"));
    // One title row and three servers.
    ASSERT_EQ(json.size(), 4u);
    EXPECT_EQ(json[0][1], "Network Servers Report");
    EXPECT_EQ(json[1][0], "server=\"alpha\"");
    EXPECT_EQ(json[1][2], "comment=\"R&D <main>, \\\"quoted\\\"\"");
    EXPECT_EQ(json[1][3], "status=\"Ready\"");
    EXPECT_EQ(json[1][4], "shares=2");
    EXPECT_EQ(json[1][5], "selected=1");
    // Total and free space must agree with the percentage: 3250 GiB free (checked in the CSV
    // below) of 5000 GiB is 65.0.
    EXPECT_EQ(json[1][6], "total=" + std::to_string(5000 * test_netenum::kGiB));
    EXPECT_EQ(json[1][9], "free-percent=65.0");
    EXPECT_EQ(json[2][3], "status=\"Space Unknown\"");
    EXPECT_EQ(json[3][0], "server=\"gamma\"");
    EXPECT_EQ(json[3][3], "status=\"Failed\"");

    ASSERT_EQ(m_reporter.SaveServerList(m_manager.GetServerList(), QEL_FORMAT_CSV, Path("s.csv").c_str()), 1);
    const auto csv = CheckerRows("csv", Path("s.csv"));
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[0][0], "Server");
    EXPECT_EQ(csv[0][9], "Free (%)");
    EXPECT_EQ(csv[1][2], "R&D <main>, \"quoted\"");
    EXPECT_EQ(csv[1][8], std::to_string(3250 * test_netenum::kGiB));
    EXPECT_EQ(csv[2][9], "95.0");
    // A comment from the network never reaches a spreadsheet as a formula.
    EXPECT_EQ(csv[2][2], "'=HYPERLINK(\"http://x\")");
}

TEST_F(NetEnumReporterFixture, ShareListInEveryFormat) {
    const struct {
        uint32_t format;
        const char* file;
    } cases[] = {{QEL_FORMAT_HTML, "sh.html"}, {QEL_FORMAT_TEXT, "sh.txt"},   {QEL_FORMAT_CSV, "sh.csv"},
                 {QEL_FORMAT_PDF, "sh.pdf"},   {QEL_FORMAT_EXCEL, "sh.xlsx"}, {QEL_FORMAT_JSON, "sh.json"}};
    for (const auto& c : cases) {
        ASSERT_EQ(m_reporter.SaveShareList(m_manager.GetServerList(), c.format, Path(c.file).c_str()), 1)
            << c.file;
        struct stat facts {};
        ASSERT_EQ(stat(Path(c.file).c_str(), &facts), 0) << c.file;
        // The mask drops the file type bits; what remains must be read and write for the owner
        // alone, whatever the format.
        EXPECT_EQ(facts.st_mode & 0777, 0600u) << c.file;
    }
    // Four shares (gamma has none), in server order, alpha's first share selected.
    const auto json = CheckerRows("json", Path("sh.json"));
    ASSERT_EQ(json.size(), 5u);
    EXPECT_EQ(json[1][0], "share=\"//alpha/docs\"");
    EXPECT_EQ(json[1][4], "selected=\"Yes\"");
    EXPECT_EQ(json[1][8], "free-percent=25.0");
    EXPECT_EQ(json[3][0], "share=\"//beta/home\"");
    EXPECT_EQ(json[3][3], "status=\"Space Unknown\"");

    const auto csv = CheckerRows("csv", Path("sh.csv"));
    ASSERT_EQ(csv.size(), 5u);
    EXPECT_EQ(csv[4][0], "//beta/pub");

    // HTML: escaped text comes back as written; rows carry their host state's colour and weight.
    const auto html = CheckerRows("html", Path("sh.html"));
    // A header and four shares. Cell 0 holds the row's style, so the columns sit one further right
    // than in JSON: the free percentage is cell 9 here and cell 8 there.
    ASSERT_EQ(html.size(), 5u);
    EXPECT_EQ(html[1][1], "//alpha/docs");
    EXPECT_EQ(html[1][0], "background-color:#F0FFF0");
    EXPECT_EQ(html[3][0], "background-color:#FFE0E0;font-weight:bold"); // beta/home: space unknown
    EXPECT_EQ(html[1][9], "25 %");

    const auto xlsx = CheckerRows("xlsx", Path("sh.xlsx"));
    ASSERT_GE(xlsx.size(), 9u);
    EXPECT_EQ(xlsx[0], std::vector<std::string>({"sheet", "Shares"}));
    // Row 4 of the sheet is the header; data from row 5 (checker lines 5..8).
    EXPECT_EQ(xlsx[5][2], "//alpha/docs");
    EXPECT_EQ(xlsx[5][0], "F0FFF0");
    EXPECT_EQ(xlsx[5][1], "plain");
    EXPECT_EQ(xlsx[7][0], "FFE0E0");
    EXPECT_EQ(xlsx[7][1], "bold");
    EXPECT_EQ(xlsx[5][7], std::to_string(1000 * test_netenum::kGiB));

    const std::string text = FileText(Path("sh.txt"));
    EXPECT_NE(text.find("Network Shares Report"), std::string::npos);
    EXPECT_NE(text.find("//beta/pub"), std::string::npos);
    EXPECT_NE(text.find("95 %"), std::string::npos);

    int status = -1;
    // The final "-" makes pdftotext write to standard output, where RunTool picks the text up.
    const std::string pdf = RunTool({"/usr/bin/pdftotext", "-layout", Path("sh.pdf"), "-"}, &status);
    ASSERT_EQ(status, 0) << "pdftotext could not read the PDF";
    EXPECT_NE(pdf.find("//alpha/media"), std::string::npos);
    EXPECT_NE(pdf.find("//beta/home"), std::string::npos);
}

TEST_F(NetEnumReporterFixture, FailuresLeaveNoFile) {
    uint32_t error = 0;
    // The directory "none" does not exist, so opening the file fails and the system's error number
    // comes back through the last argument.
    EXPECT_EQ(m_reporter.SaveServerList(m_manager.GetServerList(), QEL_FORMAT_JSON,
                                        (Path("none") + "/x.json").c_str(), &error),
              0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    // A format number the reporter does not write, and below it a null list, are refused; the stat
    // calls then prove that neither left a file behind.
    EXPECT_EQ(m_reporter.SaveServerList(m_manager.GetServerList(), 3, Path("x.qvr").c_str(), &error), 0);
    EXPECT_EQ(m_reporter.SaveServerList(nullptr, QEL_FORMAT_CSV, Path("x.csv").c_str(), &error), 0);
    struct stat facts {};
    EXPECT_NE(stat(Path("x.qvr").c_str(), &facts), 0);
    EXPECT_NE(stat(Path("x.csv").c_str(), &facts), 0);
}

} // namespace netenum_reporter_test
