// Behaviour the line-based summary writers share beyond the golden fixture: section selection,
// captions, JSON validity on every path and XML element names.
#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"
#include "libtrov/summary/ZOT_SearchReportSummaryExcel.h"
#include "libtrov/summary/ZOT_SearchReportSummaryHtml.h"
#include "libtrov/summary/ZOT_SearchReportSummaryJson.h"
#include "libtrov/summary/ZOT_SearchReportSummaryPdf.h"
#include "libtrov/summary/ZOT_SearchReportSummaryText.h"
#include "libtrov/summary/ZOT_SearchReportSummaryXml.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

using namespace summarytest;

namespace {

// A report of n files of distinct sizes in /d, all ".bin"; owners recorded when asked.
std::unique_ptr<ZOT_SearchReport> FilesReport(Product& product, uint32_t n, bool owners) {
    auto report = std::make_unique<ZOT_SearchReport>(&product.config, &product.user, nullptr);
    for (uint32_t i = 0; i < n; ++i)
        AddFile(report.get(),
                {"/d", "f" + std::to_string(i) + ".bin", 1000u + i, 3, owners ? "ann" : nullptr});
    report->SetShowUsers(owners ? 1 : 0);
    Finish(report.get(), "Cmd", "Title", "host", 10, 10);
    return report;
}

std::string CsvOf(Product& product, ZOT_SearchReport* report, uint32_t mask, const std::string& path) {
    ZOT_SearchReportSummaryCsv writer(&product.config, &product.user, nullptr, nullptr);
    EXPECT_EQ(writer.Init(path.c_str(), "T", mask, 30), 1);
    EXPECT_EQ(writer.AddReport(report), 1);
    EXPECT_EQ(writer.Close(), 1);
    return test_files::ReadAll(path);
}

TEST(ZOT_SearchReportSummary, SectionMaskAndCaptions) {
    struct Case {
        const char* what;
        uint32_t files;
        bool owners;
        uint32_t mask;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"mask 0: summary and results only",
         3,
         true,
         0,
         {"Cmd - Title\r\n", "File Search Results\r\n"},
         {"Search Results Per", "Disk Space Usage Per"}},
        {"user section needs owners", 3, false, 0x800, {}, {"Search Results Per User"}},
        {"user section with owners",
         3,
         true,
         0x800,
         {"Search Results Per User\r\n\r\n", "ann, 3, 100.00\r\n"},
         {}},
        {"only history bits write nothing after the results",
         3,
         true,
         0x2000 | 0x1000 | 0x8000 | 0x20000,
         {"f0.bin\r\n\r\n"},
         {"Search Results Per", "Disk Space Usage Per", "During Last"}},
        {"exactly 20 results", 20, false, 0, {"\r\nFile Search Results\r\n"}, {"Top 20"}},
        {"21 results", 21, false, 0, {"\r\nTop 20 File Search Results\r\n"}, {"f0.bin"}},
        {"no results keep caption and header",
         0,
         false,
         0x3,
         {"File Search Results\r\n\r\nType, Size, Last Modified, Name\r\n\r\n\r\n"},
         {"Per Extension"}},
    };
    FixedWorld world;
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product product;
        auto report = FilesReport(product, c.files, c.owners);
        std::string text = CsvOf(product, report.get(), c.mask, dir.Path() + "/s.csv");
        for (const char* p : c.present)
            EXPECT_NE(text.find(p), std::string::npos) << p << "\n" << text;
        for (const char* a : c.absent)
            EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
    }
}

// Python's csv module with strict UTF-8 on a CSV summary: the name field of each result row, as it reads
// it (the blank after the separator dropped), joined by '|'. The reader's exit status.
int ResultNamesRead(const std::string& csv, std::string* out) {
    return RunCommand("/usr/bin/python3 -c \"import csv, sys; rows = list(csv.reader(open(sys.argv[1], "
                      "encoding='utf-8', errors='strict', newline=''))); "
                      "sys.stdout.write('|'.join(r[-1].lstrip(' ') for r in rows "
                      "if len(r) == 4 and r[0] == 'F'))\" " +
                          csv,
                      out);
}

