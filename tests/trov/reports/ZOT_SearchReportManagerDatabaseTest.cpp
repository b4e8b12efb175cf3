// The report store over a shared report database whose rows another server, another version or a person
// may have written: rows changed by hand in SQLite and PostgreSQL are read as someone else's data.
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/protocol/ZOT_FailureReason.h"
#include "libtrov/reports/ZOT_ResultsTable.h"
#include "trov/reports/StoreTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zot_search_report_manager_database_test {

using store_test::StoreFolder;

// PostgreSQL's ODBC driver does not free what a statement naming a missing column made: under the leak
// checker of the sanitizer build those cases run on SQLite alone, in the plain build on both.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif
#else
constexpr bool kLeaksChecked = false;
#endif

// A report of count file results named "<label>-<k>" of size k + 1 under one folder.
std::unique_ptr<ZOT_SearchReport> MakeReport(const std::string& label, uint32_t count,
                                             const char* time = "10:00:00") {
    std::unique_ptr<ZOT_SearchReport> report = store_test::MakeReport(label, "gamma", "2026-12-16", time);
    const uint32_t pathId = report->GetPathHash()->GetPathId("/data");
    for (uint32_t k = 0; k < count; ++k) {
        const std::string name = label + "-" + std::to_string(k);
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.type = ZOT_RESULT_TYPE_FILE;
        record.pathId = pathId;
        record.size = k + 1;
        uint32_t error = 0;
        EXPECT_EQ(report->AddResultRecord(record, nullptr, &error), 1);
    }
    return report;
}

// One report database (the test's parameter: "sqlite" or "postgresql") under a table prefix of its own,
// and a report store that reads it.
class ReportDatabase : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "postgresql") {
            TROV_REQUIRE_PG(pg);
            m_connection = *pg;
        } else {
            m_connection = sql_test::SqliteConnStr(m_folder.dir.Path());
        }
        m_prefix = sql_test::UniqueName("rdb") + "_";
        sql_test::DropReportTables(m_connection, m_prefix);
        m_params.AddField("sql_table_prefix", m_prefix.c_str());
        m_folder.user.SetEnableOdbc(1);
        m_folder.user.SetOdbcDataSource(m_connection.c_str());
        m_store = std::make_unique<ZOT_SearchReportManager>(nullptr, &m_folder.user, &m_params);
        ASSERT_EQ(m_store->Init(), 1);
        m_manager = std::make_unique<ZOT_SqlManager>(nullptr, nullptr, &m_params);
        char error[4096] = {};
        ASSERT_EQ(m_manager->Connect(m_connection.c_str(), "", "", error, sizeof(error)), 1) << error;
    }
    void TearDown() override {
        if (m_manager && m_manager->IsConnected()) sql_test::DropReportTables(m_connection, m_prefix);
    }

    // Stores the report as a server would; its id.
    uint32_t Store(const ZOT_SearchReport& report) {
        uint32_t id = 0xFFFFFFFF;
        EXPECT_EQ(m_manager->ExportReport(&report, &id), 1) << m_manager->GetLastErrorText();
        return id;
    }
    // Runs a statement of the test's own, as a person with a database tool would.
    void Exec(const std::string& sql) {
        EXPECT_EQ(m_manager->Execute(sql.c_str()), 1) << sql << ": " << m_manager->GetLastErrorText();
    }
    std::string Table(const char* name) const { return m_prefix + name; }

    // The database list as a client gets it (id, label), newest first.
    std::vector<std::pair<uint32_t, std::string>> Listed() {
        ZOT_ConfigObj object("Index");
        EXPECT_EQ(
            m_store->WithIndex([&](ZOT_SearchReportIndex& index) { return index.Serialize(1, &object); }), 1);
        ZOT_SearchReportIndex copy(nullptr, nullptr, nullptr);
        EXPECT_EQ(copy.Deserialize(&object), 1);
        std::vector<std::pair<uint32_t, std::string>> rows;
        for (auto* item = copy.GetHead(); item; item = item->GetNext())
            rows.emplace_back(item->GetData()->GetReportId(), item->GetData()->GetLabel());
        return rows;
    }

    StoreFolder m_folder;
    std::string m_connection, m_prefix;
    ZOT_ConfigObj m_params{"Params"};
    std::unique_ptr<ZOT_SearchReportManager> m_store;
    std::unique_ptr<ZOT_SqlManager> m_manager; // made once the prefix is set: it reads it when made
};

