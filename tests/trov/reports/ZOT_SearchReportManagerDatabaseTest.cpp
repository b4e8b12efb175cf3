// The report store over a shared report database whose rows another server, another version or a person
// may have written: rows changed by hand in SQLite and PostgreSQL are read as someone else's data.
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "trov/reports/StoreTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zot_search_report_manager_database_test {

using store_test::StoreFolder;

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
        EXPECT_EQ(m_store->WithIndex([&](ZOT_SearchReportIndex& index) { return index.Serialize(1, &object); }),
                  1);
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
             " (report_id, report_key, report_type, report_date, report_time, host_name, label, text_encoding, "
             "start_time, stop_time) VALUES (" +
             id + ", 'k" + id + "', 208, '2026-12-16', '11:00:00', 'gamma', 'forged " + id + "', 0, 0, 0)");
    ZOT_CaptureLogSink log;
    EXPECT_EQ(Listed(), (std::vector<std::pair<uint32_t, std::string>>{{real, "real"}}));
    ZOT_SearchReportInfo info;
    ASSERT_EQ(m_store->GetReportInfo(1, real, &info), 1);
    EXPECT_STREQ(info.GetLabel(), "real");
    for (const char* id : {"4294967297", "4294967295", "-3"})
        EXPECT_TRUE(log.Contains("report row report_id " + std::string(id) + " (2026-12-16 11:00:00)", 4)) << id;

    // Nor is such a row taken for a report that is stored already.
    std::unique_ptr<ZOT_SearchReport> twin = MakeReport("twin", 0, "11:00:00");
    uint32_t stored = 0;
    EXPECT_EQ(m_manager->IsReportStored(twin.get(), &stored), 0);
    EXPECT_EQ(m_manager->IsReportExists(208, "2026-12-16", "11:00:00", "gamma", &stored), 0);

    // The real report is deleted by its own id only.
    ASSERT_EQ(m_store->DeleteReport(1, real, 1), 1);
    EXPECT_TRUE(Listed().empty());
}

} // namespace zot_search_report_manager_database_test