// Names a strict CSV reader would split or refuse: each comes back whole from the CSV summary, and
// both the CSV and the text summary stay valid UTF-8 while showing which name it was.
TEST(ZOT_SearchReportSummary, AwkwardNamesInCsvAndTextSummaries) {
    FixedWorld world;
    TempDir dir;
    Product product;
    ZOT_SearchReport report(&product.config, &product.user, nullptr);
    const std::vector<std::string> names = {"a,b.txt", "say \"hi\".txt", "bad\xff.txt", "plain.txt",
                                            "lit\\xff.txt"};
    for (size_t i = 0; i < names.size(); ++i)
        AddFile(&report, {"/d", names[i], 1000u + i, 3, nullptr});
    Finish(&report, "Cmd, \"q\"", "Title", "host", 5, 5000);
    const std::string csv = dir.Path() + "/s.csv";
    ASSERT_FALSE(CsvOf(product, &report, 0, csv).empty());
    std::string out;
    ASSERT_EQ(ResultNamesRead(csv, &out), 0) << out;
    // Largest first, as the top results are listed.
    // A name holding the text of an escape is told from the name it stands for.
    EXPECT_EQ(out, "/d/lit\\\\xff.txt|/d/plain.txt|/d/bad\\xff.txt|/d/say \"hi\".txt|/d/a,b.txt");
    // The caption row that names the command is one field too.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import csv, sys; rows = list(csv.reader(open(sys.argv[1], "
                         "encoding='utf-8', newline=''))); "
                         "print([r for r in rows if any('Title' in f for f in r)])\" " +
                             csv,
                         &out),
              0)
        << out;
    EXPECT_EQ(out, "[['Cmd, \"q\" - Title']]\n");
    // A field that needs no quotes is written as before.
    EXPECT_NE(test_files::ReadAll(csv).find(", /d/plain.txt\r\n"), std::string::npos);

    const std::string text = dir.Path() + "/s.txt";
    {
        ZOT_SearchReportSummaryText writer(&product.config, &product.user, nullptr, nullptr);
        ASSERT_EQ(writer.Init(text.c_str(), "T", 0, 30), 1);
        ASSERT_EQ(writer.AddReport(&report), 1);
        ASSERT_EQ(writer.Close(), 1);
    }
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys; open(sys.argv[1], encoding='utf-8', "
                         "errors='strict').read()\" " +
                             text,
                         &out),
              0)
        << out;
    EXPECT_NE(test_files::ReadAll(text).find("/d/bad\\xff.txt\r\n"), std::string::npos);
}

// A tab or a line break in a name is plain CSV inside quotes: a CSV reader gets the name back as it is,
// not the text of an escape. A name that needs the escape anyway (bytes that are not UTF-8) is escaped
// whole, as before.
TEST(ZOT_SearchReportSummary, ATabOrALineBreakInANameComesBackAsItIsFromTheCsvSummary) {
    const struct Case {
        const char* what;
        std::string name;
        std::string read;   // the name field as a strict CSV reader returns it
        std::string quoted; // in the file: a tab is quoted, so that an import splitting at tabs keeps it
    } cases[] = {
        {"a tab", "tab\there.txt", "/d/tab\there.txt", ",\"/d/tab\there.txt\"\r\n"},
        {"a tab first", "\tlead.txt", "/d/\tlead.txt", ",\"/d/\tlead.txt\"\r\n"},
        {"a line break and a comma", "two\nlines,too.txt", "/d/two\nlines,too.txt",
         ",\"/d/two\nlines,too.txt\"\r\n"},
        {"a tab beside a byte that is not UTF-8", "bad\xff\tx.txt", "/d/bad\\xff\\tx.txt",
         ", /d/bad\\xff\\tx.txt\r\n"},
    };
    FixedWorld world;
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product product;
        ZOT_SearchReport report(&product.config, &product.user, nullptr);
        AddFile(&report, {"/d", c.name, 1000u, 3, nullptr});
        Finish(&report, "Cmd", "Title", "host", 1, 1000);
        const std::string csv = dir.Path() + "/s.csv";
        ASSERT_FALSE(CsvOf(product, &report, 0, csv).empty());
        std::string out;
        ASSERT_EQ(ResultNamesRead(csv, &out), 0) << out;
        EXPECT_EQ(out, c.read) << test_files::ReadAll(csv);
        EXPECT_NE(test_files::ReadAll(csv).find(c.quoted), std::string::npos) << test_files::ReadAll(csv);
    }
}

