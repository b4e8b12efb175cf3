// The server self-test as the server's acceptance run: the built trovix against the built trovsrs on
// loopback, both in private folders, over the generated fixture of the local self-test.
#include "trovix/SelfTestDatabase.h"
#include "trovix/SelfTestTree.h"
#include "trovix/TrovixRun.h"
#include "trovsrs/ServerProcess.h"

#include "common/ScopedEnv.h"
#include "common/SqlBackend.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "trovix/ZOT_ServerTest.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using server_process::ServerProcess;
using trovix_test::AfterBanner;
using trovix_test::CountRows;
using trovix_test::RunResult;
using trovix_test::SelfTestTree;
using trovix_test::TrovixHome;
using trovix_test::WriteOdbcUserConfig;

namespace {

// The whole list, in its order.
const char* const kTestNames[] = {
    "Test File Scanner", "Test Search",       "Test HTML Report",  "Test HTML Summary",  "Test HTML Compact",
    "Test Text Report",  "Test Text Summary", "Test Text Compact", "Test CSV Report",    "Test CSV Summary",
    "Test CSV Compact",  "Test XML Report",   "Test XML Summary",  "Test XML Compact",   "Test PDF Report",
    "Test PDF Summary",  "Test PDF Compact",  "Test Excel Report", "Test Excel Summary", "Test Excel Compact",
    "Test JSON Report",  "Test JSON Summary", "Test JSON Compact", "Test QVR Report",    "Test SQL Database",
};
static_assert(sizeof(kTestNames) / sizeof(kTestNames[0]) == ZOT_ServerTest::TEST_COUNT);

// One result line of the run.
struct Verdict {
    std::string number; // "001"...; empty on the lines of a single-test run
    std::string name;
    std::string result; // "Ok" or "Error", with " --> message" when there is one
};

std::vector<Verdict> Verdicts(const std::string& out) {
    static const std::regex line(R"(^(?:(\d{3}) )?(Test [A-Za-z ]*[A-Za-z]) +\.\.\. (.*)$)");
    std::vector<Verdict> verdicts;
    std::istringstream in(out);
    std::string text;
    std::smatch m;
    while (std::getline(in, text))
        if (std::regex_match(text, m, line)) verdicts.push_back({m[1].str(), m[2].str(), m[3].str()});
    return verdicts;
}

// A name as the result lines pad it.
std::string Padded(const char* name) {
    std::string text = name;
    text.resize(std::max<size_t>(text.size(), 44), ' ');
    return text;
}

std::vector<std::string> Names(const std::vector<Verdict>& verdicts) {
    std::vector<std::string> names;
    for (const Verdict& v : verdicts)
        names.push_back(v.name);
    return names;
}

// The server, a trovix installation that logs in to it, and the fixture. mode: the permissions of their
// folders (0700; 0755 where the server runs under another account).
class ServerTestE2e : public testing::Test {
protected:
    explicit ServerTestE2e(mode_t mode = 0700) : m_home(128, mode), m_server(TROVSRS_PROGRAM, mode) {}

    void SetUp() override { m_tree = std::make_unique<SelfTestTree>(m_home.Root() + "/fixture"); }

    void StartServer() { ASSERT_TRUE(m_server.Start()); }

    // trovix with the server word and the login to the running server.
    RunResult Trovix(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.end(), {"-host", "127.0.0.1", "-port", std::to_string(m_server.GetPort())});
        env.push_back("TROVIX_PASSWORD=" + m_server.FirstStartPassword());
        return m_home.Run(args, env, 300);
    }

