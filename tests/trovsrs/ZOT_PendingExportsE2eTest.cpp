// The built server killed while a stored report waits for its database export: the next start exports
// it, or says why it cannot; never both nothing and silence.
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/LocalController.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

namespace {

using server_process::LocalController;
using server_process::ServerProcess;

// Rows of the reports table, or -1 when it cannot be read (no table yet).
int64_t StoredReports(const std::string& connection) {
    ZOT_SqlInterface sql;
    sql.SetReportErrors(0);
    char error[1024] = {};
    if (!sql.Connect(connection.c_str(), "", "", error, sizeof(error))) return -1;
    std::unique_ptr<ZOT_SqlStatement> count = sql.Prepare("SELECT COUNT(*) FROM trv_reports");
    // Stays the answer for every failure below, from the statement to the reading of the value. A
    // wait for one row takes -1 as "not yet", and the check after the kill accepts it like 0.
    int64_t rows = -1;
    if (!count || !count->Execute() || !count->Fetch() || !count->GetInt64(1, &rows)) return -1;
    return rows;
}

size_t CountMatches(const std::string& text, const std::string& pattern) {
    // Kept in a named variable because the iterators point to the regex and do not copy it; it
    // must live until the counting is done.
    const std::regex regex(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), regex), std::sregex_iterator()));
}

// A server whose one command exports every report to a SQLite database.
class PendingExportsE2e : public ::testing::Test {
protected:
    // Settings come first, through a local controller, and the command second, through a login to
    // the running server. Each test then starts with a server that is up and a command that has
    // not run yet.
    void SetUp() override {
        std::filesystem::create_directories(m_data.Path() + "/tree");
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(m_data.Path() + "/tree/" + name) << name;
        std::filesystem::create_directories(DatabaseDir());
        m_connection = sql_test::SqliteConnStr(DatabaseDir(), "reports.db");
        {
            // The block ends before m_server.Start(), so the settings are saved and the local
            // controller is gone when the process starts.
            LocalController local(m_server);
            ASSERT_EQ(local.ok, 1);
            ZOT_SearchConfigUser* config = local.controller.GetUserConfig();
            {
                // The inner block frees the mutex before SaveConfig is called.
                ZOT_MutexLock owner(*config->GetMutex());
                config->SetEnableOdbc(1);
                config->SetOdbcDataSource(m_connection.c_str());
                m_account = config->GetServerUserName();
            }
            uint32_t error = 0;
            ASSERT_EQ(config->SaveConfig(&error), 1) << error;
        }
        ASSERT_EQ(m_server.Start(), 1);
        auto admin = Login();
        ASSERT_TRUE(admin);
        ASSERT_EQ(admin->AddCommand("Docs", &m_commandId), 1);
        // A local object: GetCommand fills it, the lines below change it, and the server learns of
        // the changes only through SetCommand at the end.
        ZOT_SearchCommand command(nullptr);
        ASSERT_EQ(admin->GetCommand(m_commandId, &command), 1);
        command.AddInputDir((m_data.Path() + "/tree").c_str());
        command.SetDirScanThreads(1);
        ZOT_XmlParser parser;
        ZOT_XmlFile file;
        // Matches all three files in the tree, so a run has results to report.
        std::string rules = "<rules><extension op='EQ'>txt</extension></rules>";
        ASSERT_TRUE(parser.LoadXmlText(rules.data(), rules.size(), &file, nullptr));
        ASSERT_TRUE(command.GetSearchRules()->ImportXml(file.GetRoot()));
        ZOT_SearchAction* action = nullptr;
        ASSERT_TRUE(command.GetActionList()->AddAction(&action));
        action->SetActionType(ZOT_ACTION_REPORT_SQL);
        // The action runs when the result count is greater than the trigger value: with three
        // matching files, 3 > 0 holds and the report goes to the database.
        action->SetTriggerMode(ZOT_TRIGGER_RESULT_COUNT);
        action->SetActionOperator(ZOT_TRIGGER_GREATER);
        action->SetActionTrigger(0);
        action->SetEnable(1);
        ASSERT_EQ(admin->SetCommand(m_commandId, &command), 1);
    }

    std::unique_ptr<ZOT_SearchInterface> Login() {
        return m_server.Login(m_account.c_str(), m_server.FirstStartPassword().c_str());
    }
    [[nodiscard]] std::string DatabaseDir() const { return m_data.Path() + "/db"; }

