// Saving a finished search to the database: the results table on SQLite and PostgreSQL, the report
// database with its duplicate check, and the connection check. The tool's report is filled directly
// (owners and names that no real file system hands out), then the save words run in-process.
#include "trovix/TrovixRun.h"

using trovix_test::RunResult;
using trovix_test::TrovixHome;

#include "common/LinkSwapper.h"
#include "common/SqlBackend.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovix/ZOT_SearchTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

struct Row {
    std::string owner, rname, rdata, name;
    int64_t size;
    int32_t type;
    std::string mdt;
};

struct Entry {
    const char* dir;
    const char* name;
    const char* owner; // null: none
    uint64_t size;
};

// Owners and names with the characters that break SQL built from text.
const Entry kEntries[] = {
    {"/srv/o'brien", "it's; DROP TABLE x.txt", "o'brien", 10},
    {"/srv/back\\slash", "a\\b;c.txt", "dom\\user", 20},
    {"/srv/plain", "plain.txt", nullptr, 30},
};

class SaveTool {
public:
    explicit SaveTool(const std::string& dataSource, const std::vector<Entry>& entries) {
        m_tool.GetProductConfig()->InitDefaults(QEL_PRODUCT_TOOL);
        ZOT_SearchConfigUser* user = m_tool.GetUserConfig();
        user->SetEnableOdbc(1);
        user->SetOdbcDataSource(dataSource.c_str());
        ZOT_SearchReport* report = m_tool.GetSearchEngine()->GetSearchReport();
        report->SetDate("2026-12-14");
        report->SetTime("10:11:12");
        report->SetHostName("host-a");
        report->SetShowUsers(1);
        report->SetSearchFlags(0x2);
        for (const Entry& e : entries) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = e.name;
            record.pathId = report->GetPathHash()->GetPathId(e.dir);
            record.size = e.size;
            // 2026-12-14 10:11:12 UTC as 100-ns units since 1601.
            record.fileDate = {134417166720000000ull, 134417166720000000ull, 134417166720000000ull};
            EXPECT_EQ(1, report->AddResultRecord(record, e.owner, nullptr));
        }
    }
    ZOT_SearchTool* operator->() { return &m_tool; }

    // Runs a member with stdout and stderr captured: stdout returned, stderr kept for Err.
    template <typename F> std::string Capture(F f, int* result) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        *result = f(m_tool);
        m_err = testing::internal::GetCapturedStderr();
        return testing::internal::GetCapturedStdout();
    }
    [[nodiscard]] const std::string& Err() const { return m_err; }

private:
    ZOT_SearchTool m_tool;
    std::string m_err;
};

std::vector<Row> ReadRows(const std::string& dataSource, const std::string& table) {
    std::vector<Row> rows;
    ZOT_SqlInterface db;
    EXPECT_TRUE(db.Connect(dataSource.c_str(), "", "", nullptr, 0));
    auto select = db.Prepare(
        ("SELECT owner, rname, rdata, name, fsize, rtype, mdt FROM " + table + " ORDER BY id").c_str());
    EXPECT_TRUE(select && select->Execute());
    if (!select) return rows;
    while (select->Fetch()) {
        Row row;
        select->GetText(1, &row.owner);
        select->GetText(2, &row.rname);
        select->GetText(3, &row.rdata);
        select->GetText(4, &row.name);
        select->GetInt64(5, &row.size);
        select->GetInt32(6, &row.type);
        select->GetText(7, &row.mdt);
        rows.push_back(row);
    }
    return rows;
}

