/*
 * Checks the report database manager first without a connection (captions, id counters, schema
 * texts, table names) and then against live servers. Both live tests run through ExerciseTables,
 * which connects, expects the tables to be in place, opens a second manager on the same database
 * and sends texts through a results table and back. SQLite gets a new file in a temporary folder,
 * while PostgreSQL may be shared, so that test uses a prefix of its own and calls DropTables
 * before and after. Log checks need the capture sink to exist before the call that logs.
 */
#include "AdminTestUtil.h"
#include "SqlTestUtil.h"
#include "ZOT_CaptureLogSink.h"
#include "ZOT_SqlManager.h"
#include "ZOT_SqlReportList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using admin_test::TempDir;

// Type 205 lies between known numbers and still gets the invalid caption, the same as 0 and the
// largest value, so the lookup has to go by single numbers and not by a range from 201 to 208.
TEST(ZOT_SqlReportInfo, TypeCaptions) {
    struct Case {
        uint32_t type;
        const char* caption;
    } const cases[] = {{201, "Duplicate Files"}, {202, "Disk Space Analysis"}, {203, "File Classification"},
                       {204, "Disk Change Monitor"}, {205, "Invalid Report Type"}, {208, "File Search"},
                       {0, "Invalid Report Type"}, {0xFFFFFFFF, "Invalid Report Type"}};
    for (const Case& c : cases) {
        ZOT_SqlReportInfo info;
        info.SetReportType(c.type);
        EXPECT_STREQ(info.GetTypeDescription(), c.caption) << c.type;
    }
}

// A getter returns the current number and raises it afterwards: set to 5, the calls give 5 and
// then 6.
TEST(ZOT_SqlManager, CountersHandOutThenRaise) {
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    manager.SetNextDirId(5);
    EXPECT_EQ(manager.GetNextDirId(), 5u);
    EXPECT_EQ(manager.GetNextDirId(), 6u);
    // There is no stop at the top: the largest 32-bit value is handed out once, then the counter
    // wraps to 0.
    manager.SetNextGroupId(0xFFFFFFFF);
    EXPECT_EQ(manager.GetNextGroupId(), 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetNextGroupId(), 0u);
    manager.SetNextClassId(1);
    manager.SetNextSetId(2);
    EXPECT_EQ(manager.GetNextClassId(), 1u);
    EXPECT_EQ(manager.GetNextSetId(), 2u);
    EXPECT_EQ(manager.GetNextSetId(), 3u);
}

// EXPECT_STREQ tells a null from an empty text, so a server type without a keyword must give ""
// and not null.
TEST(ZOT_SqlManager, AutoIncrementByServerType) {
    struct Case {
        uint32_t type;
        const char* keyword;
    } const cases[] = {{0, "IDENTITY(1,1)"}, {1, "AUTO_INCREMENT"}, {2, ""}, {3, ""}, {0xFFFFFFFF, ""}};
    for (const Case& c : cases) {
        ZOT_SqlManager manager(nullptr, nullptr, nullptr);
        manager.SetServerType(c.type);
        EXPECT_STREQ(manager.GetAutoIncrement(), c.keyword) << c.type;
    }
}

TEST(ZOT_SqlManager, MissingSchemaIsLoggedOnceAndEmpty) {
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    EXPECT_NE(std::string(manager.GetTableSchema("reports")).find("report_id"), std::string::npos);
    // The sink is made between the lookup that succeeds and the one that fails, so the entries
    // counted below come from the unknown name.
    ZOT_CaptureLogSink log;
    EXPECT_STREQ(manager.GetTableSchema("no_such_table"), "");
    size_t count = 0;
    for (const auto& entry : log.GetEntries())
        count += entry.level == 5 && entry.text == "Invaid SQL table schema name - no_such_table";
    EXPECT_EQ(count, 1u);
}

// A prefix that gives an unusable name is dropped as a whole in favour of "trv_", not repaired.
// The last prefix has 63 characters, so it is the joined name that gets too long: with "reports"
// it comes to 70.
TEST(ZOT_SqlManager, TablePrefixMustMakeValidNames) {
    struct Case {
        const char* prefix;
        const char* table;
    } const cases[] = {{"acme_", "acme_reports"},
                       {"x; DROP TABLE y; --", "trv_reports"},
                       {"9lives_", "trv_reports"},
                       {"", "trv_reports"},
                       {"a_very_long_prefix_that_makes_the_names_longer_than_sixty_four_", "trv_reports"}};
    for (const Case& c : cases) {
        ZOT_ConfigObj params("Params");
        params.AddField("sql_table_prefix", c.prefix);
        ZOT_CaptureLogSink log;
        ZOT_SqlManager manager(nullptr, nullptr, &params);
        std::string table;
        ASSERT_TRUE(manager.GetTableName("reports", &table));
        EXPECT_EQ(table, c.table) << c.prefix;
    }
}