INSTANTIATE_TEST_SUITE_P(Backends, ReportDatabase, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

// A row whose id is wider than 32 bits (or negative, or "no id") would be listed, opened and deleted as
// another report: it is named and left alone, and the real report keeps its id.
TEST_P(ReportDatabase, ARowWhoseIdDoesNotFitIsNamedAndLeftAlone) {
    const uint32_t real = Store(*MakeReport("real", 2));
    ASSERT_EQ(real, 1u);
    // As another version made it: the id column takes 64 bits.
    if (m_manager->GetServerType() == ZOT_SQL_SERVER_POSTGRESQL)
        Exec("ALTER TABLE " + Table("reports") + " ALTER COLUMN report_id TYPE BIGINT");
    for (const char* id : {"4294967297", "4294967295", "-3"})
        Exec("INSERT INTO " + Table("reports") +
             " (report_id, report_key, report_type, report_date, report_time, host_name, label, "
             "text_encoding, "
             "start_time, stop_time) VALUES (" +
             id + ", 'k" + id + "', 208, '2026-12-16', '11:00:00', 'gamma', 'forged " + id + "', 0, 0, 0)");
    ZOT_CaptureLogSink log;
    EXPECT_EQ(Listed(), (std::vector<std::pair<uint32_t, std::string>>{{real, "real"}}));
    ZOT_SearchReportInfo info;
    ASSERT_EQ(m_store->GetReportInfo(1, real, &info), 1);
    EXPECT_STREQ(info.GetLabel(), "real");
    for (const char* id : {"4294967297", "4294967295", "-3"})
        EXPECT_TRUE(log.Contains("report row report_id " + std::string(id) + " (2026-12-16 11:00:00)", 4))
            << id;

    // Nor is such a row taken for a report that is stored already.
    std::unique_ptr<ZOT_SearchReport> twin = MakeReport("twin", 0, "11:00:00");
    uint32_t stored = 0;
    EXPECT_EQ(m_manager->IsReportStored(twin.get(), &stored), 0);
    EXPECT_EQ(m_manager->IsReportExists(208, "2026-12-16", "11:00:00", "gamma", &stored), 0);

    // The real report is deleted by its own id only.
    ASSERT_EQ(m_store->DeleteReport(1, real, 1), 1);
    EXPECT_TRUE(Listed().empty());
}

// The names of the results of a report, in their order.
std::vector<std::string> Names(const ZOT_SearchReport& report) {
    std::vector<std::string> names;
    const uint32_t count = report.GetFilePool() ? report.GetFilePool()->GetResultCount() : 0;
    for (uint32_t k = 0; k < count; ++k) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (report.GetResult(k, &record) && ZOT_IsResultVisible(record)) names.emplace_back(record->fileName);
    }
    return names;
}