    RunResult ServerTest(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
        std::vector<std::string> args = {"-server_test", m_tree->TestValue()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Trovix(args, env);
    }

    // The commands the server holds, as trovix shows them.
    std::string ShowCommands() {
        RunResult run = Trovix({"-server_show_commands"});
        EXPECT_EQ(0, run.exitCode) << run.out << run.err;
        return run.out;
    }

    // A whole run with the report database of dataSource: every test passes, the last stores a report,
    // and the database holds as many reports afterwards as before.
    void RunWithDatabase(const std::string& dataSource, const std::string& prefix) {
        WriteOdbcUserConfig(m_home, dataSource);
        if (HasFatalFailure()) return;
        {
            ZOT_ConfigObj params("Options");
            params.AddField("sql_table_prefix", prefix.c_str());
            ZOT_SqlManager sql(nullptr, nullptr, &params);
            ASSERT_TRUE(sql.Connect(dataSource.c_str(), "", "", nullptr, 0));
            ASSERT_TRUE(sql.CreateTables());
        }
        const std::string reports = prefix + "reports";
        const std::string results = prefix + "report_results";
        const int64_t reportsBefore = CountRows(dataSource, reports);
        const int64_t resultsBefore = CountRows(dataSource, results);
        ASSERT_GE(reportsBefore, 0);
        ASSERT_GE(resultsBefore, 0);
        StartServer();
        if (HasFatalFailure()) return;
        RunResult run = ServerTest({"-test_database", "-sql_table_prefix", prefix});
        ASSERT_EQ(0, run.exitCode) << run.out << run.err;
        const std::vector<Verdict> verdicts = Verdicts(run.out);
        ASSERT_EQ(ZOT_ServerTest::TEST_COUNT, verdicts.size()) << run.out;
        EXPECT_EQ("Ok --> Report Saved to the SQL Database", verdicts.back().result) << run.out;
        EXPECT_EQ(reportsBefore, CountRows(dataSource, reports));
        EXPECT_EQ(resultsBefore, CountRows(dataSource, results));
    }

    TrovixHome m_home;
    std::unique_ptr<SelfTestTree> m_tree;
    ServerProcess m_server;
};

// The same for a server run as the account nobody: its folders and the fixture's are where that account
// reaches them, whatever $TMPDIR is.
class ServerTestE2eAsNobody : public ServerTestE2e {
protected:
    ServerTestE2eAsNobody() : ServerTestE2e(0755) {}
};

} // namespace

TEST_F(ServerTestE2e, WholeRunPassesEveryTestAndLeavesNoCommand) {
    StartServer();
    RunResult run = ServerTest();
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const std::vector<Verdict> verdicts = Verdicts(run.out);
    ASSERT_EQ(ZOT_ServerTest::TEST_COUNT, verdicts.size()) << run.out;
    for (size_t i = 0; i < verdicts.size(); ++i) {
        char number[24];
        snprintf(number, sizeof(number), "%.3zu", i + 1);
        EXPECT_EQ(number, verdicts[i].number);
        EXPECT_EQ(kTestNames[i], verdicts[i].name);
        EXPECT_EQ(0u, verdicts[i].result.rfind("Ok", 0)) << verdicts[i].name << ": " << verdicts[i].result;
    }
    // The fixture's 336 files, counted here and by the server alike.
    EXPECT_EQ(0u, verdicts[0].result.rfind("Ok --> Files: 336, Space: ", 0)) << verdicts[0].result;
    EXPECT_EQ(0u, verdicts[1].result.rfind("Ok --> Files: 336, Space: ", 0)) << verdicts[1].result;
    EXPECT_EQ("Ok --> Excel Compact Saved To: trovix_test_compact.xlsx", verdicts[19].result);
    EXPECT_EQ("Ok --> QVR Report Saved To: trovix_test_report.qvr", verdicts[23].result);
    EXPECT_EQ("Ok --> SQL Database Test Disabled", verdicts.back().result);
    EXPECT_NE(std::string::npos, ShowCommands().find("No file search commands configured."))
        << ShowCommands();
    // Nor a report: each test deletes the one its search stored.
    RunResult reports = Trovix({"-server_show_reports"});
    EXPECT_EQ(0, reports.exitCode) << reports.out << reports.err;
    EXPECT_NE(std::string::npos, reports.out.find("No file search reports to show.")) << reports.out;
}