namespace {

// The checks shared by both servers: tables made once, names checked, results table with hostile texts.
void ExerciseTables(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    // No CreateTables call comes before the existence check below, so Connect itself has to leave
    // the tables in place.
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    std::string reports;
    ASSERT_TRUE(manager.GetTableName("reports", &reports));
    EXPECT_TRUE(manager.IsTableExists(reports.c_str()));
    EXPECT_TRUE(manager.CreateTables()); // again: nothing to do
    EXPECT_FALSE(manager.IsTableExists((prefix + "missing").c_str()));
    // A text that is no plain table name, and a null, are answered like an absent table instead of
    // reaching the server as SQL.
    EXPECT_FALSE(manager.IsTableExists("x; DROP TABLE y"));
    EXPECT_FALSE(manager.IsTableExists(nullptr));

    // A second manager on the same database finds the tables in place.
    ZOT_SqlManager second(nullptr, nullptr, &params);
    // A caller that does not want the error text may pass a null buffer of size 0.
    ASSERT_TRUE(second.Connect(connection.c_str(), "", "", nullptr, 0));
    // The id starts at 7, so finding 0xFFFFFFFF afterwards proves that a miss writes the output
    // too.
    uint32_t id = 7;
    EXPECT_FALSE(second.IsReportExists(208, "2024-01-01", "10:00:00", "host", &id));
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_FALSE(second.DeleteReport(12345));

    // The results table of the export to a named table takes hostile texts as bound values.
    std::string results = prefix + "export";
    ZOT_CaptureLogSink log;
    EXPECT_FALSE(manager.CreateResultsTable("bad name; --"));
    ASSERT_TRUE(manager.CreateResultsTable(results.c_str()));
    std::unique_ptr<ZOT_SqlStatement> insert = manager.PrepareResultsInsert(results.c_str());
    ASSERT_TRUE(insert);
    // The first text names the real reports table, so if it ran as SQL the last existence check
    // would fail. The middle one holds multi-byte UTF-8 that has to come back byte for byte.
    const std::vector<std::string> names = {"it's; DROP TABLE " + reports + "; --", "Grüße \xE6\x97\xA5\xE6\x9C\xAC",
                                            "'); DELETE FROM " + reports + " --"};
    for (size_t i = 0; i < names.size(); ++i) {
        // One prepared statement serves all the rows, so the values of the row before are cleared
        // first.
        insert->ClearBindings();
        ASSERT_TRUE(insert->BindInt32(1, static_cast<int32_t>(i)));
        ASSERT_TRUE(insert->BindText(2, "2024-03-31 02:30:00"));
        ASSERT_TRUE(insert->BindText(3, "2024-03-31 03:30:00"));
        ASSERT_TRUE(insert->BindText(4, "2024-12-31 23:59:59"));
        // Larger than 32 bits can hold: a size cut to 32 bits would read back as 705032704.
        ASSERT_TRUE(insert->BindInt64(5, 5000000000LL));
        ASSERT_TRUE(insert->BindText(6, "o'wner"));
        ASSERT_TRUE(insert->BindText(7, "NA"));
        ASSERT_TRUE(insert->BindText(8, "NA"));
        ASSERT_TRUE(insert->BindText(9, names[i].c_str()));
        ASSERT_TRUE(insert->Execute()) << insert->GetLastErrorText();
    }
    // Ordering by id restores the order of insertion, which the comparison with names needs.
    // Result columns count from 1, so name is 2 and fsize is 3.
    std::unique_ptr<ZOT_SqlStatement> read =
        manager.Prepare(("SELECT id, name, fsize FROM " + results + " ORDER BY id").c_str());
    ASSERT_TRUE(read && read->Execute());
    std::vector<std::string> got;
    std::string text;
    while (read->Fetch()) {
        ASSERT_TRUE(read->GetText(2, &text));
        got.push_back(text);
        int64_t size = 0;
        EXPECT_TRUE(read->GetInt64(3, &size));
        EXPECT_EQ(size, 5000000000LL);
    }
    EXPECT_EQ(got, names);
    EXPECT_TRUE(manager.IsTableExists(reports.c_str())); // the decoy statements did nothing
    // DropTables goes by the manager's list of schemas and not by this name, so the results table
    // is dropped here.
    manager.Execute(("DROP TABLE " + results).c_str());
}

void DropTables(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    // The base class connects without the manager's own Connect, which would first make the very
    // tables that are to go.
    if (!manager.ZOT_SqlInterface::Connect(connection.c_str(), "", "", nullptr, 0))
        return;
    // On a database without these tables each DROP fails, which is expected here and not worth
    // reporting.
    manager.SetReportErrors(0);
    for (ZOT_Field* field = manager.GetTableSchemas()->GetHead(); field; field = field->GetNext()) {
        std::string table;
        if (manager.GetTableName(field->GetName(), &table))
            manager.Execute(("DROP TABLE " + table).c_str());
    }
}

} // namespace

// The database file is new with each TempDir, so a fixed prefix is enough and nothing has to be
// dropped.
TEST(ZOT_SqlManager, TablesOnSqlite) {
    TempDir dir;
    std::string connection = "Driver=" + admin_test::SqliteDriver() + ";Database=" + dir.File("reports.db");
    ExerciseTables(connection, "trv_");
}

TEST(ZOT_SqlManager, TablesOnPostgresql) {
    // Without a connection string the macro ends the test here, by a skip or a failure, so the
    // optional holds a value in the lines below.
    ADMIN_REQUIRE_PG(connection);
    std::string prefix = admin_test::UniquePrefix("trvt");
    // The prefix contains the process id, which the system reuses, so tables left by an earlier
    // run could carry the same names.
    DropTables(*connection, prefix);
    ExerciseTables(*connection, prefix);
    DropTables(*connection, prefix);
}

TEST(ZOT_SqlManager, ConnectFailureGivesTheDriverText) {
    ZOT_CaptureLogSink log;
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    char error[4096] = {};
    EXPECT_FALSE(manager.Connect("NoSuchDataSource_trovix", "user", "pw-not-logged", error, sizeof(error)));
    EXPECT_STRNE(error, "");
    EXPECT_FALSE(log.Contains("pw-not-logged"));
    // Loading a list through a manager whose connection failed has to return false.
    ZOT_SqlReportList list;
    EXPECT_FALSE(list.Load(&manager, 208, 1, 1));
}