// A cached database report is the report its rows hold now: another data source, a report stored anew
// under the id, or rows changed by hand are read again; the display follows the report it was made for.
TEST_P(ReportDatabase, ACachedReportIsWhatItsRowsHoldNow) {
    const uint32_t first = Store(*MakeReport("first", 3));
    ZOT_SearchReportManager::ReportPtr read;
    ASSERT_EQ(m_store->GetReport(1, first, &read), 1);
    EXPECT_EQ(Names(*read), (std::vector<std::string>{"first-0", "first-1", "first-2"}));
    ZOT_SearchReportManager::ReportPtr again;
    ASSERT_EQ(m_store->GetReport(1, first, &again), 1);
    EXPECT_EQ(again, read) << "unchanged rows are served from the cache";
    ZOT_SearchReportManager::DisplayPtr display;
    ASSERT_EQ(m_store->GetReportDisplay(first, &display, read), 1);

    // Rows changed by hand in the same database.
    Exec("UPDATE " + Table("report_results") + " SET file_name = 'renamed' WHERE result_index = 1");
    Exec("DELETE FROM " + Table("report_results") + " WHERE result_index = 2");
    ASSERT_EQ(m_store->GetReport(1, first, &read), 1);
    EXPECT_EQ(Names(*read), (std::vector<std::string>{"first-0", "renamed"}));
    EXPECT_EQ(read->GetResultCount(), 2u);
    ZOT_SearchReportManager::DisplayPtr changed;
    ASSERT_EQ(m_store->GetReportDisplay(first, &changed, read), 1);
    EXPECT_NE(changed, display) << "categories counted from the old rows";

    // Another data source whose report of the same id is another report: SQLite another file, PostgreSQL
    // other tables.
    const bool sqlite = std::string(GetParam()) == "sqlite";
    const std::string otherConnection =
        sqlite ? sql_test::SqliteConnStr(m_folder.dir.Path(), "other.db") : m_connection;
    const std::string otherPrefix = sqlite ? m_prefix : sql_test::UniqueName("rdbo") + "_";
    ZOT_ConfigObj otherParams("Params");
    otherParams.AddField("sql_table_prefix", otherPrefix.c_str());
    {
        ZOT_SqlManager other(nullptr, nullptr, &otherParams);
        ASSERT_EQ(other.Connect(otherConnection.c_str(), "", "", nullptr, 0), 1);
        uint32_t id = 0;
        ASSERT_EQ(other.ExportReport(MakeReport("second", 5).get(), &id), 1);
        ASSERT_EQ(id, first);
    }
    m_folder.user.SetOdbcDataSource(otherConnection.c_str());
    m_params.DeleteField("sql_table_prefix");
    m_params.AddField("sql_table_prefix", otherPrefix.c_str());
    ASSERT_EQ(m_store->GetReport(1, first, &read), 1);
    EXPECT_STREQ(read->GetLabel(), "second");
    EXPECT_EQ(read->GetResultCount(), 5u);
    if (!sqlite) sql_test::DropReportTables(otherConnection, otherPrefix);
}

// Everything a reader shows of a report: label, inputs, summary fields, and each result's folder, name,
// owner, size and times.
std::string Described(const ZOT_SearchReport& report) {
    std::string text = std::string(report.GetLabel()) + "\n";
    for (auto* input = report.GetInputs()->GetHead(); input; input = input->GetNext())
        text += std::string("input ") + input->GetName() + "\n";
    for (ZOT_Field* field = report.GetResults()->GetHead(); field; field = field->GetNext())
        text += std::string("field ") + field->GetName() + "=" + (field->GetValue() ? field->GetValue() : "") +
                "\n";
    const uint32_t count = report.GetFilePool() ? report.GetFilePool()->GetResultCount() : 0;
    for (uint32_t k = 0; k < count; ++k) {
        tagZOT_FILE_FIND_RESULT* r = nullptr;
        if (!report.GetResult(k, &r) || !ZOT_IsResultVisible(r)) continue;
        char full[4096];
        report.GetFullName(r, full, sizeof(full));
        ZOT_UserInfo* owner = nullptr;
        const bool owned = r->ownerId && report.GetUserList()->GetUserInfo(r->ownerId, &owner) && owner;
        text += std::string(full) + "|" + (owned ? owner->GetUserName() : "-") + "|" + std::to_string(r->size) +
                "|" + std::to_string(r->fileDate.creationTime) + "," + std::to_string(r->fileDate.lastWriteTime) +
                "\n";
    }
    return text;
}