void CheckResultsTable(const std::string& dataSource, const std::string& table,
                       const std::string& qualified) {
    SaveTool tool(dataSource, std::vector<Entry>(std::begin(kEntries), std::end(kEntries)));
    int result = 0;
    std::string out =
        tool.Capture([&](ZOT_SearchTool& t) { return t.SaveResultsToTable(table.c_str()); }, &result);
    ASSERT_EQ(1, result) << out;
    EXPECT_EQ("\nExporting Results To the SQL Database ...\n\n3 Search Results Exported to the SQL Database",
              out);
    // An existing table gets the rows again, without being created.
    out = tool.Capture([&](ZOT_SearchTool& t) { return t.SaveResultsToTable(table.c_str()); }, &result);
    EXPECT_EQ(1, result) << out;
    std::vector<Row> rows = ReadRows(dataSource, table);
    ASSERT_EQ(6u, rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Entry& e = kEntries[i % 3];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.owner ? e.owner : "NA", rows[i].owner);
        EXPECT_EQ(std::string(e.dir) + "/" + e.name, rows[i].name);
        EXPECT_EQ("NA", rows[i].rname);
        EXPECT_EQ("NA", rows[i].rdata);
        EXPECT_EQ(static_cast<int64_t>(e.size), rows[i].size);
        EXPECT_EQ(0, rows[i].type);
        EXPECT_EQ(0u, rows[i].mdt.find("2026-12-14 ")) << rows[i].mdt;
    }
    // Names that are not plain identifiers are refused before any statement runs.
    for (const char* bad : {"t;drop", "a b", "", "x.y.z.w", "1abc"}) {
        out = tool.Capture([&](ZOT_SearchTool& t) { return t.SaveResultsToTable(bad); }, &result);
        EXPECT_EQ(0, result) << bad;
        EXPECT_NE(std::string::npos,
                  tool.Err().find(std::string("Cannot create SQL database table - ") + bad + "\n"))
            << tool.Err();
    }
    out = tool.Capture([&](ZOT_SearchTool& t) { return t.SaveResultsToTable(qualified.c_str()); }, &result);
    EXPECT_EQ(1, result) << out;
    EXPECT_EQ(3u, ReadRows(dataSource, qualified).size());
}

} // namespace

TEST(ZOT_SearchToolSaveTest, ResultsTableOnSqlite) {
    TempDir dir;
    const std::string source = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.Path() + "/r.db";
    CheckResultsTable(source, "results", "main.results_two");
}

TEST(ZOT_SearchToolSaveTest, ResultsTableOnPostgresql) {
    TROV_REQUIRE_PG(pg);
    const std::string prefix = (sql_test::UniqueName("trovix") + "_");
    const std::string schema = prefix + "s";
    ZOT_SqlInterface db;
    ASSERT_TRUE(db.Connect(pg->c_str(), "", "", nullptr, 0));
    ASSERT_TRUE(db.Execute(("CREATE SCHEMA " + schema).c_str()));
    CheckResultsTable(*pg, prefix + "results", schema + ".results");
    db.Execute(("DROP TABLE " + prefix + "results").c_str());
    db.Execute(("DROP SCHEMA " + schema + " CASCADE").c_str());
}

TEST(ZOT_SearchToolSaveTest, OneRowIsSingular) {
    TempDir dir;
    const std::string source = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.Path() + "/r.db";
    SaveTool tool(source, {kEntries[2]});
    int result = 0;
    std::string out = tool.Capture([](ZOT_SearchTool& t) { return t.SaveResultsToTable("one"); }, &result);
    EXPECT_EQ(1, result);
    EXPECT_EQ("\nExporting Results To the SQL Database ...\n\n1 Search Result Exported to the SQL Database",
              out);
}

TEST(ZOT_SearchToolSaveTest, ReportDatabaseRefusesTheSameReportTwice) {
    TempDir dir;
    const std::string source = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.Path() + "/r.db";
    SaveTool tool(source, std::vector<Entry>(std::begin(kEntries), std::end(kEntries)));
    int result = 0;
    std::string out = tool.Capture([](ZOT_SearchTool& t) { return t.SaveReportToDatabase(); }, &result);
    EXPECT_EQ(1, result) << out;
    EXPECT_NE(std::string::npos, out.find("\nExport Successfully Completed.\n"));
    out = tool.Capture([](ZOT_SearchTool& t) { return t.SaveReportToDatabase(); }, &result);
    EXPECT_EQ(0, result);
    EXPECT_NE(std::string::npos, tool.Err().find("This report is already in the database.\n")) << tool.Err();
    // Another run stored within the same second on the same host is another report.
    ZOT_SearchReport* report = tool->GetSearchEngine()->GetSearchReport();
    report->SetStartTime(report->GetStartTime() + 1900000);
    report->SetStopTime(report->GetStopTime() + 1900000);
    out = tool.Capture([](ZOT_SearchTool& t) { return t.SaveReportToDatabase(); }, &result);
    EXPECT_EQ(1, result) << out << tool.Err();
    EXPECT_NE(std::string::npos, out.find("\nExport Successfully Completed.\n"));
}