// The test search looks for image files: folders without one fail it with the reason on the console.
TEST_F(ServerTestE2e, FoldersWithoutAnImageFileFailTheSearchTestSayingWhy) {
    StartServer();
    const std::string plain = m_home.Root() + "/plain";
    std::filesystem::create_directories(plain);
    ASSERT_TRUE(trovix_test::WriteAll(plain + "/notes.txt", "text"));
    RunResult run = Trovix({"-server_test", plain, "-stop_test", "Test Search"});
    EXPECT_EQ(1, run.exitCode);
    const std::vector<Verdict> verdicts = Verdicts(run.out);
    ASSERT_EQ(2u, verdicts.size()) << run.out << run.err;
    EXPECT_EQ("Test Search", verdicts[1].name);
    EXPECT_EQ("Error", verdicts[1].result);
    EXPECT_NE(std::string::npos, run.err.find("found no image file in the test directories")) << run.err;
    EXPECT_NE(std::string::npos, ShowCommands().find("No file search commands configured."));
}

TEST_F(ServerTestE2e, WholeRunStoresAndDeletesAReportOnSqlite) {
    TempDir db;
    RunWithDatabase(sql_test::SqliteConnStr(db.Path(), "reports.db"), "srv_");
}

TEST_F(ServerTestE2e, WholeRunStoresAndDeletesAReportOnPostgres) {
    TROV_REQUIRE_PG(pg);
    RunWithDatabase(*pg, sql_test::UniqueName("servertest") + "_");
}

TEST_F(ServerTestE2e, RunOptionsSelectTheTests) {
    StartServer();
    std::vector<std::string> fromTextReport = {"Test File Scanner"};
    fromTextReport.insert(fromTextReport.end(), std::begin(kTestNames) + 5, std::end(kTestNames));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> names;   // of the result lines, in order
        bool numbered;                    // the lines carry running numbers
        std::vector<std::string> headers; // iteration headers, in order
        std::string line; // a line the output (a failing run: standard error) must hold, or empty
    };
    const Case cases[] = {
        {{"-single_test", "Test PDF Summary"},
         0,
         {"Test File Scanner", "Test PDF Summary"},
         false,
         {},
         Padded("Test PDF Summary") + " ... Ok --> PDF Summary Saved To: trovix_test_summary.pdf"},
        {{"-start_test", "Test Text Report"}, 0, fromTextReport, true, {"001"}, ""},
        {{"-start_test", "Test File Scanner"},
         1,
         {"Test File Scanner"},
         true,
         {"001"},
         "Invalid start test name - Test File Scanner"},
        {{"-stop_test", "Test Search", "-i", "2"},
         0,
         {"Test File Scanner", "Test Search", "Test File Scanner", "Test Search"},
         true,
         {"001", "002"},
         ""},
        {{"-i", "0"}, 0, {}, true, {}, ""},
    };
    const std::regex header(R"(^(\d{3}) -{55}$)");
    for (const Case& c : cases) {
        const std::string label = c.args[0] + " " + c.args[1];
        RunResult run = ServerTest(c.args);
        EXPECT_EQ(c.exitCode, run.exitCode) << label << "\n" << run.out << run.err;
        const std::vector<Verdict> verdicts = Verdicts(run.out);
        EXPECT_EQ(c.names, Names(verdicts)) << label << "\n" << run.out;
        for (const Verdict& v : verdicts) {
            EXPECT_EQ(c.numbered, !v.number.empty()) << label << ": " << v.name;
            EXPECT_EQ(0u, v.result.rfind("Ok", 0)) << label << ": " << v.name << ": " << v.result;
        }
        std::vector<std::string> headers;
        std::istringstream in(run.out);
        std::string text;
        std::smatch m;
        while (std::getline(in, text))
            if (std::regex_match(text, m, header)) headers.push_back(m[1].str());
        EXPECT_EQ(c.headers, headers) << label << "\n" << run.out;
        if (!c.line.empty()) {
            const std::string& stream = c.exitCode ? run.err : run.out;
            EXPECT_NE(std::string::npos, stream.find(c.line)) << label << "\n" << stream;
        }
        // Nothing but the login line: no header, no result line.
        if (c.names.empty()) {
            EXPECT_TRUE(
                std::regex_match(AfterBanner(run.out), std::regex("Connected To: Trovix Server v\\S+\n\n")))
                << run.out;
        }
    }
    EXPECT_NE(std::string::npos, ShowCommands().find("No file search commands configured."));
}