// A copy is served only while every column of every row it was read from is as it was: a change to any
// of them, though it keeps every length and count, is read again.
TEST_P(ReportDatabase, AnyChangeToARowOfTheReportIsReadAgain) {
    std::unique_ptr<ZOT_SearchReport> made = MakeReport("cached", 0);
    made->GetInputs()->AddItemToTail(0u, "/data");
    made->GetResults()->AddField("Searched", "1");
    const uint32_t pathId = made->GetPathHash()->GetPathId("/data");
    for (uint32_t k = 0; k < 3; ++k) {
        const std::string name = "cached-" + std::to_string(k);
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.pathId = pathId;
        record.size = 10;
        record.fileDate = {100, 200, 300};
        ASSERT_EQ(made->AddResultRecord(record, "alice", nullptr), 1);
    }
    const uint32_t id = Store(*made);
    const std::string where = " WHERE report_id = " + std::to_string(id);
    const struct Case {
        const char* table;
        const char* set;
    } cases[] = {
        {"report_results", "file_name = 'cached-9' WHERE result_index = 1 AND"}, // same length
        {"report_dirs", "path = '/CHANGED' WHERE"},
        {"report_owners", "owner_name = 'alicE' WHERE"},
        {"report_fields", "field_value = '2' WHERE"},
        {"report_inputs", "input_text = '/dat2' WHERE"},
        {"report_results", "ctime = 101 WHERE result_index = 0 AND"},
        {"report_results", "mtime = 199 WHERE result_index = 2 AND"}, // the same maximum
        {"reports", "label = 'CACHED' WHERE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.set);
        ZOT_SearchReportManager::ReportPtr read, again;
        ASSERT_EQ(m_store->GetReport(1, id, &read), 1);
        ASSERT_EQ(m_store->GetReport(1, id, &again), 1);
        EXPECT_EQ(again, read) << "unchanged rows are served from the cache";
        const std::string before = Described(*read);
        Exec("UPDATE " + Table(c.table) + " SET " + c.set + where.substr(6));
        ZOT_SearchReport fresh;
        ASSERT_EQ(m_manager->LoadReport(id, &fresh), 1) << m_manager->GetFailureText();
        ASSERT_NE(Described(fresh), before) << "the change shows in a read of the rows";
        ASSERT_EQ(m_store->GetReport(1, id, &again), 1);
        EXPECT_EQ(Described(*again), Described(fresh));
    }
}

// The rows decide how many results a report has, whatever its header row says; a report with more rows
// than one read may take is refused with the reason before any is read.
TEST_P(ReportDatabase, TheRowsDecideTheResultsAndTooManyAreRefused) {
    const uint32_t id = Store(*MakeReport("three", 3));
    std::vector<const char*> counts = {"0", "2000003", "NULL"};
    // Only SQLite keeps a text in a number column.
    if (std::string(GetParam()) == "sqlite") counts.push_back("'abc'");
    for (const char* count : counts) {
        SCOPED_TRACE(count);
        Exec("UPDATE " + Table("reports") + " SET result_count = " + count + ", result_space = " + count +
             ", result_files = " + count);
        ZOT_SearchReport report;
        ASSERT_EQ(m_store->LoadReport(1, id, &report, nullptr), 1);
        EXPECT_EQ(report.GetResultCount(), 3u);
        EXPECT_EQ(report.GetResultFiles(), 3u);
        EXPECT_EQ(report.GetResultSpace(), 6u);
    }
    m_manager->SetMaxLoadResults(2);
    ZOT_SearchReport report;
    EXPECT_EQ(m_manager->LoadReport(id, &report), 0);
    EXPECT_EQ(m_manager->GetFailureText(),
              "report 1 has 3 result rows, more than the 2 one report may be read with: not loaded");
    EXPECT_EQ(report.GetResultCount(), 0u);
}

// One bound for the save and every read: a report with more rows for any table than a read takes is
// refused by the save with the reason, storing nothing; rows added to any table past it by someone else
// are refused by the read, naming the table.
TEST_P(ReportDatabase, OneBoundForTheSaveAndEveryTableOfTheRead) {
    // A report of so many visible results (all in /data), folders, owners and inputs, and three fields.
    auto build = [](uint32_t results, uint32_t folders, uint32_t owners, uint32_t inputs) {
        std::unique_ptr<ZOT_SearchReport> report = MakeReport("bound", 0);
        for (uint32_t k = 0; k < inputs; ++k)
            report->GetInputs()->AddItemToTail(0u, ("/in/" + std::to_string(k)).c_str());
        // MakeReport's "/data" is the first.
        for (uint32_t k = 1; k < folders; ++k)
            report->GetPathHash()->GetPathId(("/data/" + std::to_string(k)).c_str());
        for (uint32_t k = 0; k < 3; ++k)
            report->GetResults()->AddField(("field" + std::to_string(k)).c_str(), "v");
        const uint32_t made = std::max(results, owners);
        for (uint32_t k = 0; k < made; ++k) {
            const std::string name = "f" + std::to_string(k);
            const std::string owner = "owner" + std::to_string(k % owners);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = report->GetPathHash()->GetPathId("/data");
            EXPECT_EQ(report->AddResultRecord(record, owner.c_str(), nullptr), 1);
        }
        for (uint32_t k = results; k < made; ++k)
            EXPECT_EQ(report->DeleteResult(k), 1);
        return report;
    };
    m_manager->SetMaxLoadResults(3);
    const struct Save {
        uint32_t results, folders, owners, inputs;
        const char* words;
    } saves[] = {{4, 1, 1, 0, "4 results"}, {2, 4, 1, 0, "4 folders"}, {2, 1, 4, 0, "4 owners"},
                 {2, 1, 1, 4, "4 inputs"}};
    for (const Save& save : saves) {
        SCOPED_TRACE(save.words);
        uint32_t id = 0;
        EXPECT_EQ(m_manager->ExportReport(build(save.results, save.folders, save.owners, save.inputs).get(), &id),
                  0);
        EXPECT_EQ(m_manager->GetFailureText(),
                  "the report has " + std::string(save.words) +
                      ", more than the 3 one database report may be read with: not stored in the database");
    }
    EXPECT_TRUE(Listed().empty());

    // Stored within the bound, then read with a smaller one: each table past it is refused in turn.
    const uint32_t stored = Store(*build(3, 3, 3, 3));
    m_manager->SetMaxLoadResults(2);
    const struct Read {
        const char* table;
        const char* words;
        const char* oneRow;
    } reads[] = {{"report_inputs", "input", "position = 2"},
                 {"report_dirs", "folder", "path = '/data/2'"},
                 {"report_owners", "owner", "owner_name = 'owner2'"},
                 {"report_fields", "summary field", "position = 2"},
                 {"report_results", "result", "result_index = 2"}};
    for (const Read& read : reads) {
        SCOPED_TRACE(read.table);
        ZOT_SearchReport report;
        ASSERT_EQ(m_manager->LoadReport(stored, &report), 0);
        EXPECT_EQ(m_manager->GetFailureText(), "report " + std::to_string(stored) + " has 3 " + read.words +
                                                   " rows, more than the 2 one report may be read with: not loaded");
        EXPECT_EQ(report.GetResultCount(), 0u);
        std::string stamp;
        EXPECT_EQ(m_manager->GetReportStamp(stored, &stamp), 0) << "the stamp reads what a load reads";
        // The next table's turn: this one back within the bound.
        Exec("DELETE FROM " + Table(read.table) + " WHERE report_id = " + std::to_string(stored) + " AND " +
             read.oneRow);
    }
    ZOT_SearchReport report;
    EXPECT_EQ(m_manager->LoadReport(stored, &report), 1) << m_manager->GetFailureText();
    EXPECT_EQ(report.GetResultCount(), 2u);
}

// Each limit keeps its own store: "Keep Last Report Files" prunes the report files after an add, "Keep Last
// Database Reports" the database after a save, and neither touches the other's reports.
TEST_P(ReportDatabase, EachKeepLimitPrunesItsOwnStore) {
    m_folder.user.SetMaxReportFiles(2);
    m_folder.user.SetMaxReportsInDatabase(3);
    // A server's save: through a manager that reads the server's configuration.
    ZOT_SqlManager server(nullptr, &m_folder.user, &m_params);
    ASSERT_EQ(server.Connect(m_connection.c_str(), "", "", nullptr, 0), 1);
    std::vector<uint32_t> database;
    for (uint32_t k = 0; k < 5; ++k) {
        uint32_t id = 0;
        ASSERT_EQ(server.ExportReport(MakeReport("db" + std::to_string(k), 1).get(), &id), 1)
            << server.GetFailureText();
        database.push_back(id);
        uint32_t added = 0;
        ASSERT_EQ(m_store->AddReport(nullptr, MakeReport("file" + std::to_string(k), 1).get(), &added, nullptr), 1);
    }
    std::vector<std::string> files;
    m_store->WithIndex([&](ZOT_SearchReportIndex& index) {
        for (auto* item = index.GetHead(); item; item = item->GetNext())
            files.emplace_back(item->GetData()->GetLabel());
        return 0;
    });
    EXPECT_EQ(files, (std::vector<std::string>{"file3", "file4"}));
    std::vector<std::string> stored;
    for (const auto& [id, label] : Listed())
        stored.push_back(label);
    EXPECT_EQ(stored, (std::vector<std::string>{"db4", "db3", "db2"}));
    ZOT_SearchReport oldest;
    EXPECT_EQ(m_manager->LoadReport(database[1], &oldest), 0);
    EXPECT_EQ(m_manager->GetFailureText(), "report " + std::to_string(database[1]) + " is not in the database");
}

// The database list names each report's command, and its figures are counted from its results (here the
// row lacks them).
TEST_P(ReportDatabase, TheListNamesTheCommandAndCountsWhatTheRowLacks) {
    Store(*MakeReport("listed", 3));
    Exec("UPDATE " + Table("reports") + " SET result_count = NULL, result_space = NULL, result_files = NULL");
    ZOT_ConfigObj object("Index");
    ASSERT_EQ(m_store->WithIndex([&](ZOT_SearchReportIndex& index) { return index.Serialize(1, &object); }),
              1);
    ZOT_SearchReportIndex copy(nullptr, nullptr, nullptr);
    ASSERT_EQ(copy.Deserialize(&object), 1);
    ASSERT_EQ(copy.Count(), 1u);
    const ZOT_SearchReportInfo* info = copy.GetHead()->GetData();
    EXPECT_STREQ(info->GetCommandName(), "Find Logs");
    EXPECT_EQ(info->GetResultCount(), 3u);
    EXPECT_EQ(info->GetResultFiles(), 3u);
    EXPECT_EQ(info->GetResultSpace(), 6u);
}

// A row that cannot be part of a report makes its report fail with a reason for the user that names the
// row and why (the first error line, which a refused remote call hands its client); the other reports
// still load.
TEST_P(ReportDatabase, AnUnreadableRowNamesItselfAndTheOtherReportsLoad) {
    const bool sqlite = std::string(GetParam()) == "sqlite";
    const std::string results = Table("report_results");
    const std::string longText =
        sqlite ? "replace(hex(zeroblob(5000000)), '0', 'x')" : "repeat('x', 10000000)";
    struct Case {
        const char* what;
        std::string change;
        std::string reason;
    } const cases[] = {
        {"all NULL but the report id", "INSERT INTO " + results + " (report_id) VALUES (?)",
         // NULLs sort first in SQLite, last in PostgreSQL.
         std::string(sqlite ? "row 1 of " : "row 3 of ") + results + " (result_index NULL) has no file name"},
        {"a folder that is not there",
         "INSERT INTO " + results + " (report_id, result_index, dir_id, file_name) VALUES (?, 7, 99, 'lost')",
         "row 3 of " + results + " (result_index 7) is in folder 99, which the report's folders lack"},
        {"a 10 MB file name",
         "INSERT INTO " + results + " (report_id, result_index, dir_id, file_name) VALUES (?, 5, 0, " +
             longText + ")",
         "row 3 of " + results + " (result_index 5) has a file name of 10000000 bytes, longer than 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t bad = Store(*MakeReport("bad", 2));
        const uint32_t good = Store(*MakeReport("good", 2));
        std::string change = c.change;
        change.replace(change.find('?'), 1, std::to_string(bad));
        Exec(change);
        const std::string expected = "Cannot access report - " + std::to_string(bad) + ": report " +
                                     std::to_string(bad) + ": " + c.reason;
        {
            ZOT_FailureReason reason;
            ZOT_SearchReportManager::ReportPtr read;
            EXPECT_EQ(m_store->GetReport(1, bad, &read), 0);
            EXPECT_EQ(reason.GetText(), expected);
        }
        ZOT_SearchReportManager::ReportPtr read;
        ASSERT_EQ(m_store->GetReport(1, good, &read), 1);
        EXPECT_EQ(Names(*read), (std::vector<std::string>{"good-0", "good-1"}));
    }

    // A column the reader needs is gone: the database's own words.
    if (!sqlite && kLeaksChecked) return;
    const uint32_t id = Store(*MakeReport("columns", 1));
    Exec("ALTER TABLE " + results + " DROP COLUMN rule_name");
    ZOT_FailureReason reason;
    EXPECT_EQ(m_store->LoadReport(1, id, nullptr, nullptr) + m_store->GetReport(1, id, nullptr), 0);
    EXPECT_NE(reason.GetText().find("Cannot access report - " + std::to_string(id) + ": report " +
                                    std::to_string(id) + ": its results cannot be read: "),
              std::string::npos)
        << reason.GetText();
    EXPECT_NE(reason.GetText().find("rule_name"), std::string::npos) << reason.GetText();
}

// Seven saves at once, each through a connection of its own as servers make them, into one database: each
// waits for the others' write lock, and every report is stored under an id of its own.
class ReportDatabaseThreads : public ReportDatabase {};
INSTANTIATE_TEST_SUITE_P(Backends, ReportDatabaseThreads, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(ReportDatabaseThreads, SevenSavesAtOnceAllStore) {
    // A fixed clock and zone: the saves' times then never call the C library's time zone code, whose own
    // lock ThreadSanitizer cannot see.
    const ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1781000000, 0), 60);
    ASSERT_EQ(Store(*MakeReport("first", 1)), 1u); // the tables exist before the servers start
    constexpr int kSaves = 7;
    std::vector<std::unique_ptr<ZOT_SqlManager>> servers;
    for (int k = 0; k < kSaves; ++k) {
        servers.push_back(std::make_unique<ZOT_SqlManager>(nullptr, nullptr, &m_params));
        char error[4096] = {};
        ASSERT_EQ(servers.back()->Connect(m_connection.c_str(), "", "", error, sizeof(error)), 1) << error;
    }
    std::vector<uint32_t> ids(kSaves, 0xFFFFFFFF);
    std::vector<std::string> failures(kSaves);
    std::atomic<int> ready{0};
    std::vector<std::thread> saves;
    for (int k = 0; k < kSaves; ++k)
        saves.emplace_back([&, k] {
            std::unique_ptr<ZOT_SearchReport> report = MakeReport("run" + std::to_string(k), 200);
            // All start together, so that their transactions overlap.
            ++ready;
            while (ready.load() < kSaves)
                std::this_thread::yield();
            if (!servers[k]->ExportReport(report.get(), &ids[k])) failures[k] = servers[k]->GetFailureText();
        });
    for (std::thread& save : saves)
        save.join();
    for (int k = 0; k < kSaves; ++k)
        EXPECT_EQ(failures[k], "") << k;
    std::set<uint32_t> distinct(ids.begin(), ids.end());
    distinct.insert(1);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kSaves + 1));
    EXPECT_EQ(Listed().size(), static_cast<size_t>(kSaves + 1));
}