    // Runs the command while the test holds the database's write lock, so that its export cannot
    // commit, and kills the server once the report is stored.
    void RunAndKillBeforeTheExport() {
        ZOT_SqlInterface lock;
        char error[1024] = {};
        ASSERT_EQ(lock.Connect(m_connection.c_str(), "", "", error, sizeof(error)), 1) << error;
        ASSERT_EQ(lock.BeginTransaction(), 1);
        // A plain BEGIN in SQLite takes no lock yet; the first write does. The table serves only
        // that purpose and goes again with the rollback.
        ASSERT_EQ(lock.Execute("CREATE TABLE held_by_the_test (x INTEGER)"), 1) << lock.GetLastErrorText();
        auto admin = Login();
        ASSERT_TRUE(admin);
        uint32_t taskId = 0;
        ASSERT_EQ(admin->StartCommand(m_commandId, 1, 0, &taskId), 1);
        // Marks "no report yet". Zero could not serve, since the first report has the number 0, as
        // the log line awaited in the next test shows.
        uint32_t reportId = 0xFFFFFFFF;
        // Ends at the first status that carries a report number. At that moment the report is
        // stored while its export still waits for the lock, which is the state the kill has to
        // hit.
        ASSERT_TRUE(test_wait::WaitForEvery(std::chrono::milliseconds(20), [&] {
            uint32_t status = 0, lastTask = 0, results = 0, errors = 0;
            return admin->GetCommandStatusEx(m_commandId, &status, &lastTask, &reportId, &results, &errors) &&
                   reportId != 0xFFFFFFFF;
        })) << "the report was never stored";
        admin.reset();
        // The kill must come before the rollback: once the lock is free, a server still running
        // could commit the export and leave nothing pending.
        ASSERT_EQ(m_server.Kill(), 1);
        EXPECT_EQ(lock.Rollback(), 1);
        lock.Disconnect();
        // Both 0 (an empty table) and -1 (no table yet) mean that nothing was exported. The count
        // is read after the lock's connection has closed, so that the test does not block itself.
        EXPECT_LE(StoredReports(m_connection), 0) << "the export went through before the kill";
    }

    // Members are destroyed in reverse order, so the server object goes before the folder that
    // holds its tree and database.
    TempDir m_data;
    ServerProcess m_server{TROVIX_PROGRAM};
    std::string m_connection;
    std::string m_account;
    uint32_t m_commandId = 0xFFFFFFFF;
};

// The kill leaves one stored report without its row. The next start must announce the repeated
// export, finish it and bring the count to 1; a further start must leave both the log and the
// count alone.
TEST_F(PendingExportsE2e, AReportWhoseExportACrashCutShortIsExportedAtTheNextStartAndOnlyOnce) {
    RunAndKillBeforeTheExport();
    ASSERT_EQ(m_server.Start(), 1);
    EXPECT_TRUE(m_server.WaitLine("Docs - the database export of report 0 .* is done again"));
    EXPECT_TRUE(m_server.WaitLine("Docs - the report stored before the server last stopped is exported"));
    // Polled through a connection of its own; a count of -1 or 0 just keeps the wait going.
    EXPECT_TRUE(test_wait::WaitForEvery(std::chrono::milliseconds(20),
                                        [&] { return StoredReports(m_connection) == 1; }))
        << "rows: " << StoredReports(m_connection) << "\n"
        << m_server.Output();

    // Done is done: the next start exports nothing again.
    ASSERT_EQ(m_server.Terminate(), 0);
    ASSERT_EQ(m_server.Start(), 1);
    // The run before this one did log "done again", so the check relies on Output() holding only
    // the lines since the latest start.
    EXPECT_EQ(CountMatches(m_server.Output(), "done again"), 0u) << m_server.Output();
    EXPECT_EQ(StoredReports(m_connection), 1);
}

// The whole database folder is removed, not just the file: SQLite would create a missing file
// anew, but not a missing folder, so the connection is sure to fail.
TEST_F(PendingExportsE2e, AnExportThatCannotBeDoneAtTheNextStartIsAnErrorWithItsReason) {
    RunAndKillBeforeTheExport();
    // The database is gone by the next start.
    std::filesystem::remove_all(DatabaseDir());
    ASSERT_EQ(m_server.Start(), 1);
    EXPECT_TRUE(m_server.WaitLine("Docs - The report was not exported to the database: REPORT-SQL: Unable to "
                                  "connect to the specified ODBC data source"));
    auto admin = Login();
    ASSERT_TRUE(admin);
    // Counted among the server's errors (just after its log line).
    uint32_t errors = 0;
    // The count may rise a moment after the log line appears, so one reading could come too early.
    EXPECT_TRUE(test_wait::WaitForEvery(std::chrono::milliseconds(20),
                                        [&] {
                                            ZOT_ConfigObj *server = nullptr, *commands = nullptr,
                                                          *monitors = nullptr;
                                            if (!admin->GetStatusEx(&server, &commands, &monitors))
                                                return false;
                                            // The three objects belong to the caller. Taking them
                                            // over at once frees them on every round of the wait,
                                            // whatever the next line returns.
                                            std::unique_ptr<ZOT_ConfigObj> a(server), b(commands),
                                                c(monitors);
                                            // Exactly one error is expected. A higher count would
                                            // keep the wait going until it times out, and errors,
                                            // declared outside the lambda, then shows the last
                                            // value in the message.
                                            return server->GetField("TotalErrors", &errors) && errors == 1;
                                        }))
        << "total errors " << errors;
}

} // namespace
