#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "common/StatefulSearchServer.h"
#include "common/TempDir.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libqeg/reports/ZOT_SqlReportsDlg.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/reports/ZOT_ClnDbReports.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <QLineEdit>
#include <QTreeWidget>

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovix_cln_db_reports_test {

using cln_test::ClnConnection;
using cln_test::LogCapture;
using modal_driver::WaitUntil;
using modal_script::ModalScript;

// name -> size of every result of a report.
using Files = std::map<std::string, uint64_t>;

// The value of a connection string's Pwd= part, or "".
std::string ConnectionPassword(const std::string& connstr) {
    size_t start = 0;
    while (start < connstr.size()) {
        size_t end = connstr.find(';', start);
        if (end == std::string::npos) end = connstr.size();
        if (connstr.compare(start, 4, "Pwd=") == 0) return connstr.substr(start + 4, end - start - 4);
        start = end + 1;
    }
    return {};
}

class TrovixClnDbReports : public ::testing::Test {
protected:
    // The server's options name the data source (ODBC on or off); then the window connects.
    void StartWindow(int enableOdbc, const std::string& dataSource, const std::string& odbcUser = {}) {
        ASSERT_TRUE(m_server.Started());
        {
            ZOT_SearchConfigUser user(nullptr, nullptr);
            user.SetEnableOdbc(enableOdbc);
            user.SetOdbcDataSource(dataSource.c_str());
            user.SetOdbcUser(odbcUser.c_str());
            ZOT_ConfigObj options("Config");
            ASSERT_TRUE(user.Serialize(&options, QEL_SECRETS_PLAIN));
            std::lock_guard<std::mutex> guard(m_server.Model().Lock());
            ASSERT_TRUE(m_server.Model().SetUserConfig(&options, 0xFFFFFFFFu));
        }
        ClnConnection connection;
        connection.port = m_server.Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        // A password written into the connection string is the data source's secret, which the server
        // never hands out: this client holds it in its profile, as if typed in its Options dialog.
        const std::string password = ConnectionPassword(dataSource);
        m_window.WriteProfile(connection, [&](ZOT_SearchConfigUser* profile) {
            if (!password.empty()) profile->SetOdbcPassword(password.c_str());
        });
        ASSERT_TRUE(m_window.Start({}, m_server.PinFile()));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
        ASSERT_EQ(m_window->GetServerUserConfig()->GetEnableOdbc(), enableOdbc);
        m_server.Model().ResetCalls();
    }
    [[nodiscard]] std::string Database() const { return sql_test::SqliteConnStr(m_db.Path(), "reports.db"); }
    // Where Export stores: the SQLite file unless a test names another source (and a table prefix).
    [[nodiscard]] std::string Source() const { return m_source.empty() ? Database() : m_source; }
    // A report of count file results in /data/<label>, dated as its user's date format writes.
    static std::unique_ptr<ZOT_SearchReport> MakeReport(const std::string& label, uint32_t count,
                                                        Files* files = nullptr,
                                                        const char* date = "2026/11/02") {
        auto report = std::make_unique<ZOT_SearchReport>();
        report->SetDate(date);
        report->SetTime("08:00:00");
        report->SetHostName("dbhost");
        report->SetLabel(label.c_str());
        report->SetReportTitle(("Report " + label).c_str());
        const uint32_t dir = report->GetPathHash()->GetPathId(("/data/" + label).c_str());
        for (uint32_t i = 0; i < count; ++i) {
            const std::string name = label + "_" + std::to_string(i) + ".txt";
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = dir;
            record.size = 7 * i + 1;
            EXPECT_EQ(1, report->AddResultRecord(record, nullptr, nullptr));
            if (files) (*files)[name] = record.size;
        }
        return report;
    }
    // Stores a report of count results in the database as the server does; its id.
    uint32_t Store(const std::string& label, uint32_t count, Files* files = nullptr, uint32_t type = 208) {
        return Export(MakeReport(label, count, files).get(), type);
    }
    uint32_t Export(ZOT_SearchReport* report, uint32_t type = 208) {
        ZOT_SqlManager sql(nullptr, nullptr, &m_sqlOptions);
        char error[4096] = {};
        EXPECT_TRUE(sql.Connect(Source().c_str(), "", "", error, sizeof(error))) << error;
        uint32_t id = 0xFFFFFFFF;
        EXPECT_TRUE(sql.ExportReport(report, &id)) << sql.GetLastErrorText();
        if (type != 208) {
            std::string table;
            EXPECT_TRUE(sql.GetTableName("reports", &table));
            auto update =
                sql.Prepare(("UPDATE " + table + " SET report_type = ? WHERE report_id = ?").c_str());
            EXPECT_TRUE(update && update->BindInt64(1, type) && update->BindInt64(2, id) &&
                        update->Execute());
        }
        return id;
    }
    // A browser action: shows the type, chooses the row of the report and presses OK.
    static ModalScript::Action Choose(uint32_t reportId, const char* type = "File Search",
                                      int* rows = nullptr) {
        return [=](QWidget* w) {
            ASSERT_TRUE(modal_driver::Fill(w, "reportType", type));
            auto* list = w->findChild<QTreeWidget*>("reports");
            ASSERT_NE(list, nullptr);
            if (rows) *rows = list->topLevelItemCount();
            for (int k = 0; k < list->topLevelItemCount(); ++k)
                if (list->topLevelItem(k)->data(ZOT_SqlReportsDlg::COL_ID, Qt::UserRole).toUInt() == reportId)
                    list->setCurrentItem(list->topLevelItem(k));
            modal_driver::Press(w, "ok");
        };
    }

    // The same report in the report files and in the database: both browsers show its row alike. Month
    // first, as its user's date format wrote it, and a folder among the results.
    void ExpectBothBrowsersAgree(const char* shot) {
        auto report = MakeReport("Monthly", 3, nullptr, "12-16-2026");
        tagZOT_FILE_FIND_RESULT folder{};
        folder.fileName = "Monthly-folder";
        folder.pathId = report->GetPathHash()->GetPathId("/data/Monthly");
        folder.type = ZOT_RESULT_TYPE_DIRECTORY;
        ASSERT_EQ(1, report->AddResultRecord(folder, nullptr, nullptr));
        Export(report.get());
        ASSERT_NE(m_server.Model().AddStoredReport(report.get()), StatefulSearchModel::kNoId);
        StartWindow(1, Source());
        std::string prefix;
        if (m_sqlOptions.GetField("sql_table_prefix", &prefix))
            m_window->GetOptions()->AddField("sql_table_prefix", prefix.c_str());

        // Date, time and results of the single row each browser shows.
        using Row = std::vector<std::string>;
        auto read = [](QWidget* w, std::initializer_list<int> columns, Row* out) {
            auto* list = w->findChild<QTreeWidget*>("reports");
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->topLevelItemCount(), 1);
            for (int column : columns)
                out->push_back(list->topLevelItem(0)->text(column).toStdString());
        };
        Row files, database;
        std::string databaseFiles;
        GuiPromptScript prompts;
        {
            ModalScript script;
            script.Then([&](QWidget* w) {
                read(w, {1, 2, 6}, &files);
                modal_script::Reject(w);
            });
            script.Run([&] { m_window->ViewSearchReports(); });
        }
        {
            ModalScript script;
            script.Then([&](QWidget* w) {
                Row row;
                read(w,
                     {ZOT_SqlReportsDlg::COL_DATE, ZOT_SqlReportsDlg::COL_TIME,
                      ZOT_SqlReportsDlg::COL_RESULTS, ZOT_SqlReportsDlg::COL_SIZE,
                      ZOT_SqlReportsDlg::COL_FILES},
                     &row);
                if (row.size() == 5) {
                    database = {row[0], row[1], row[2] + " Results, " + row[3]};
                    databaseFiles = row[4];
                }
                modal_driver::Shot(w, "trovsrc", shot);
                modal_script::Reject(w);
            });
            script.Run([&] { m_window->ViewDatabaseReports(); });
        }
        EXPECT_TRUE(prompts.GetAsked().empty()) << prompts.GetAsked()[0].text.toStdString();
        EXPECT_EQ(files, (Row{"12-16-2026", "08:00:00", "4 Results, 24 Bytes"}));
        EXPECT_EQ(database, files);
        EXPECT_EQ(databaseFiles, "3");
    }

    // Report 1 stored in Source() beside a header row with a 33-bit id: the browser offers report 1 only;
    // then the server's options name other (where report 1 is another report), which the browser follows.
    // Pictures of both browsers and results under shots.
    void ExpectWideIdLeftOutAndSourceFollowed(const std::string& other, const std::string& shots);

    TempDir m_db;
    std::string m_source;
    ZOT_ConfigObj m_sqlOptions{"Params"};
    StatefulSearchServer m_server;
    cln_test::ClnTestWindow m_window;
};