// Texts a spreadsheet would run as formulas — extensions, a command name, a title — come out of the CSV
// summary with the single quote the report exporter puts in front, and a comma in a category name is
// quoted, not changed: every field a strict reader takes is the text, guarded, whole.
TEST(ZOT_SearchReportSummary, CsvFieldsNeverStartAFormula) {
    FixedWorld world;
    TempDir dir;
    Product product;
    ZOT_SearchReport report(&product.config, &product.user, nullptr);
    const std::vector<std::string> names = {"a.=cmd|calc!A0", "b.+1+1", "c.@SUM(1,2)", "d.-2+3"};
    for (size_t i = 0; i < names.size(); ++i)
        AddFile(&report, {"/d", names[i], 1000u + i, 3, nullptr});
    Finish(&report, "=1+1", "=1+1", "+host", 4, 4000);
    ZOT_List<ZOT_SearchReportInfo*> index;
    index.AddItemToTail(&report);
    const std::string csv = dir.Path() + "/s.csv";
    {
        ZOT_SearchReportSummaryCsv writer(&product.config, &product.user, nullptr, nullptr);
        ASSERT_EQ(writer.Init(csv.c_str(), "-Title", 0x2, 30), 1);
        ASSERT_EQ(writer.AddReportIndex(&index), 1);
        ASSERT_EQ(writer.AddReport(&report), 1);
        ASSERT_EQ(writer.Close(), 1);
    }
    // Every field as a strict reader takes it (blanks after the separator dropped), one per line.
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import csv, sys; rows = list(csv.reader(open(sys.argv[1], "
                         "encoding='utf-8', newline=''))); "
                         "print('\\n'.join(f.strip() for r in rows for f in r))\" " +
                             csv,
                         &out),
              0)
        << out;
    std::vector<std::string> fields;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        fields.push_back(out.substr(at, end - at));
    }
    for (const std::string& field : fields)
        EXPECT_TRUE(field.empty() || strchr("=+-@", field[0]) == nullptr) << field << "\n"
                                                                          << test_files::ReadAll(csv);
    for (const char* expected :
         {"'=1+1 - =1+1", "'=1+1", "'+host", "'=CMD|CALC!A0", "'+1+1", "'@SUM(1,2)", "'-2+3"})
        EXPECT_NE(std::find(fields.begin(), fields.end(), expected), fields.end())
            << expected << "\n"
            << test_files::ReadAll(csv);
}

std::string JsonCheck(const std::string& path) {
    std::string out;
    int status = RunCommand("/usr/bin/python3 -c \"import sys, json; d = json.load(open(sys.argv[1])); "
                            "print(len(d['reports']), [sorted(r) for r in d['reports']])\" " +
                                path,
                            &out);
    return status == 0 ? out : "invalid: " + out;
}