TEST_F(ServerTestE2e, AStaleTestCommandStopsTheRunAndSaysHowToDeleteIt) {
    StartServer();
    RunResult added = Trovix({"-server_add_command", "Trovix Test Command", "-dir", m_tree->A()});
    ASSERT_EQ(0, added.exitCode) << added.out << added.err;
    RunResult run = ServerTest();
    EXPECT_EQ(1, run.exitCode);
    const std::vector<Verdict> verdicts = Verdicts(run.out);
    ASSERT_EQ(2u, verdicts.size()) << run.out;
    EXPECT_EQ("Test Search", verdicts[1].name);
    EXPECT_EQ("Error", verdicts[1].result);
    const std::string all = run.out + run.err;
    EXPECT_NE(std::string::npos, all.find("Trovix Test Command - test command already exists")) << all;
    EXPECT_NE(std::string::npos, all.find("-server_delete_command \"Trovix Test Command\"")) << all;
    // The user's command is left alone; once it is deleted the run passes again.
    EXPECT_NE(std::string::npos, ShowCommands().find("Trovix Test Command"));
    RunResult deleted = Trovix({"-server_delete_command", "Trovix Test Command"});
    ASSERT_EQ(0, deleted.exitCode) << deleted.out << deleted.err;
    run = ServerTest({"-stop_test", "Test Search"});
    EXPECT_EQ(0, run.exitCode) << run.out << run.err;
}

// The server must be able to read what the local count reads: a subfolder its account cannot open makes
// the totals differ, and the run says so.
TEST_F(ServerTestE2eAsNobody, AFolderTheServerCannotReadFailsTheSearchTest) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the server under another account";
    const passwd* pw = getpwnam("nobody");
    ASSERT_NE(nullptr, pw);
    // The fixture is open to the server's account but for one subfolder.
    for (const std::string& dir : {m_home.Root() + "/fixture", m_tree->A(), m_tree->B()})
        ASSERT_EQ(0, chmod(dir.c_str(), 0755)) << dir;
    ASSERT_EQ(0, chmod((m_tree->A() + "/sub/deeper").c_str(), 0700));
    m_server.SetAccount(pw->pw_uid, pw->pw_gid);
    StartServer();
    RunResult run = ServerTest();
    EXPECT_EQ(1, run.exitCode);
    const std::vector<Verdict> verdicts = Verdicts(run.out);
    ASSERT_EQ(2u, verdicts.size()) << run.out << run.err;
    EXPECT_EQ("Test Search", verdicts[1].name);
    EXPECT_EQ("Error", verdicts[1].result);
    // The verdict on standard output, the mismatch that made it on standard error.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        run.err, m, std::regex(R"(The total file count mismatch: expected=336, actual=(\d+)\n)")))
        << run.err;
    EXPECT_LT(std::stoul(m[1].str()), 336u);
    EXPECT_NE(std::string::npos, ShowCommands().find("No file search commands configured."));
}

// The test command file and the exported reports go to a private folder of the run, removed at the end
// unless kept.
TEST_F(ServerTestE2e, TestFilesLiveInAPrivateFolderRemovedUnlessKept) {
    StartServer();
    const std::string tmp = m_home.Root() + "/tmp";
    std::filesystem::create_directories(tmp);
    // A TMPDIR of the caller's own (a developer's shell may set one) does not win over the test's.
    const ScopedEnv callerTmp("TMPDIR", m_home.Root() + "/caller-tmp");
    auto runFolders = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(tmp))
            found.push_back(entry.path());
        return found;
    };
    RunResult run = ServerTest({"-single_test", "Test QVR Report"}, {"TMPDIR=" + tmp});
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    EXPECT_TRUE(runFolders().empty());

    run = ServerTest({"-single_test", "Test QVR Report", "-keep_test_files"}, {"TMPDIR=" + tmp});
    ASSERT_EQ(0, run.exitCode) << run.out << run.err;
    const std::vector<std::string> kept = runFolders();
    ASSERT_EQ(1u, kept.size());
    EXPECT_NE(std::string::npos, run.out.find("Test files kept in: " + kept[0])) << run.out;
    struct stat st {};
    ASSERT_EQ(0, stat(kept[0].c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_TRUE(std::filesystem::is_regular_file(kept[0] + "/trovix_test_command.xml"));
    EXPECT_GT(std::filesystem::file_size(kept[0] + "/reports/trovix_test_report.qvr"), 0u);
}