TEST_F(TrovixClnDbReports, DisabledDatabaseOnlySaysHowToEnableIt) {
    StartWindow(0, Database());
    GuiPromptScript prompts;
    ModalScript script;
    script.Run([&] { m_window->ViewDatabaseReports(); });
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_INFORMATION);
    EXPECT_EQ(prompts.GetAsked()[0].text,
              "In order to enable the reports database, open the 'Options' dialog\n"
              "and specify a valid ODBC data source, user name and password.");
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

TEST_F(TrovixClnDbReports, AnUnknownDataSourceShowsTheDriversText) {
    const std::string source = "DSN=trovix_no_such_source_" + std::to_string(getpid());
    StartWindow(1, source);
    // What the driver manager says about it, asked directly.
    ZOT_SqlInterface direct;
    char expected[4096] = {};
    ASSERT_FALSE(direct.Connect(source.c_str(), "", "", expected, sizeof(expected)));
    ASSERT_NE(expected[0], '\0');
    GuiPromptScript prompts;
    ModalScript script;
    script.Run([&] { m_window->ViewDatabaseReports(); });
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(),
              std::string("Unable to connect to the specified ODBC data source.\n") + expected);
}

TEST_F(TrovixClnDbReports, TheChosenReportOpensInTheResultsWindowWithItsRows) {
    Files music, docs;
    const uint32_t musicId = Store("Music", 4, &music);
    const uint32_t docsId = Store("Docs", 6, &docs);
    StartWindow(1, Database());
    for (const auto& [id, files] : {std::pair{musicId, music}, std::pair{docsId, docs}}) {
        m_server.Model().ResetCalls();
        GuiPromptScript prompts;
        ModalScript script;
        int rows = -1;
        Files shown;
        uint64_t windowReportFiles = 0;
        script.Then(Choose(id, "File Search", &rows));
        script.Then(modal_script::Leave); // the load's progress closes by itself
        script.Then([&](QWidget* w) {
            auto* results = qobject_cast<ZOT_SearchResultsDlg*>(w);
            ASSERT_NE(results, nullptr);
            ZOT_SearchResultsModel* model = results->GetModel();
            const int want = static_cast<int>(files.size());
            EXPECT_TRUE(WaitUntil([&] { return model->rowCount() == want; })) << model->rowCount();
            for (int row = 0; row < model->rowCount(); ++row) {
                tagZOT_FILE_FIND_RESULT* record = nullptr;
                if (model->GetReport()->GetResult(model->GetResultIndex(row), &record) && record)
                    shown[record->fileName] = record->size;
            }
            windowReportFiles = model->GetReport()->GetResultFiles();
            results->reject();
        });
        script.Run([&] { m_window->ViewDatabaseReports(); });
        EXPECT_EQ(rows, 2);
        EXPECT_EQ(shown, files) << "report " << id;
        EXPECT_EQ(windowReportFiles, files.size());
        EXPECT_TRUE(prompts.GetAsked().empty());
        EXPECT_EQ(m_server.Model().Calls("GetCustomRulesObj"), 1u);
        EXPECT_EQ(m_server.Model().Calls("SetCustomRulesObj"), 0u); // nothing changed in them
        EXPECT_EQ(m_window->GetSuspendCount(), 0);
    }
}