TEST(ZOT_SearchReportSummaryJson, DocumentIsValidHoweverTheDriverEnds) {
    FixedWorld world;
    TempDir dir;
    Product product;
    auto withResults = FilesReport(product, 2, false);
    auto empty = FilesReport(product, 0, false);
    ZOT_List<ZOT_SearchReportInfo*> list;
    list.AddItemToTail(withResults.get());
    list.AddItemToTail(empty.get());
    struct Case {
        const char* what;
        std::vector<int> lastFlags; // one AddReport per entry, report i % 2
        const char* expected;
    };
    const Case cases[] = {
        {"two reports, the second flagged last",
         {0, 1},
         "2 [['charts', 'report', 'results'], ['charts', 'report']]\n"},
        {"stopped after a report not flagged last", {0}, "1 [['charts', 'report', 'results']]\n"},
        {"stopped before any report", {}, "0 []\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.Path() + "/s.json";
        ZOT_SearchReportSummaryJson writer(&product.config, &product.user, nullptr, nullptr);
        ASSERT_EQ(writer.Init(path.c_str(), "T", 0x3, 30, &list), 1);
        for (size_t i = 0; i < c.lastFlags.size(); ++i)
            ASSERT_EQ(writer.AddReport(i % 2 ? empty.get() : withResults.get(), c.lastFlags[i]), 1);
        ASSERT_EQ(writer.Close(), 1);
        EXPECT_EQ(JsonCheck(path), c.expected);
    }
    // A report without results and without charts: the charts array follows the report object directly.
    std::string path = dir.Path() + "/e.json";
    ZOT_SearchReportSummaryJson writer(&product.config, &product.user, nullptr, nullptr);
    ASSERT_EQ(writer.Init(path.c_str(), "T", 0x3, 30, &list), 1);
    ASSERT_EQ(writer.AddReport(empty.get(), 1), 1);
    ASSERT_EQ(writer.Close(), 1);
    EXPECT_NE(test_files::ReadAll(path).find("\t\t},\r\n\t\t\"charts\": [\r\n\t\t]\r\n\t}\r\n\t]\r\n}\r\n"),
              std::string::npos)
        << test_files::ReadAll(path);
}

TEST(ZOT_SearchReportSummaryXml, ElementNamesAreValid) {
    const std::pair<const char*, const char*> cases[] = {
        {"Report Date", "report-date"},
        {"Total Space", "total-space"},
        {"Size (Bytes)", "size--bytes-"},
        {"1st Pass", "_1st-pass"},
        {"", "_"},
        {"a<b&c", "a-b-c"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         "gr----e"},
    };
    for (const auto& [field, element] : cases)
        EXPECT_EQ(ZOT_SearchReportSummaryXml::ElementName(field), element);
}

// While alive, files of this process cannot grow past limit bytes: a write beyond fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        m_signal = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit small = m_old;
        small.rlim_cur = limit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_signal)(int) = nullptr;
};