// Saves, deletes and results-table exports at once, each through a connection of its own, into one database:
// every writer waits for the others' write lock, none is refused for it. On SQLite a transaction that reads
// before its first write would be refused the write lock at once ("database is locked") instead of waiting.
TEST_P(ReportDatabaseThreads, DeletesAndExportsRacingSavesAllSucceed) {
    const ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1781000000, 0), 60);
    constexpr int kEach = 3;
    const std::string results = sql_test::UniqueName("rdbx");
    Exec("DROP TABLE IF EXISTS " + results);
    std::vector<uint32_t> doomed;
    for (int k = 0; k < kEach; ++k)
        doomed.push_back(Store(*MakeReport("doomed" + std::to_string(k), 50)));
    // The results table exists before the writers start: they race on its rows, not on making it.
    std::unique_ptr<ZOT_SearchReport> exported = MakeReport("exported", 200);
    uint32_t rows = 0;
    ASSERT_EQ(ZOT_SaveResultsTable(m_manager.get(), exported.get(), nullptr, results.c_str(), &rows, nullptr,
                                   nullptr),
              1)
        << m_manager->GetLastErrorText();
    ASSERT_EQ(rows, 200u);

    enum Kind { kSave, kDelete, kExport };
    struct Writer {
        Kind kind;
        int n;
    };
    std::vector<Writer> writers;
    for (int k = 0; k < kEach; ++k)
        for (Kind kind : {kSave, kDelete, kExport})
            writers.push_back({kind, k});
    std::vector<std::unique_ptr<ZOT_SqlManager>> servers;
    for (size_t k = 0; k < writers.size(); ++k) {
        servers.push_back(std::make_unique<ZOT_SqlManager>(nullptr, nullptr, &m_params));
        char error[4096] = {};
        ASSERT_EQ(servers.back()->Connect(m_connection.c_str(), "", "", error, sizeof(error)), 1) << error;
    }
    std::vector<std::string> failures(writers.size());
    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (size_t k = 0; k < writers.size(); ++k)
        threads.emplace_back([&, k] {
            const Writer& w = writers[k];
            ZOT_SqlManager& sql = *servers[k];
            std::unique_ptr<ZOT_SearchReport> report = MakeReport("run" + std::to_string(w.n), 200);
            ++ready;
            while (ready.load() < writers.size())
                std::this_thread::yield();
            uint32_t id = 0;
            std::string reason;
            switch (w.kind) {
            case kSave:
                if (!sql.ExportReport(report.get(), &id)) failures[k] = "save: " + sql.GetFailureText();
                break;
            case kDelete:
                if (!sql.DeleteReport(doomed[w.n])) failures[k] = "delete: " + sql.GetLastErrorText();
                break;
            case kExport:
                if (!ZOT_SaveResultsTable(&sql, report.get(), nullptr, results.c_str(), nullptr, nullptr, &reason))
                    failures[k] = "export: " + reason;
                break;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t k = 0; k < writers.size(); ++k)
        EXPECT_EQ(failures[k], "") << k;
    std::set<std::string> labels;
    for (const auto& [id, label] : Listed())
        labels.insert(label);
    EXPECT_EQ(labels, (std::set<std::string>{"run0", "run1", "run2"}));
    std::unique_ptr<ZOT_SqlStatement> count = m_manager->Prepare(("SELECT COUNT(*) FROM " + results).c_str());
    int64_t stored = 0;
    ASSERT_TRUE(count && count->Execute() && count->Fetch() && count->GetInt64(1, &stored));
    count.reset();
    EXPECT_EQ(stored, 200 * (kEach + 1));
    Exec("DROP TABLE " + results);
}

// The next id comes from what is stored: a row with an id no report can have, even once deleted, never
// stops the saves; the id of a deleted newest report is not given again.
TEST_P(ReportDatabase, TheNextIdComesFromTheStoredReports) {
    ASSERT_EQ(Store(*MakeReport("one", 1)), 1u);
    if (m_manager->GetServerType() == ZOT_SQL_SERVER_POSTGRESQL)
        Exec("ALTER TABLE " + Table("reports") + " ALTER COLUMN report_id TYPE BIGINT");
    Exec("INSERT INTO " + Table("reports") + " (report_id, report_key, report_type, text_encoding) VALUES " +
         "(4294967297, 'wide', 208, 0)");
    EXPECT_EQ(Store(*MakeReport("two", 1)), 2u);
    Exec("DELETE FROM " + Table("reports") + " WHERE report_id = 4294967297");
    const uint32_t three = Store(*MakeReport("three", 1));
    EXPECT_EQ(three, 3u);
    ASSERT_EQ(m_store->DeleteReport(1, three, 1), 1);
    EXPECT_EQ(Store(*MakeReport("four", 1)), 4u);
}

// A save the database refuses says the database's own reason.
TEST_P(ReportDatabase, ARefusedSaveGivesTheDatabasesReason) {
    if (std::string(GetParam()) == "postgresql" && kLeaksChecked)
        GTEST_SKIP() << "PostgreSQL's ODBC driver does not free what a statement on a missing column made";
    ASSERT_EQ(Store(*MakeReport("one", 1)), 1u);
    Exec("ALTER TABLE " + Table("report_results") + " DROP COLUMN rule_data");
    uint32_t id = 0;
    EXPECT_EQ(m_manager->ExportReport(MakeReport("two", 2).get(), &id), 0);
    EXPECT_NE(m_manager->GetFailureText().find("rule_data"), std::string::npos)
        << m_manager->GetFailureText();
    EXPECT_EQ(Listed().size(), 1u);
    // As the web's task and the GUI's progress tell it.
    std::unique_ptr<ZOT_SearchReport> report = MakeReport("three", 2);
    ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
    ASSERT_EQ(reporter.StartProcess(m_manager.get(), report.get(), 0, ZOT_REPORTER_OP_STORE), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return reporter.GetProcessStatus() != ZOT_STATUS_RUNNING; }));
    const std::string status = reporter.GetStatusString();
    EXPECT_EQ(status.rfind("Cannot save SQL database report: the database refused it: ", 0), 0u) << status;
    EXPECT_NE(status.find("rule_data"), std::string::npos) << status;
}

} // namespace zot_search_report_manager_database_test