TEST_F(TrovixClnDbReports, TheBrowserListsAReportAsTheReportFilesBrowserDoes) {
    ExpectBothBrowsersAgree("database_reports");
}

TEST_F(TrovixClnDbReports, TheBrowserListsAReportAsTheReportFilesBrowserDoesOnPostgres) {
    TROV_REQUIRE_PG(connstr);
    const std::string prefix = sql_test::UniqueName("clndb") + "_";
    sql_test::DropReportTables(*connstr, prefix);
    m_source = *connstr;
    m_sqlOptions.AddField("sql_table_prefix", prefix.c_str());
    ExpectBothBrowsersAgree("database_reports_postgres");
    sql_test::DropReportTables(*connstr, prefix);
}

// A row whose id does not fit is not offered as another report; after the server's data source changes,
// the same id opens the new source's report.
void TrovixClnDbReports::ExpectWideIdLeftOutAndSourceFollowed(const std::string& other,
                                                              const std::string& shots) {
    Files first, second;
    ASSERT_EQ(Store("First", 3, &first), 1u);
    {
        ZOT_SqlManager sql(nullptr, nullptr, &m_sqlOptions);
        ASSERT_TRUE(sql.Connect(Source().c_str(), "", "", nullptr, 0));
        std::string table;
        ASSERT_TRUE(sql.GetTableName("reports", &table));
        // As another version made it: the id column takes 64 bits.
        if (sql.GetServerType() == ZOT_SQL_SERVER_POSTGRESQL)
            ASSERT_TRUE(
                sql.Execute(("ALTER TABLE " + table + " ALTER COLUMN report_id TYPE BIGINT").c_str()));
        ASSERT_TRUE(sql.Execute(("INSERT INTO " + table +
                                 " (report_id, report_key, report_type, label, text_encoding) VALUES "
                                 "(4294967297, 'wide', 208, 'Wide', 0)")
                                    .c_str()));
    }
    StartWindow(1, Source());
    std::string prefix;
    if (m_sqlOptions.GetField("sql_table_prefix", &prefix))
        m_window->GetOptions()->AddField("sql_table_prefix", prefix.c_str());
    // Opens report 1 through the browser: the rows the browser offered and the files the results show.
    auto open = [&](const std::string& shot, int* rows, Files* shown) {
        GuiPromptScript prompts;
        ModalScript script;
        script.Then([&](QWidget* w) {
            modal_driver::Shot(w, "trovsrc", shot.c_str());
            Choose(1, "File Search", rows)(w);
        });
        script.Then(modal_script::Leave);
        script.Then([&](QWidget* w) {
            auto* results = qobject_cast<ZOT_SearchResultsDlg*>(w);
            ASSERT_NE(results, nullptr);
            ZOT_SearchResultsModel* model = results->GetModel();
            EXPECT_TRUE(WaitUntil([&] { return model->rowCount() > 0; }));
            for (int row = 0; row < model->rowCount(); ++row) {
                tagZOT_FILE_FIND_RESULT* record = nullptr;
                if (model->GetReport()->GetResult(model->GetResultIndex(row), &record) && record)
                    (*shown)[record->fileName] = record->size;
            }
            modal_driver::Shot(w, "trovsrc", (shot + "_opened").c_str());
            results->reject();
        });
        script.Run([&] { m_window->ViewDatabaseReports(); });
        EXPECT_TRUE(prompts.GetAsked().empty()) << prompts.GetAsked()[0].text.toStdString();
    };
    int rows = -1;
    Files shown;
    open(shots + "_wide_id", &rows, &shown);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(shown, first);

    // The server's options now name another database, whose report 1 is another report.
    m_source = other;
    ASSERT_EQ(Store("Second", 5, &second), 1u);
    {
        ZOT_SearchConfigUser user(nullptr, nullptr);
        user.SetEnableOdbc(1);
        user.SetOdbcDataSource(other.c_str());
        ZOT_ConfigObj options("Config");
        ASSERT_TRUE(user.Serialize(&options, QEL_SECRETS_PLAIN));
        std::lock_guard<std::mutex> guard(m_server.Model().Lock());
        ASSERT_TRUE(m_server.Model().SetUserConfig(&options, 0xFFFFFFFFu));
    }
    shown.clear();
    open(shots + "_other_source", &rows, &shown);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(shown, second);
}