TEST(ZOT_SearchReportSummary, CloseReportsALostFinalWriteAndKeepsTheOldFile) {
    FixedWorld world;
    Product product;
    TempDir dir;
    auto report = FilesReport(product, 3, false);
    const std::string path = dir.File("summary.out");
    std::ofstream(path) << "the summary of last week\n";
    {
        // The lines are buffered and reach the file only at Close, which then fails.
        FileSizeLimit limit(16);
        ZOT_SearchReportSummaryCsv csv(&product.config, &product.user, nullptr, nullptr);
        ASSERT_EQ(csv.Init(path.c_str(), "T", 0, 30), 1);
        EXPECT_EQ(csv.AddReport(report.get()), 1);
        EXPECT_EQ(csv.Close(), 0);
        ZOT_SearchReportSummaryHtml html(&product.config, &product.user, nullptr, nullptr);
        ASSERT_EQ(html.Init(path.c_str(), "T", 0, 30), 1);
        EXPECT_EQ(html.Close(), 0);
    }
    EXPECT_EQ(test_files::ReadAll(path), "the summary of last week\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "a file left behind";
}

// The text summary pads its columns by the characters a name shows, not by its bytes.
TEST(ZOT_SearchReportSummaryText, ColumnsLineUpWithNonAsciiNames) {
    FixedWorld world;
    Product product;
    TempDir dir;
    auto wide = std::make_unique<ZOT_SearchReport>(&product.config, &product.user, nullptr);
    AddFile(wide.get(), {"/d", "a.txt", 1000, 3, "j\xc3\xbcrgen \xe6\x9d\x8e"});
    AddFile(wide.get(), {"/d", "b.txt", 2000, 3, "alice"});
    wide->SetShowUsers(1);
    Finish(wide.get(), "Gr\xc3\xb6\xc3\x9f""e \xc3\xbc""ber alles", "T", "h\xc3\xb4te", 10, 10);
    auto plain = FilesReport(product, 1, false);
    ZOT_List<ZOT_SearchReportInfo*> list;
    list.AddItemToTail(wide.get());
    list.AddItemToTail(plain.get());
    const std::string path = dir.Path() + "/summary.txt";
    ZOT_SearchReportSummaryText writer(&product.config, &product.user, nullptr, nullptr);
    ASSERT_EQ(writer.Init(path.c_str(), "T", 0x800, 30), 1);
    ASSERT_EQ(writer.AddReportIndex(&list), 1);
    ASSERT_EQ(writer.AddReport(wide.get()), 1);
    ASSERT_EQ(writer.Close(), 1);
    const std::string text = test_files::ReadAll(path);
    // The characters (UTF-8 lead bytes) before the token on the line that starts with lineStart.
    auto column = [&](const std::string& lineStart, const std::string& token) -> long {
        const size_t line = text.find("\n" + lineStart);
        const size_t at = line == std::string::npos ? line : text.find(token, line + 1);
        if (at == std::string::npos) return -1;
        long chars = 0;
        for (size_t i = line + 1; i < at; ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        return chars;
    };
    EXPECT_EQ(column("Date ", "Host Name"), 41) << text;
    EXPECT_EQ(column("2026-03-09 22:15:07 Gr", "h\xc3\xb4te"), 41) << text;
    EXPECT_EQ(column("2026-03-09 22:15:07 Cmd", "host"), 41) << text;
    EXPECT_EQ(column("2026-03-09 22:15:07 Gr", "2 "), 58) << text;
    EXPECT_EQ(column("Category", "File Count"), 41) << text;
    EXPECT_EQ(column("j\xc3\xbc", "1 "), 41) << text;
    EXPECT_EQ(column("alice", "1 "), 41) << text;
}

TEST(ZOT_SearchReportSummary, ALinkIsWrittenThroughAndAFolderLeftAlone) {
    FixedWorld world;
    Product product;
    TempDir dir;
    auto report = FilesReport(product, 3, false);
    ZOT_List<ZOT_SearchReportInfo*> list;
    list.AddItemToTail(report.get());
    auto* config = &product.config;
    auto* user = &product.user;
    ZOT_SearchReport* r = report.get();
    using Writer = std::function<int(const char*)>;
    const std::pair<const char*, Writer> writers[] = {
        {"csv",
         [&](const char* p) {
             ZOT_SearchReportSummaryCsv w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReport(r) && w.Close();
         }},
        {"text",
         [&](const char* p) {
             ZOT_SearchReportSummaryText w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReport(r) && w.Close();
         }},
        {"html",
         [&](const char* p) {
             ZOT_SearchReportSummaryHtml w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReport(r) && w.Close();
         }},
        {"xml",
         [&](const char* p) {
             ZOT_SearchReportSummaryXml w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReport(r) && w.Close();
         }},
        {"json",
         [&](const char* p) {
             ZOT_SearchReportSummaryJson w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30, &list) && w.AddReport(r, 1) && w.Close();
         }},
        {"excel",
         [&](const char* p) {
             ZOT_SearchReportSummaryExcel w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReport(r) && w.Close();
         }},
        {"pdf",
         [&](const char* p) {
             ZOT_SearchReportSummaryPdf w(config, user, nullptr, nullptr);
             return w.Init("T", 0, 30) && w.AddReport(r) && w.SaveReport(p);
         }},
    };
    const std::string victim = dir.File("victim.txt");
    const std::string link = dir.File("summary.out");
    const std::string folder = dir.File("summary.dir");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        std::ofstream(victim) << "not a summary\n";
        // The file the link leads to gets the summary; the link stays as it was.
        EXPECT_EQ(write(link.c_str()), 1);
        struct stat info {};
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced";
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), victim);
        const std::string written = test_files::ReadAll(victim);
        EXPECT_NE(written, "not a summary\n");
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3)
            << "a file left behind";
        // A folder is no file to write: it stays as it was.
        EXPECT_EQ(write(folder.c_str()), 0);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
}