TEST(ZOT_SearchToolSaveTest, DatabaseWordsNeedTheExportEnabled) {
    SaveTool tool("", {kEntries[0]});
    tool->GetUserConfig()->SetEnableOdbc(0);
    std::string lines = "In order to enable database export, open the 'Options' dialog\nand specify a "
                        "valid ODBC data source, user "
                        "name and password.\n";
    int result = 1;
    EXPECT_EQ("", tool.Capture([](ZOT_SearchTool& t) { return t.SaveReportToDatabase(); }, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(lines, tool.Err());
    // A data source that is set is not blamed: the switch is what is off.
    tool->GetUserConfig()->SetOdbcDataSource("reports");
    lines = "Database export is not enabled (the ODBC data source reports is set).\n"
            "In order to enable it, open the 'Options' dialog.\n";
    EXPECT_EQ("", tool.Capture([](ZOT_SearchTool& t) { return t.SaveResultsToTable("t"); }, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(lines, tool.Err());
    EXPECT_EQ("", tool.Capture([](ZOT_SearchTool& t) { return t.SaveReportToDatabase(); }, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(lines, tool.Err());
    EXPECT_EQ("", tool.Capture([](ZOT_SearchTool& t) { return t.DoCheckSqlDatabase(); }, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(lines, tool.Err());
}

// Export switched on without a data source: every database word says so on standard error and fails.
TEST(ZOT_SearchToolSaveTest, AMissingDataSourceIsSaid) {
    SaveTool tool("", {kEntries[0]});
    int result = 1;
    std::string out = tool.Capture([](ZOT_SearchTool& t) { return t.SaveReportToDatabase(); }, &result);
    EXPECT_EQ(0, result);
    EXPECT_NE(
        std::string::npos,
        tool.Err().find("Unable to connect to the specified ODBC data source. (no data source configured): "))
        << tool.Err();
    out = tool.Capture([](ZOT_SearchTool& t) { return t.SaveResultsToTable("t"); }, &result);
    EXPECT_EQ(0, result);
    EXPECT_NE(
        std::string::npos,
        tool.Err().find("Cannot connect to the specified ODBC data source. (no data source configured): "))
        << tool.Err();
    out = tool.Capture([](ZOT_SearchTool& t) { return t.DoCheckSqlDatabase(); }, &result);
    EXPECT_EQ(0, result);
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos,
              tool.Err().find("Cannot connect to the ODBC data source - (no data source configured): "))
        << tool.Err();
}

TEST(ZOT_SearchToolSaveTest, CheckSqlDatabaseBothWays) {
    TempDir dir;
    const std::string good = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.Path() + "/r.db";
    const std::string bad = "Driver=NoSuchOdbcDriver;Database=" + dir.Path() + "/r.db";
    for (const std::string& source : {good, bad}) {
        SaveTool tool(source, {});
        int result = 0;
        std::string out = tool.Capture([](ZOT_SearchTool& t) { return t.DoCheckSqlDatabase(); }, &result);
        const bool ok = source == good;
        EXPECT_EQ(ok ? 1 : 0, result);
        if (ok) {
            EXPECT_EQ("Successfully connected to the ODBC data source - " + source + "\n", out);
        } else {
            // The data source, then the driver manager's reason.
            EXPECT_EQ("", out);
            const std::string line = "Cannot connect to the ODBC data source - " + source + ": ";
            EXPECT_NE(std::string::npos, tool.Err().find(line)) << tool.Err();
            EXPECT_NE(std::string::npos,
                      tool.Err().find("NoSuchOdbcDriver' : file not found", tool.Err().find(line)))
                << tool.Err();
        }
    }
    // The check writes nothing: no report tables appear.
    ZOT_SqlInterface db;
    ASSERT_TRUE(db.Connect(good.c_str(), "", "", nullptr, 0));
    auto tables = db.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
    ASSERT_TRUE(tables && tables->Execute() && tables->Fetch());
    int32_t count = -1;
    tables->GetInt32(1, &count);
    EXPECT_EQ(0, count);
}

namespace {

// Runs a checker program on a file; true when it exits 0.
bool Check(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

TEST(ZOT_SearchToolSaveTest, EverySaveWordWritesItsFile) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    std::filesystem::create_directories(tree);
    trovix_test::WriteAll(tree + "/a,\"b\" <&>.log", "1");
    trovix_test::WriteAll(tree + "/second.log", "22");
    const std::string out = home.Root() + "/out";
    std::filesystem::create_directories(out);
    struct Word {
        const char* word;
        const char* file;
        const char* check; // a command that must accept the file ("" : only present and not empty)
    };
    const Word words[] = {
        {"save_html_report", "r.html", ""},
        {"save_html_summary", "s.html", ""},
        {"save_text_report", "r.txt", ""},
        {"save_text_summary", "s.txt", ""},
        {"save_csv_report", "r.csv",
         "/usr/bin/python3 -c 'import csv,sys; list(csv.reader(open(sys.argv[1], newline=\"\")))'"},
        {"save_csv_summary", "s.csv", ""},
        {"save_xml_report", "r.xml", "xmllint --noout"},
        {"save_xml_summary", "s.xml", "xmllint --noout"},
        {"save_pdf_report", "r.pdf", "pdfinfo"},
        {"save_pdf_summary", "s.pdf", "pdfinfo"},
        {"save_excel_report", "r.xlsx",
         "/usr/bin/python3 -c 'import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])'"},
        {"save_excel_summary", "s.xlsx",
         "/usr/bin/python3 -c 'import openpyxl,sys; openpyxl.load_workbook(sys.argv[1])'"},
        {"save_json_report", "r.json", "/usr/bin/python3 -m json.tool"},
        {"save_json_summary", "s.json", "/usr/bin/python3 -m json.tool"},
        {"save_report", "r.qvr", ""},
    };
    std::vector<std::string> args = {"-search", "*.log", "-dir", tree, "-title", "Logs", "-label", "label-x"};
    for (const Word& w : words) {
        args.push_back(std::string("-") + w.word);
        args.push_back(out + "/" + w.file);
    }
    RunResult run = home.Run(args, {}, 120);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    for (const Word& w : words) {
        SCOPED_TRACE(w.word);
        const std::string file = out + "/" + w.file;
        ASSERT_TRUE(std::filesystem::exists(file)) << run.out;
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        EXPECT_NE(std::string::npos, run.out.find("\nFile Search Report Saved To:\n\n" + file + "\n"));
        if (*w.check) {
            EXPECT_TRUE(Check(std::string(w.check) + " '" + file + "'")) << file;
        }
    }
    // The report texts given on the command line reach the files.
    EXPECT_NE(std::string::npos, trovix_test::ReadAll(out + "/r.json").find("label-x"));
    // What was saved is also shown.
    std::vector<std::string> listed = trovix_test::ResultLines(run.out);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{tree + "/a,\"b\" <&>.log", tree + "/second.log"})) << run.out;
}

// A save replaces only a plain file: a link's file is written and the link kept, a pipe and the program's
// own standard output take the report in place, and a socket is refused with its reason.
TEST(ZOT_SearchToolSaveTest, ASaveWritesEachKindOfTargetItsOwnWay) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    std::filesystem::create_directories(tree);
    trovix_test::WriteAll(tree + "/found.log", "1");
    const std::string out = home.Root() + "/out";
    const std::string elsewhere = home.Root() + "/elsewhere";
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(elsewhere);
    const std::vector<std::string> search = {"-search", "*.log", "-dir", tree};
    auto save = [&](const std::string& target) {
        std::vector<std::string> args = search;
        args.insert(args.end(), {"-save_csv_report", target});
        return home.Run(args);
    };
    const std::string header = "Name,Size,Type,Modified";

    // A link to a file in another folder.
    const std::string linked = elsewhere + "/linked.csv";
    ASSERT_TRUE(trovix_test::WriteAll(linked, "old"));
    ASSERT_EQ(symlink(linked.c_str(), (out + "/link.csv").c_str()), 0);
    RunResult run = save(out + "/link.csv");
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(out + "/link.csv"));
    EXPECT_EQ(trovix_test::ReadAll(linked).rfind(header, 0), 0u);

    // A FIFO whose reader is there before the save.
    const std::string fifo = out + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    run = save(fifo);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    std::string received(4096, '\0');
    const ssize_t n = read(reader, received.data(), received.size());
    close(reader);
    received.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(received.rfind(header, 0), 0u) << received;
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // Standard output (a file here), named by its descriptor (unlike /dev/stdout, no name a faulty save
    // run as root could rename over): the report stands between the lines around it.
    run = save("/dev/fd/1");
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    const size_t saving = run.out.find("Saving File Search Report ...\n");
    const size_t csv = run.out.find(header);
    const size_t saved = run.out.find("File Search Report Saved To:\n\n/dev/fd/1\n");
    EXPECT_NE(saving, std::string::npos) << run.out;
    EXPECT_NE(csv, std::string::npos) << run.out;
    EXPECT_NE(saved, std::string::npos) << run.out;
    EXPECT_TRUE(saving < csv && csv < saved) << run.out;

    // A socket is no file: refused, named with the system's reason, left as it is.
    const std::string socketPath = out + "/sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    close(fd);
    run = save(socketPath);
    EXPECT_EQ(1, run.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find("Cannot save report file - " + socketPath + ": " + strerror(ENXIO)),
              std::string::npos)
        << run.err;
    ASSERT_EQ(lstat(socketPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    for (const auto& entry : std::filesystem::directory_iterator(out))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// -timeout ends a save that waits on a FIFO, whether for a reader to come or for one that takes nothing:
// the run fails with the wait's message, what it printed before is out, the FIFO stays a FIFO and the
// private temporary folder goes. Every writer meets the pipe its own way (text through a buffer, a PDF
// document, a finished workbook, a native report).
TEST(ZOT_SearchToolSaveTest, TimeoutEndsASaveStuckOnAFifo) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    std::filesystem::create_directories(tree);
    trovix_test::WriteAll(tree + "/found.log", "1");
    const std::string tmp = home.Root() + "/tmp";
    std::filesystem::create_directories(tmp);
    const std::string fifo = home.Root() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const char* const words[] = {"save_csv_report", "save_pdf_report", "save_excel_report", "save_report"};
    for (const bool reader : {false, true})
        for (const char* word : words) {
            SCOPED_TRACE(std::string(word) + (reader ? ", a reader that takes nothing" : ", no reader"));
            // A reader that takes nothing: the pipe is full before the run, so its first write waits.
            int readEnd = -1;
            if (reader) {
                readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(readEnd, 0);
                const int writeEnd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(writeEnd, 0);
                const std::string filler(4096, 'x');
                while (write(writeEnd, filler.data(), filler.size()) > 0) {
                }
                EXPECT_EQ(EAGAIN, errno);
                close(writeEnd);
            }
            const RunResult run =
                home.Run({"-search", "*.log", "-dir", tree, "-timeout", "1", std::string("-") + word, fifo},
                         {"TMPDIR=" + tmp});
            if (readEnd >= 0) close(readEnd);
            EXPECT_EQ(1, run.exitCode) << run.out << run.err;
            EXPECT_NE(run.out.find("Saving File Search Report ...\n"), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("File Search Report Saved To:"), std::string::npos) << run.out;
            // The line names the save it gave up on.
            EXPECT_NE(
                run.err.find("Stopped waiting for the report writer of " + fifo + " after 1 seconds.\n"),
                std::string::npos)
                << run.err;
            struct stat st {};
            ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            EXPECT_TRUE(std::filesystem::is_empty(tmp));
        }
}

// A save without a file name makes the user's reports folder private whatever the umask (before: 0777
// under umask 000, and its parents too), and a new report file takes its name only when whole: a link
// swapped in for a name taken early is never written through.
TEST(ZOT_SearchToolSaveTest, ANewReportFileIsPrivateAndNeverWrittenThroughALink) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    std::filesystem::create_directories(tree);
    trovix_test::WriteAll(tree + "/one.log", "1");
    const mode_t mask = umask(0);
    RunResult run = home.Run({"-search", "*.log", "-dir", tree, "-save_html_summary"});
    umask(mask);
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    const std::string reports = home.DataDir() + "/trovix/Trovix Command Line/reports";
    for (const std::string& folder :
         {home.DataDir() + "/trovix", home.DataDir() + "/trovix/Trovix Command Line", reports}) {
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    }

    const std::string out = home.Root() + "/shared";
    std::filesystem::create_directories(out);
    const std::string victim = home.Root() + "/victim";
    trovix_test::WriteAll(victim, "precious");
    LinkSwapper swapper(out, "trovix-", victim, home.Root());
    ASSERT_EQ(swapper.IsWatching(), 1);
    run = home.Run({"-search", "*.log", "-dir", tree, "-save_csv_report", out, "-save_html_report", out});
    const int swapped = swapper.Stop();
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(trovix_test::ReadAll(victim) == "precious") << swapped << " swapped";
    uint32_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        struct stat st {};
        if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) ++written;
    }
    EXPECT_EQ(written, 2u) << run.out;
}

TEST(ZOT_SearchToolSaveTest, CompressZipsOnlyWhatCanBeZipped) {
    TrovixHome home;
    const std::string tree = home.Root() + "/tree";
    std::filesystem::create_directories(tree);
    trovix_test::WriteAll(tree + "/one.log", "1");
    const std::string out = home.Root() + "/out";
    std::filesystem::create_directories(out);
    RunResult run = home.Run({"-search", "*.log", "-dir", tree, "-compress", "-save_csv_report",
                              out + "/r.csv", "-save_report", out + "/r.qvr"});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(std::filesystem::exists(out + "/r.csv.zip"));
    EXPECT_FALSE(std::filesystem::exists(out + "/r.csv"));
    EXPECT_TRUE(std::filesystem::exists(out + "/r.qvr"));
    EXPECT_FALSE(std::filesystem::exists(out + "/r.qvr.zip"));
    // The native report compresses its own body (flag bit 0 after the magic and the version) and reads
    // back whole.
    const std::string native = trovix_test::ReadAll(out + "/r.qvr");
    ASSERT_GT(native.size(), 16u);
    EXPECT_EQ(QEL_ReportFile::FLAG_ZLIB, static_cast<unsigned char>(native[12]) & QEL_ReportFile::FLAG_ZLIB);
    ZOT_SearchReport loaded;
    uint32_t error = 0;
    ASSERT_TRUE(loaded.Load((out + "/r.qvr").c_str(), nullptr, &error)) << error;
    EXPECT_EQ(1u, loaded.GetResultCount());
    // A folder as the value: a new name inside it, never over an earlier file.
    run = home.Run({"-search", "*.log", "-dir", tree, "-save_csv_report", out});
    run = home.Run({"-search", "*.log", "-dir", tree, "-save_csv_report", out + "/"});
    uint32_t generated = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        if (entry.path().filename().string().rfind("trovix-report-", 0) == 0 &&
            entry.path().extension() == ".csv")
            ++generated;
    EXPECT_EQ(2u, generated);
}