TEST_F(TrovixClnDbReports, AWideIdIsNotOfferedAndAnotherSourceOpensItsOwnReport) {
    ExpectWideIdLeftOutAndSourceFollowed(sql_test::SqliteConnStr(m_db.Path(), "other.db"),
                                         "database_reports");
}

TEST_F(TrovixClnDbReports, AWideIdIsNotOfferedAndAnotherSourceOpensItsOwnReportOnPostgres) {
    TROV_REQUIRE_PG(connstr);
    const std::string prefix = sql_test::UniqueName("clnwide") + "_";
    const std::string database = sql_test::UniqueName("trov_clnwide");
    const size_t named = connstr->find("Database=");
    ASSERT_NE(named, std::string::npos);
    const size_t end = connstr->find(';', named);
    const std::string other = connstr->substr(0, named) + "Database=" + database +
                              (end == std::string::npos ? std::string() : connstr->substr(end));
    ZOT_SqlInterface admin;
    ASSERT_TRUE(admin.Connect(connstr->c_str(), "", "", nullptr, 0));
    admin.SetReportErrors(0);
    admin.Execute(("DROP DATABASE IF EXISTS " + database).c_str());
    ASSERT_TRUE(admin.Execute(("CREATE DATABASE " + database).c_str())) << admin.GetLastErrorText();
    sql_test::DropReportTables(*connstr, prefix);
    m_source = *connstr;
    m_sqlOptions.AddField("sql_table_prefix", prefix.c_str());
    ExpectWideIdLeftOutAndSourceFollowed(other, "database_reports_postgres");
    sql_test::DropReportTables(*connstr, prefix);
    ASSERT_TRUE(admin.Execute(("DROP DATABASE " + database).c_str())) << admin.GetLastErrorText();
}