// A report's command name, title, host and result names may hold any byte. Every summary writes them
// in the one spelling of names: the text summary's heading never carries a terminal's control sequence
// nor breaks its line, and the formats that hold UTF-8 only never read U+FFFD or tell look-alikes apart
// no more (M\xe9il beside M\xe8il).
TEST(ZOT_SearchReportSummary, ReportFactsAndNamesComeInTheOneSpellingOfNames) {
    FixedWorld world;
    TempDir dir;
    Product product;
    ZOT_SearchReport report(&product.config, &product.user, nullptr);
    AddFile(&report, {"/d", "caf\xE9.txt", 1000, 3, nullptr});
    Finish(&report, "M\xE9il", "T\xE9\x1b]0;owned\x07\x1b[2J\nnext", "h\xE8st", 5, 5000);
    ZOT_List<ZOT_SearchReportInfo*> list;
    list.AddItemToTail(&report);
    auto* config = &product.config;
    auto* user = &product.user;
    const std::string title = "T\\xe9\\x1b]0;owned\\x07\\x1b[2J\\nnext";
    struct Case {
        const char* file;
        std::function<int(const char*)> write;
    };
    const Case cases[] = {
        {"s.txt",
         [&](const char* p) {
             ZOT_SearchReportSummaryText w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReportIndex(&list) && w.AddReport(&report) && w.Close();
         }},
        {"s.html",
         [&](const char* p) {
             ZOT_SearchReportSummaryHtml w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReportIndex(&list) && w.AddReport(&report) && w.Close();
         }},
        {"s.xml",
         [&](const char* p) {
             ZOT_SearchReportSummaryXml w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReportIndex(&list) && w.AddReport(&report) && w.Close();
         }},
        {"s.json",
         [&](const char* p) {
             ZOT_SearchReportSummaryJson w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30, &list) && w.AddReport(&report, 1) && w.Close();
         }},
        {"s.xlsx",
         [&](const char* p) {
             ZOT_SearchReportSummaryExcel w(config, user, nullptr, nullptr);
             return w.Init(p, "T", 0, 30) && w.AddReportIndex(&list) && w.AddReport(&report) && w.Close();
         }},
        {"s.pdf",
         [&](const char* p) {
             ZOT_SearchReportSummaryPdf w(config, user, nullptr, nullptr);
             return w.Init("T", 0, 30) && w.AddReportIndex(&list) && w.AddReport(&report) && w.SaveReport(p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.File(c.file);
        ASSERT_EQ(c.write(path.c_str()), 1);
        std::string text;
        const std::string kind = path.substr(path.rfind('.') + 1);
        if (kind == "txt") {
            text = test_files::ReadAll(path);
        } else if (kind == "pdf") {
            ASSERT_EQ(RunCommand("pdftotext -enc UTF-8 " + path + " -", &text), 0) << text;
        } else {
            // Every text a reader finds in the file, one a line (the hex of its UTF-8).
            std::string hex;
            ASSERT_EQ(RunCommand("/usr/bin/python3 " + std::string(TROV_SOURCE_DIR) +
                                     "/tests/qel/export/export_check.py texts " + path,
                                 &hex),
                      0)
                << hex;
            for (size_t at = 0, end; (end = hex.find('\n', at)) != std::string::npos; at = end + 1) {
                for (size_t i = at; i + 1 < end; i += 2)
                    text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                text.push_back('\n');
            }
        }
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << text;
        EXPECT_NE(text.find("caf\\xe9.txt"), std::string::npos) << text;
        // The JSON summary lists no reports' commands and hosts.
        for (const char* shown : {"M\\xe9il", "h\\xe8st"})
            if (kind != "json") EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
        // The PDF cuts a long heading in its table title; the others hold it whole.
        EXPECT_NE(text.find(kind == "pdf" ? title.substr(0, 12) : title), std::string::npos) << text;
    }
}

} // namespace