TEST_F(TrovixClnDbReports, ABrowserClosedWithoutAChoiceEndsQuietly) {
    Store("Music", 2);
    StartWindow(1, Database());
    GuiPromptScript prompts;
    ModalScript script;
    script.Then(modal_script::Reject);
    script.Run([&] { m_window->ViewDatabaseReports(); });
    EXPECT_TRUE(prompts.GetAsked().empty());
    EXPECT_EQ(m_server.Model().Calls("GetCustomRulesObj"), 0u);
}

TEST_F(TrovixClnDbReports, OtherReportTypesAreRefused) {
    const uint32_t id = Store("Space", 2, nullptr, ZOT_SQL_REPORT_DISK_SPACE);
    StartWindow(1, Database());
    GuiPromptScript prompts;
    ModalScript script;
    script.Then(Choose(id, "Disk Space Analysis"));
    script.Run([&] { m_window->ViewDatabaseReports(); });
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Unsupported report type.");
    EXPECT_EQ(m_server.Model().Calls("GetCustomRulesObj"), 0u);
}

TEST_F(TrovixClnDbReports, CancellingALargeLoadStopsItAndOpensNothing) {
    const uint32_t id = Store("Big", 50001);
    StartWindow(1, Database());
    LogCapture log;
    GuiPromptScript prompts;
    ModalScript script;
    script.Then(Choose(id));
    script.Then(modal_script::Reject);
    script.Run([&] { m_window->ViewDatabaseReports(); });
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"sqlReportsDialog", "progressDialog"}));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_INFORMATION);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
    // The reader itself stopped (maybe after the window was given back): nobody waited for the whole report.
    EXPECT_TRUE(WaitUntil([] { return ZOT_ClnDbReports::GetAbandonedLoads() == 0; }));
    EXPECT_EQ(log.Count("ZOT_SqlManager::LoadReport: stopped while reading report"), 1u);
    EXPECT_EQ(m_server.Model().Calls("GetCustomRulesObj"), 0u);
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

// Another program holds the database while the chosen report loads: Cancel gives the window back at once,
// the load ends by itself once the database answers, and neither logs an error.
TEST_F(TrovixClnDbReports, CancelWhileTheDatabaseHoldsTheLoadReturnsAtOnce) {
    const uint32_t id = Store("Held", 10);
    StartWindow(1, Database());
    ASSERT_TRUE(WaitUntil([] { return ZOT_ClnDbReports::GetAbandonedLoads() == 0; }));
    const uint32_t errorsBefore = m_window->GetErrorCount();
    ZOT_SqlInterface holder;
    char error[4096] = {};
    ASSERT_TRUE(holder.Connect(Database().c_str(), "", "", error, sizeof(error))) << error;
    GuiPromptScript prompts;
    ModalScript script;
    std::chrono::steady_clock::time_point cancelled;
    script.Then([&](QWidget* w) {
        // Taken once the browser has read its list: from here on every reader waits for the holder.
        ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
        Choose(id)(w);
    });
    script.Then([&](QWidget* w) {
        cancelled = std::chrono::steady_clock::now();
        modal_script::Reject(w);
    });
    script.Run([&] { m_window->ViewDatabaseReports(); });
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - cancelled)
            .count();
    const uint32_t abandoned = ZOT_ClnDbReports::GetAbandonedLoads();
    EXPECT_TRUE(holder.Execute("ROLLBACK"));
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"sqlReportsDialog", "progressDialog"}));
    // The window came back while the holder still held the database (it lets go only below), the load
    // still waiting on it. The bound only catches a Cancel that sits out a long time-out of its own: it
    // takes about 0.2 s on a quiet machine, and 5 s leaves room for one twenty times slower.
    EXPECT_EQ(abandoned, 1u) << "the load did not wait on the database";
    EXPECT_LT(waited, 5000) << "Cancel held the window for " << waited << " ms";
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
    // Let go, the load ends and frees what it held.
    EXPECT_TRUE(WaitUntil([] { return ZOT_ClnDbReports::GetAbandonedLoads() == 0; }));
    EXPECT_EQ(m_window->GetErrorCount(), errorsBefore) << "a cancel logged an error";
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

// The connection string of the test server split into the data source, its role and the role's password.
struct PgLogin {
    std::string source, user, password;
};
PgLogin SplitPgLogin(const std::string& connstr) {
    PgLogin login;
    size_t start = 0;
    while (start <= connstr.size()) {
        size_t end = connstr.find(';', start);
        if (end == std::string::npos) end = connstr.size();
        const std::string part = connstr.substr(start, end - start);
        if (part.rfind("Uid=", 0) == 0)
            login.user = part.substr(4);
        else if (part.rfind("Pwd=", 0) == 0)
            login.password = part.substr(4);
        else if (!part.empty())
            login.source += (login.source.empty() ? "" : ";") + part;
        start = end + 1;
    }
    return login;
}

TEST_F(TrovixClnDbReports, ThePasswordTypedInOptionsOpensAPasswordProtectedDatabase) {
    TROV_REQUIRE_PG(connstr);
    const PgLogin login = SplitPgLogin(*connstr);
    ASSERT_FALSE(login.password.empty());
    StartWindow(1, login.source, login.user);
    // Without a password the server refuses the role.
    {
        GuiPromptScript prompts;
        ModalScript script;
        script.Run([&] { m_window->ViewDatabaseReports(); });
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_TRUE(
            prompts.GetAsked()[0].text.startsWith("Unable to connect to the specified ODBC data source."));
    }
    // Typed once in the Options dialog: it reaches the server, and the profile keeps it sealed.
    {
        GuiPromptScript prompts;
        ModalScript script;
        script.Then([&](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>("odbcPassword");
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            EXPECT_TRUE(field->text().isEmpty());
            ASSERT_TRUE(modal_driver::Fill(w, "odbcPassword", login.password.c_str()));
            modal_driver::Press(w, "ok");
        });
        script.Run([&] { m_window->AdvancedOptions(); });
    }
    {
        ZOT_ConfigObj* stored = nullptr;
        ASSERT_TRUE(m_server.Model().GetUserConfig(&stored));
        std::unique_ptr<ZOT_ConfigObj> owned(stored);
        std::string sent;
        stored->GetField("OdbcPassword", &sent);
        EXPECT_EQ(sent, login.password);
    }
    EXPECT_STREQ(m_window->GetClientProfile()->GetOdbcPassword(), login.password.c_str());
    {
        // No field of the stored profile holds it in clear; read back through the key it comes out whole.
        ZOT_ConfigObj stored("Config");
        uint32_t error = 0, type = 0;
        ASSERT_TRUE(stored.Load(m_window.ProfilePath().c_str(), &error, &type)) << error;
        std::function<bool(ZOT_ConfigObj*)> holds = [&](ZOT_ConfigObj* obj) {
            for (ZOT_Field* f = obj->GetHead(); f; f = f->GetNext()) {
                if (f->IsConfigObj() ? holds(static_cast<ZOT_ConfigObj*>(f))
                                     : (f->GetValue() && login.password == f->GetValue()))
                    return true;
            }
            return false;
        };
        EXPECT_FALSE(holds(&stored)) << "the profile holds the database password in clear";
        QEL_Config product(0xFFFFFFFFu);
        ZOT_SearchConfigUser reread(&product, nullptr);
        ASSERT_TRUE(reread.Init(&product, "_client"));
        ASSERT_TRUE(reread.LoadConfig(&product, &error)) << error;
        EXPECT_EQ(reread.GetOdbcPassword(), login.password);
    }
    // Now the browser of the database opens; the Options dialog shows the field empty again.
    {
        GuiPromptScript prompts;
        ModalScript script;
        script.Then(modal_script::Reject);
        script.Run([&] { m_window->ViewDatabaseReports(); });
        EXPECT_EQ(script.ShownClasses(), std::vector<std::string>{"ZOT_SqlReportsDlg"});
        EXPECT_TRUE(prompts.GetAsked().empty()) << prompts.GetAsked()[0].text.toStdString();
    }
    {
        ModalScript script;
        script.Then([&](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>("odbcPassword");
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->text().isEmpty());
            modal_script::Reject(w);
        });
        script.Run([&] { m_window->AdvancedOptions(); });
    }
}

} // namespace trovix_cln_db_reports_test
