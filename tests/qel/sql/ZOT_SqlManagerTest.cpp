/*
 * Stores search reports in real databases through ZOT_SqlManager and checks what comes back, on a
 * SQLite file in a temporary folder and on a PostgreSQL server. The checks shared by both are the
 * Exercise functions, which take a connection string and a table prefix. A manager must be
 * connected first, which also makes its tables; ExportReport then hands out the id by which
 * LoadReport, ZOT_SqlReportList and DeleteReport find the report again. ResultLines, Owners and
 * Shown flatten a report to plain values, so a source and its loaded copy can be compared.
 * StopAtProgress and WriterAtProgress act from inside a progress call, which puts a stop or
 * another connection's commit at a known point.
 */
#include "libqel/sql/ZOT_SqlManager.h"
#include "common/MountNamespaceRun.h"
#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/sql/ZOT_SqlReportList.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using admin_test::TempDir;

// The codes have a gap: 205 lies between known types and must give the same caption as 0 and
// 0xFFFFFFFF, so a plain check of the range 201 to 208 would not do.
TEST(ZOT_SqlReportInfo, TypeCaptions) {
    struct Case {
        uint32_t type;
        const char* caption;
    } const cases[] = {{201, "Duplicate Files"},     {202, "Disk Space Analysis"},
                       {203, "File Classification"}, {204, "Disk Change Monitor"},
                       {205, "Invalid Report Type"}, {208, "File Search"},
                       {0, "Invalid Report Type"},   {0xFFFFFFFF, "Invalid Report Type"}};
    for (const Case& c : cases) {
        ZOT_SqlReportInfo info;
        info.SetReportType(c.type);
        EXPECT_STREQ(info.GetTypeDescription(), c.caption) << c.type;
    }
}

// A getter returns the present value and then raises it, so a set value is itself the first one
// handed out: 5, then 6. The counters are 32 bits wide and wrap without an error, which is why
// 0xFFFFFFFF is followed by 0. None of this needs a connection.
TEST(ZOT_SqlManager, CountersHandOutThenRaise) {
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    manager.SetNextDirId(5);
    EXPECT_EQ(manager.GetNextDirId(), 5u);
    EXPECT_EQ(manager.GetNextDirId(), 6u);
    manager.SetNextGroupId(0xFFFFFFFF);
    EXPECT_EQ(manager.GetNextGroupId(), 0xFFFFFFFFu);
    EXPECT_EQ(manager.GetNextGroupId(), 0u);
    manager.SetNextClassId(1);
    manager.SetNextSetId(2);
    EXPECT_EQ(manager.GetNextClassId(), 1u);
    EXPECT_EQ(manager.GetNextSetId(), 2u);
    EXPECT_EQ(manager.GetNextSetId(), 3u);
}

// The keyword depends on the server type alone, so it can be asked for before a connection is
// made. Unknown types must still give a string, since EXPECT_STREQ tells a null pointer from an
// empty text.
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
    // The sink starts after the good lookup of "reports", so the entries counted below come from
    // the bad name alone. The text is compared as a whole, spelling included, and a change to the
    // message must be made here too.
    ZOT_CaptureLogSink log;
    EXPECT_STREQ(manager.GetTableSchema("no_such_table"), "");
    size_t count = 0;
    for (const auto& entry : log.GetEntries())
        count += entry.level == 5 && entry.text == "Invaid SQL table schema name - no_such_table";
    EXPECT_EQ(count, 1u);
}

// The prefix is judged by the full table names it makes. The long one has 63 characters and would
// fit in 64 by itself, but with "reports" it comes to 70, so the default trv_ is used in its
// place.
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
    // Connect makes the tables itself: the existence check below holds although CreateTables has
    // not been called yet.
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    std::string reports;
    ASSERT_TRUE(manager.GetTableName("reports", &reports));
    EXPECT_TRUE(manager.IsTableExists(reports.c_str()));
    EXPECT_TRUE(manager.CreateTables()); // again: nothing to do
    EXPECT_FALSE(manager.IsTableExists((prefix + "missing").c_str()));
    EXPECT_FALSE(manager.IsTableExists("x; DROP TABLE y"));
    EXPECT_FALSE(manager.IsTableExists(nullptr));

    // A second manager on the same database finds the tables in place.
    ZOT_SqlManager second(nullptr, nullptr, &params);
    // The caller may do without the error text by passing a null buffer of size 0.
    ASSERT_TRUE(second.Connect(connection.c_str(), "", "", nullptr, 0));
    // Starts at a value that is neither a miss nor a likely id, so the check below proves that a
    // miss writes 0xFFFFFFFF and doesn't just leave the variable alone.
    uint32_t id = 7;
    EXPECT_FALSE(second.IsReportExists(208, "2024-01-01", "10:00:00", "host", &id));
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_FALSE(second.DeleteReport(12345));

    // The results table of the export to a named table takes hostile texts as bound values.
    std::string results = prefix + "export";
    ZOT_CaptureLogSink log;
    EXPECT_FALSE(manager.CreateResultsTable("bad name; --"));
    ASSERT_TRUE(manager.CreateResultsTable(results.c_str()));
    // One prepared statement serves all three rows. Its bindings are cleared before each row, so a
    // parameter left unbound by mistake could not carry over the value of the row before.
    std::unique_ptr<ZOT_SqlStatement> insert = manager.PrepareResultsInsert(results.c_str());
    ASSERT_TRUE(insert);
    const std::vector<std::string> names = {"it's; DROP TABLE " + reports + "; --",
                                            "Grüße \xE6\x97\xA5\xE6\x9C\xAC",
                                            "'); DELETE FROM " + reports + " --"};
    for (size_t i = 0; i < names.size(); ++i) {
        insert->ClearBindings();
        ASSERT_TRUE(insert->BindInt32(1, static_cast<int32_t>(i)));
        // Parameters are numbered from 1. On this date 02:30 falls in the hour that Central
        // European clocks skip, and the insert must take it all the same.
        ASSERT_TRUE(insert->BindText(2, "2024-03-31 02:30:00"));
        ASSERT_TRUE(insert->BindText(3, "2024-03-31 03:30:00"));
        ASSERT_TRUE(insert->BindText(4, "2024-12-31 23:59:59"));
        // 5000000000 is above 4294967295, so the size needs a 64-bit parameter and a 64-bit
        // column; the loop below reads it back in full.
        ASSERT_TRUE(insert->BindInt64(5, 5000000000LL));
        ASSERT_TRUE(insert->BindText(6, "o'wner"));
        ASSERT_TRUE(insert->BindText(7, "NA"));
        ASSERT_TRUE(insert->BindText(8, "NA"));
        ASSERT_TRUE(insert->BindText(9, names[i].c_str()));
        ASSERT_TRUE(insert->Execute()) << insert->GetLastErrorText();
    }
    // Without the ORDER BY the rows could come in any order, while the comparison with names
    // expects the order of insertion. The ids bound above are the loop index, so sorting by them
    // restores it.
    std::unique_ptr<ZOT_SqlStatement> read =
        manager.Prepare(("SELECT id, name, fsize FROM " + results + " ORDER BY id").c_str());
    ASSERT_TRUE(read && read->Execute());
    std::vector<std::string> got;
    std::string text;
    while (read->Fetch()) {
        // Result columns count from 1 like the parameters: 2 is name and 3 is fsize in the SELECT
        // above.
        ASSERT_TRUE(read->GetText(2, &text));
        got.push_back(text);
        int64_t size = 0;
        EXPECT_TRUE(read->GetInt64(3, &size));
        EXPECT_EQ(size, 5000000000LL);
    }
    EXPECT_EQ(got, names);
    EXPECT_TRUE(manager.IsTableExists(reports.c_str())); // the decoy statements did nothing
    manager.Execute(("DROP TABLE " + results).c_str());
}

// A report full of texts that break naive SQL: quotes, semicolons, comment marks, non-ASCII letters,
// and bytes that are not UTF-8 (file names may hold any byte).
struct HostileReport {
    ZOT_SearchReport report;
    // Fills the report when it is built. The checks in here are EXPECT, because a fatal ASSERT
    // returns a void expression, which a constructor may not do.
    HostileReport() {
        report.SetDate("2024/03/31");
        report.SetTime("12:34:56");
        report.SetHostName("h\xFFst'; DROP TABLE x; --");
        report.SetUserName("J\xC3\xBCrgen \"J\" O'Neil");
        report.SetReportTitle("Report'); DELETE FROM trv_reports; --");
        report.SetCommandName("Find \xE6\x97\xA5\xE6\x9C\xAC; files");
        report.SetLabel("label \\x41 \xFE");
        report.SetInputSignature("sig'\"");
        report.SetInputDescription("/data/Tom & Jerry's");
        report.SetStatusString("2 Results, 5 GB");
        report.SetGlobalId("{1234-abcd}");
        report.SetVersion("1.0 'beta'");
        report.SetComment("multi\nline\tcomment \\ end \x01");
        report.SetReportStatus(3);
        report.SetCommandId(42);
        report.SetProcessStatus(1);
        report.SetErrorCount(2);
        report.SetSearchFlags(0x2 | 0x4 | 0x8);
        report.SetTotalDirs(17);
        report.SetTotalFiles(1234);
        // Needs more than 32 bits, so a total cut to an unsigned 32-bit value would show up when
        // the header fields are compared.
        report.SetTotalSpace(9000000000ull);
        report.SetExcludedDirs(1);
        report.SetStartTime(133500000000000000ull);
        // Both times are above 2 to the power of 53, where a double no longer holds every whole
        // number. The final digits 789 survive only if the value is stored and read as an exact
        // integer.
        report.SetStopTime(133500000123456789ull);
        report.SetProcessTime(1500);
        report.SetAbsTime(133500000000000000ull);
        // 1234 * 1000 / 1500 has a repeating fraction, so a driver that returns 15 digits gives a
        // slightly different double. The comparison after the load allows for this.
        report.SetFilesPerSec(822.6666666666666);
        report.GetInputs()->AddItemToTail(0u, "/data/Tom & Jerry's");
        report.GetInputs()->AddItemToTail(1u, "/lists/it's; --.txt");
        report.GetResults()->AddField("Total Dirs", "17");
        report.GetResults()->AddField("Search Results", "it's \xFF");
        struct File {
            const char* dir;
            const char* name;
            const char* owner;
            const char* rule;
            const char* data;
            uint32_t type;
            uint64_t size;
        } const files[] = {
            {"/data/it's; --", "a'; DROP TABLE trv_reports; --.txt", "alice", "0.1", "it's", 0,
             5000000000ull},
            {"/data/Gr\xC3\xBC\xC3\x9F"
             "e",
             "\xE6\x97\xA5\xE6\x9C\xAC.doc", "bob'", nullptr, nullptr, 0, 0},
            {"/data/bad\xFF", "bad\xFF\x01name \\x41", "alice", "0.2", "\xFE", 0, 77},
            {"/data/it's; --", "sub dir", nullptr, nullptr, nullptr, 1, 4096},
            {"/data/it's; --", "deleted.txt", "carol", nullptr, nullptr, 0, 1},
        };
        for (const File& f : files) {
            // The empty braces zero the record, so a field that is not set below is 0 or null and
            // not a leftover from the stack.
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = f.name;
            record.ruleName = f.rule;
            record.ruleData = f.data;
            record.type = f.type;
            // Three of the five entries name the same folder. The record holds the folder's id and
            // not its text, so the path must come back through the path hash after a load.
            record.pathId = report.GetPathHash()->GetPathId(f.dir);
            record.attributes = f.type == 1 ? 16u : 1u;
            record.filterMark = 1;
            record.size = f.size;
            // The creation time depends on the size, which gives the five records different
            // values. The last access time has all 64 bits set and does not fit a signed 64-bit
            // column as a positive number, so the store has to bring it back unchanged by some
            // other way.
            record.fileDate = {133400000000000000ull + f.size, 133400000000000001ull, 0xFFFFFFFFFFFFFFFFull};
            EXPECT_TRUE(report.AddResultRecord(record, f.owner, nullptr));
        }
        // Index 4 is deleted.txt, the last entry added. Four results stay visible, three files and
        // one folder, with 5000000000 + 0 + 77 + 4096 = 5000004173 bytes.
        EXPECT_TRUE(report.DeleteResult(4)); // never stored
    }
};

// Visible results as "<dir>/<name>|owner|rule|data|type|size|times|attributes|mark".
std::vector<std::string> ResultLines(const ZOT_SearchReport& report) {
    // Built for comparing two reports, so it holds names and not ids: the folder and the owner are
    // looked up, and ids may differ between the stored report and its copy. The lines keep the
    // order of the pool, which makes a changed order of results a failure as well.
    std::vector<std::string> lines;
    const uint32_t count = report.GetFilePool()->GetResultCount();
    for (uint32_t i = 0; i < count; ++i) {
        tagZOT_FILE_FIND_RESULT* r = nullptr;
        // A deleted result can still have a place in the pool, so the loop runs over the pool's
        // count and skips what is not visible. The source of a report with deletions then compares
        // equal to a copy that was stored without them.
        if (!report.GetResult(i, &r) || !ZOT_IsResultVisible(r)) continue;
        char full[4096];
        report.GetFullName(r, full, sizeof(full));
        ZOT_UserInfo* owner = nullptr;
        // An owner id of 0 means that no owner was given. It is shown as "-", and so is an id that
        // the user list cannot resolve.
        std::string ownerName = r->ownerId && report.GetUserList()->GetUserInfo(r->ownerId, &owner) && owner
                                    ? owner->GetUserName()
                                    : "-";
        // A null rule is written as the word null, so a rule that was null before the export and
        // an empty text after the load would not compare equal.
        lines.push_back(std::string(full) + "|" + ownerName + "|" + (r->ruleName ? r->ruleName : "null") +
                        "|" + (r->ruleData ? r->ruleData : "null") + "|" + std::to_string(r->type) + "|" +
                        std::to_string(r->size) + "|" + std::to_string(r->fileDate.creationTime) + "," +
                        std::to_string(r->fileDate.lastWriteTime) + "," +
                        std::to_string(r->fileDate.lastAccessTime) + "|" + std::to_string(r->attributes) +
                        "|" + std::to_string(r->filterMark));
    }
    return lines;
}

// Sums up the user list as name to number of files and bytes. The map sorts by name, so neither
// the order of the list nor the ids of the users matter in a comparison.
std::map<std::string, std::pair<uint32_t, uint64_t>> Owners(const ZOT_SearchReport& report) {
    std::map<std::string, std::pair<uint32_t, uint64_t>> owners;
    // Users without a file are left out. The source may still list carol, whose single file was
    // deleted, while the loaded report need not know her.
    for (auto* item = report.GetUserList()->GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->GetTotalFiles())
            owners[item->GetData()->GetUserName()] = {item->GetData()->GetTotalFiles(),
                                                      item->GetData()->GetTotalSpace()};
    return owners;
}

// Store, find, list, read back and delete a hostile report.
void ExerciseReportStore(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    HostileReport hostile;
    const ZOT_SearchReport& source = hostile.report;

    // The same report is exported twice on purpose: ExportReport doesn't look for duplicates, it
    // stores a second copy under an id of its own. A caller that wants one copy has to ask first.
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(manager.ExportReport(&source, &first)) << manager.GetLastErrorText();
    ASSERT_TRUE(manager.ExportReport(&source, &second));
    EXPECT_NE(first, second);

    // Found by its texts exactly; the newest of two equal reports first.
    uint32_t found = 0;
    EXPECT_TRUE(
        manager.IsReportExists(208, source.GetDate(), source.GetTime(), source.GetHostName(), &found));
    EXPECT_EQ(second, found);
    // Each row differs from the stored report in one value: type, date, time or host. The host
    // rows also show that the match is exact in letter case, that an escaped spelling of the byte
    // FF is not taken for the byte itself, and that a quote cannot widen the condition.
    struct Miss {
        uint32_t type;
        const char* date;
        const char* time;
        const char* host;
    } const misses[] = {
        {201, "2024/03/31", "12:34:56", source.GetHostName()},
        {208, "2024/03/30", "12:34:56", source.GetHostName()},
        {208, "2024/03/31", "12:34:57", source.GetHostName()},
        {208, "2024/03/31", "12:34:56", "h\\xFFst'; DROP TABLE x; --"}, // the stored form is not the text
        {208, "2024/03/31", "12:34:56", "H\xFFST'; DROP TABLE X; --"},
        {208, "2024/03/31", "12:34:56", "' OR '1'='1"},
    };
    for (const Miss& m : misses) {
        EXPECT_FALSE(manager.IsReportExists(m.type, m.date, m.time, m.host, &found)) << m.host;
        // The variable held a real id before the loop, so a miss must overwrite it; a caller that
        // ignores the return value cannot go on with an old id.
        EXPECT_EQ(0xFFFFFFFFu, found);
    }

    // Listed, newest first, with the texts byte for byte and the result totals.
    ZOT_SqlReportList list;
    // With 0 as the third argument the newest report comes first; the call with 1 further down
    // puts the oldest first.
    ASSERT_TRUE(list.Load(&manager, 208, 0, 1));
    ASSERT_EQ(2u, list.Count());
    ZOT_SqlReportInfo* info = list.GetHead()->GetData();
    EXPECT_EQ(second, info->GetReportId());
    EXPECT_EQ(second, list.GetHead()->GetId());
    EXPECT_EQ(208u, info->GetReportType());
    EXPECT_EQ(3u, info->GetReportStatus());
    EXPECT_STREQ(source.GetHostName(), info->GetHostName());
    EXPECT_STREQ(source.GetUserName(), info->GetUserName());
    EXPECT_STREQ(source.GetReportTitle(), info->GetReportTitle());
    EXPECT_STREQ(source.GetLabel(), info->GetLabel());
    EXPECT_STREQ(source.GetInputSignature(), info->GetInputSignature());
    EXPECT_STREQ(source.GetInputDescription(), info->GetInputDescription());
    EXPECT_EQ(2024u, info->GetDate()->year);
    EXPECT_EQ(31u, info->GetDate()->day);
    EXPECT_EQ(34u, info->GetTime()->minute);
    EXPECT_EQ(3u, info->GetTotalFiles()); // four visible results, one of them a directory
    // The bytes include the folder's 4096 although the count of files leaves the folder out.
    EXPECT_EQ(5000000000ull + 77 + 4096, info->GetTotalSpace());
    ASSERT_TRUE(list.Load(&manager, 208, 1, 1));
    EXPECT_EQ(first, list.GetHead()->GetId());
    // Load replaces what the list held, here two entries, and finding nothing of the type is a
    // success with an empty list, not a failure.
    ASSERT_TRUE(list.Load(&manager, 201, 1, 1));
    EXPECT_EQ(0u, list.Count());

    // Read back: every header field, input, summary field, result and owner.
    ZOT_SearchReport loaded;
    ASSERT_TRUE(manager.LoadReport(first, &loaded));
    EXPECT_EQ(first, loaded.GetReportId());
    // The expected header is copied from the source and given the id of the stored copy, since the
    // id is the one header value that the database decides.
    ZOT_SearchReportInfo expected(source);
    expected.SetReportId(first);
    ZOT_ConfigObj want("Header"), got("Header");
    ASSERT_TRUE(expected.Serialize(&want));
    ASSERT_TRUE(static_cast<const ZOT_SearchReportInfo&>(loaded).Serialize(&got));
    // The loop goes over the fields that the source wrote, so a header field added to Serialize
    // later is checked here without a change. A field that appears in the loaded header alone
    // would not be noticed.
    for (ZOT_Field* field = want.GetHead(); field; field = field->GetNext()) {
        if (strcmp(field->GetName(), "FilesPerSec") == 0) continue; // drivers give 15 digits: below
        std::string value;
        EXPECT_TRUE(got.GetField(field->GetName(), &value)) << field->GetName();
        EXPECT_EQ(std::string(field->GetValueView()), value) << field->GetName();
    }
    // With 15 digits the value comes back as 822.666666666667, about 4e-13 away from the source
    // and well inside the tolerance.
    EXPECT_NEAR(source.GetFilesPerSec(), loaded.GetFilesPerSec(), 1e-9);
    EXPECT_STREQ(source.GetVersion(), loaded.GetVersion());
    EXPECT_STREQ(source.GetComment(), loaded.GetComment());
    EXPECT_EQ(source.GetSearchFlags(), loaded.GetSearchFlags());
    EXPECT_EQ(1, loaded.GetResults()->IsEqual(source.GetResults()));
    ASSERT_EQ(2u, loaded.GetInputs()->Count());
    // The inputs keep their order and their number: the list file was added second with 1, and
    // must be second with 1 again.
    EXPECT_STREQ("/lists/it's; --.txt", loaded.GetInputs()->GetHead()->GetNext()->GetName());
    EXPECT_EQ(1u, loaded.GetInputs()->GetHead()->GetNext()->GetData());
    EXPECT_EQ(ResultLines(source), ResultLines(loaded));
    EXPECT_EQ(4u, ResultLines(loaded).size());
    // The totals by owner are compared separately from the result lines, because the lines would
    // still match if the names came back but the files and bytes of each user were not counted
    // again.
    EXPECT_EQ(Owners(source), Owners(loaded));
    EXPECT_FALSE(manager.LoadReport(12345, &loaded));

    // Deleted from every table; the other copy stays.
    EXPECT_TRUE(manager.DeleteReport(second));
    // Deleting is not silent about a missing report: the second call for the same id finds nothing
    // and returns false.
    EXPECT_FALSE(manager.DeleteReport(second));
    EXPECT_FALSE(manager.LoadReport(second, &loaded));
    EXPECT_TRUE(
        manager.IsReportExists(208, source.GetDate(), source.GetTime(), source.GetHostName(), &found));
    EXPECT_EQ(first, found);
    EXPECT_TRUE(manager.DeleteReport(first));
    EXPECT_FALSE(
        manager.IsReportExists(208, source.GetDate(), source.GetTime(), source.GetHostName(), &found));
    ASSERT_TRUE(list.Load(&manager, 208, 1, 1));
    EXPECT_EQ(0u, list.Count());
    // Both copies are gone by now and the tables held nothing else, so the whole table can be
    // counted without a condition on the id. A row left behind would belong to no report, and
    // could be read into a later one that got the same id.
    for (const char* table :
         {"report_inputs", "report_dirs", "report_owners", "report_fields", "report_results"}) {
        std::string name;
        ASSERT_TRUE(manager.GetTableName(table, &name));
        std::unique_ptr<ZOT_SqlStatement> rows = manager.Prepare(("SELECT COUNT(*) FROM " + name).c_str());
        ASSERT_TRUE(rows && rows->Execute() && rows->Fetch());
        // Starts at -1, so a failed read is not mistaken for an empty table.
        int64_t count = -1;
        EXPECT_TRUE(rows->GetInt64(1, &count));
        EXPECT_EQ(0, count) << table;
    }
}

// Two searches begun in the same second on one host are two reports; the same report twice is one.
void ExerciseSameSecondReports(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    ZOT_SearchReport first, second;
    // Both reports get the same date, time and host, which are the texts that IsReportExists
    // compares. The start and stop times are then the difference that IsReportStored can go by.
    for (ZOT_SearchReport* report : {&first, &second}) {
        report->SetDate("2026-03-05");
        report->SetTime("07:04:09");
        report->SetHostName("vm");
    }
    first.SetStartTime(133850000000000000ull);
    first.SetStopTime(133850000000500000ull);
    // The start times differ by 1. At this size neighbouring doubles are 16 apart, so a comparison
    // by way of a double would see two equal starts; the stop times differ as well.
    second.SetStartTime(133850000000000001ull);
    second.SetStopTime(133850000000700000ull);

    uint32_t found = 0;
    EXPECT_FALSE(manager.IsReportStored(&first, &found));
    EXPECT_EQ(found, 0xFFFFFFFFu);
    uint32_t firstId = 0;
    ASSERT_TRUE(manager.ExportReport(&first, &firstId));
    EXPECT_TRUE(manager.IsReportStored(&first, &found));
    EXPECT_EQ(found, firstId);
    // The texts alone match the first report; the times do not.
    EXPECT_TRUE(
        manager.IsReportExists(208, second.GetDate(), second.GetTime(), second.GetHostName(), &found));
    // This is the difference between the two questions: IsReportExists just found the first report
    // by the texts of the second, while IsReportStored also compares the times and finds nothing.
    // An exporter that relied on the texts would lose the second report.
    EXPECT_FALSE(manager.IsReportStored(&second, &found));
    uint32_t secondId = 0;
    ASSERT_TRUE(manager.ExportReport(&second, &secondId));
    EXPECT_NE(secondId, firstId);
    EXPECT_TRUE(manager.IsReportStored(&second, &found));
    EXPECT_EQ(found, secondId);
}

} // namespace

TEST(ZOT_SqlManager, SameSecondReportsOnSqlite) {
    TempDir dir;
    // The database is a new file in a temporary folder of this test, so a fixed prefix is enough
    // and nothing needs to be dropped.
    ExerciseSameSecondReports("Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db"),
                              "trv_");
}

TEST(ZOT_SqlManager, SameSecondReportsOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    // The server outlives the test, so the tables get a prefix of their own and are dropped before
    // the run as well as after it.
    std::string prefix = sql_test::UniqueName("trvs") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseSameSecondReports(*connection, prefix);
    // A failed ASSERT inside the Exercise function returns from that function alone, so this
    // clean-up still runs after a failure there.
    sql_test::DropReportTables(*connection, prefix);
}

TEST(ZOT_SqlManager, TablesOnSqlite) {
    TempDir dir;
    std::string connection = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db");
    ExerciseTables(connection, "trv_");
}

// An index that the connection that made its table could not make (a full disk, a lost connection) is made
// by the next connection; one that is there stays as it is.
TEST(ZOT_SqlManager, AnIndexTheFirstConnectionCouldNotMakeIsMadeByTheNext) {
    TempDir dir;
    const std::string connection =
        "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db");
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", "trv_");
    // Counts the index by its name in SQLite's catalogue. The result is 1 or 0, or -1 when the
    // query itself failed, so a broken query cannot pass for a missing index.
    auto indexes = [&](ZOT_SqlManager& manager) {
        std::unique_ptr<ZOT_SqlStatement> rows = manager.Prepare(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'trv_reports_rid'");
        int64_t count = -1;
        EXPECT_TRUE(rows && rows->Execute() && rows->Fetch() && rows->GetInt64(1, &count));
        return count;
    };
    char error[4096] = {};
    {
        ZOT_SqlManager first(nullptr, nullptr, &params);
        ASSERT_TRUE(first.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
        // Shows that the index is made under the name the query looks for. Without this, a renamed
        // index would make the DROP below fail for a reason that is hard to see.
        ASSERT_EQ(indexes(first), 1);
        ASSERT_TRUE(first.Execute("DROP INDEX trv_reports_rid"));
    }
    // The first round finds the index missing and has to make it; the second finds it in place and
    // must leave it without a warning. Creating it blindly would pass the count in both rounds but
    // could log an error in the second.
    for (int connect = 0; connect < 2; ++connect) {
        ZOT_SqlManager next(nullptr, nullptr, &params);
        ZOT_CaptureLogSink log;
        ASSERT_TRUE(next.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
        EXPECT_EQ(indexes(next), 1) << connect;
        EXPECT_FALSE(log.Contains("cannot index", 4)) << connect;
    }
}

TEST(ZOT_SqlManager, TablesOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    std::string prefix = sql_test::UniqueName("trvt") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseTables(*connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

// Two servers starting on one empty database: the second checks for a table the first is creating, then
// its own create fails on the first's table. It must connect all the same (it once dropped its report).
TEST(ZOT_SqlManager, TableMadeByAnotherServerMeanwhileServesToo) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trvc") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    // This manager is never connected. It serves to build the table's name from the prefix, so the
    // test's own CREATE TABLE collides with the name that the second server will use.
    ZOT_SqlManager names(nullptr, nullptr, &params);
    std::string reports;
    ASSERT_TRUE(names.GetTableName("reports", &reports));

    // The first server's table exists in its open transaction only: hidden from the second's check, it
    // holds the second's create until the commit, which then fails on the name.
    ZOT_SqlInterface first;
    ASSERT_TRUE(first.Connect(connection->c_str(), "", "", nullptr, 0));
    ASSERT_TRUE(first.BeginTransaction());
    // One column is enough, because the collision is about the name. The second server's connect
    // must accept the table that it finds.
    ASSERT_TRUE(first.Execute(("CREATE TABLE " + reports + " (report_id INTEGER)").c_str()));
    // The first connection is inside its open transaction and the second is blocked, so the
    // watching needs a third.
    ZOT_SqlInterface watcher;
    ASSERT_TRUE(watcher.Connect(connection->c_str(), "", "", nullptr, 0));
    // PostgreSQL lists each session's current statement here. The pattern starts with CREATE
    // TABLE, so the watcher's own SELECT, which contains the same words, does not count itself.
    const std::string waiting = "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                                "query LIKE 'CREATE TABLE " +
                                reports + " %'";
    auto secondWaits = [&] {
        std::unique_ptr<ZOT_SqlStatement> rows = watcher.Prepare(waiting.c_str());
        int64_t count = 0;
        const bool waits = rows && rows->Execute() && rows->Fetch() && rows->GetInt64(1, &count) && count > 0;
        // The poll may run many times on one connection, so it leaves no open result behind.
        if (rows) rows->CloseCursor();
        return waits;
    };

    ZOT_CaptureLogSink log;
    ZOT_SqlManager second(nullptr, nullptr, &params);
    char error[4096] = {};
    // The thread writes this and the test reads it after join, so no lock is needed. The value -1
    // stands apart from both results of Connect.
    int connected = -1;
    // Connect has to run on another thread: it blocks until the first transaction ends, and this
    // thread is the one that ends it.
    std::thread starting(
        [&] { connected = second.Connect(connection->c_str(), "", "", error, sizeof(error)); });
    // The commit must come after the second server has begun to wait. Committed too early, the
    // table would be visible to the second server's check, and the failed create would not be
    // tested.
    const bool waited = test_wait::WaitFor(secondWaits);
    // Committed even when the wait failed, because the thread might otherwise block for good in
    // its create. The check is EXPECT and not ASSERT: a return from here would destroy a thread
    // that was not joined, which ends the program.
    EXPECT_TRUE(first.Commit());
    starting.join();
    EXPECT_TRUE(waited) << "the second server's create never waited on the first's table";
    EXPECT_EQ(connected, 1) << error;
    EXPECT_TRUE(second.IsTableExists(reports.c_str()));
    // The failed create may be mentioned in the log, but below level 5, since the second server
    // goes on normally.
    for (const auto& entry : log.GetEntries())
        EXPECT_LT(entry.level, 5u) << entry.text;
    sql_test::DropReportTables(*connection, prefix);
}

TEST(ZOT_SqlManager, ReportStoreOnSqlite) {
    TempDir dir;
    std::string connection = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db");
    ExerciseReportStore(connection, "trv_");
}

TEST(ZOT_SqlManager, ReportStoreOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    std::string prefix = sql_test::UniqueName("trvr") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseReportStore(*connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

namespace {
// Raises the stop event the first time progress is reported beyond 0, i.e. part-way through the results.
class StopAtProgress : public ZOT_ProgressObj {
public:
    explicit StopAtProgress(ZOT_Event* stop) : m_stop(stop) {}
    uint32_t GetProgress() override { return m_progress; }
    void SetProgress(uint32_t progress) override {
        m_progress = progress;
        // A report of 0 comes before the first results and one of 100 after the last, so neither
        // would be a stop part-way. Setting the event from inside the progress call makes the
        // moment the same in every run, without sleeps or a second thread.
        if (progress > 0 && progress < 100) m_stop->Set();
    }
    uint32_t GetProcessStatus() override { return 0; }
    const char* GetStatusString() override { return ""; }

private:
    ZOT_Event* m_stop;
    // Keeps the last progress reported, so a test can tell afterwards how far the work got before
    // it stopped.
    uint32_t m_progress = 0;
};
} // namespace

namespace {
// A report of 3000 results in /data, named stem and their number. false when one cannot be added.
bool FillReport(ZOT_SearchReport* report, const char* date, const char* time, const char* host,
                const std::string& stem) {
    report->SetDate(date);
    report->SetTime(time);
    report->SetHostName(host);
    // One folder id serves all results, so the report differs from another one by its names and
    // header texts alone.
    const uint32_t dirId = report->GetPathHash()->GetPathId("/data");
    // The number is large enough for progress values between 0 and 100 to be reported while the
    // rows are written or read; StopAtProgress depends on at least one of those.
    for (int i = 0; i < 3000; ++i) {
        tagZOT_FILE_FIND_RESULT record{};
        const std::string name = stem + std::to_string(i);
        // The text lives for one pass of the loop, so this pointer is good until AddResultRecord
        // returns and no longer.
        record.fileName = name.c_str();
        record.pathId = dirId;
        record.size = static_cast<uint64_t>(i);
        if (!report->AddResultRecord(record, nullptr, nullptr)) return false;
    }
    return true;
}
} // namespace

// A stop before or during the export rolls the whole report back; the next export stores it whole.
TEST(ZOT_SqlManager, StoppedExportStoresNothing) {
    TempDir dir;
    std::string connection = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db");
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", "trv_");
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;

    ZOT_SearchReport report;
    ASSERT_TRUE(FillReport(&report, "2024/05/01", "08:00:00", "stophost", "f"));

    // The first round stops before a row is written, the second when some rows are already in the
    // open transaction. The second is the one that needs the rollback; the first shows that a stop
    // set early is not overlooked.
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "stop set before" : "stop set part-way");
        ZOT_Event stop;
        if (before) stop.Set();
        StopAtProgress progress(&stop);
        // Both outputs start with values that a stopped export must change, so the checks below
        // cannot pass on untouched variables.
        uint32_t id = 0;
        bool stopped = false;
        EXPECT_EQ(0, manager.ExportReport(&report, &id, &progress, &stop, &stopped));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(0xFFFFFFFFu, id);
        if (!before) {
            EXPECT_GT(progress.GetProgress(), 0u); // rows had been written before the stop
        }
        uint32_t found = 0;
        EXPECT_FALSE(manager.IsReportExists(208, "2024/05/01", "08:00:00", "stophost", &found));
    }

    // An event that is passed but not set must change nothing. The stopped flag starts as true
    // here, to show that a finished export clears it.
    ZOT_Event idle;
    uint32_t id = 0;
    bool stopped = true;
    // The same report object was stopped twice before this, so the export also shows that a stop
    // leaves the source usable and the connection free of an open transaction.
    ASSERT_EQ(1, manager.ExportReport(&report, &id, nullptr, &idle, &stopped));
    EXPECT_FALSE(stopped);
    ZOT_SearchReport back;
    ASSERT_TRUE(manager.LoadReport(id, &back));
    EXPECT_EQ(3000u, back.GetFilePool()->GetResultCount());
}

TEST(ZOT_SqlManager, ConnectFailureGivesTheDriverText) {
    ZOT_CaptureLogSink log;
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    char error[4096] = {};
    // The password is a text that occurs nowhere else in the test, so finding it in the log would
    // mean that the connection data had been written there.
    EXPECT_FALSE(manager.Connect("NoSuchDataSource_trovix", "user", "pw-not-logged", error, sizeof(error)));
    EXPECT_STRNE(error, "");
    EXPECT_FALSE(log.Contains("pw-not-logged"));
    ZOT_SqlReportList list;
    // A list asked of a manager without a connection fails with a return value, which a caller can
    // handle like any other failed query.
    EXPECT_FALSE(list.Load(&manager, 208, 1, 1));
}

// A stop while the results are read leaves an empty report, not a part of one; without a stop the
// progress runs to 100 and every result is there.
TEST(ZOT_SqlManager, StoppedLoadLeavesNoPartialReport) {
    TempDir dir;
    std::string connection = "Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db");
    // Without parameters the manager falls back to its own table prefix; a connection needs no
    // configuration object.
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;

    ZOT_SearchReport report;
    report.SetDate("2024/05/02");
    report.SetTime("09:00:00");
    report.SetHostName("loadhost");
    const uint32_t dirId = report.GetPathHash()->GetPathId("/data");
    for (int i = 0; i < 3000; ++i) {
        tagZOT_FILE_FIND_RESULT record{};
        const std::string name = "g" + std::to_string(i);
        record.fileName = name.c_str();
        record.pathId = dirId;
        record.size = static_cast<uint64_t>(i);
        ASSERT_TRUE(report.AddResultRecord(record, nullptr, nullptr));
    }
    uint32_t id = 0;
    ASSERT_TRUE(manager.ExportReport(&report, &id));

    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "stop set before" : "stop set part-way");
        ZOT_Event stop;
        // With the event set beforehand the load must stop even though the report exists and could
        // be read.
        if (before) stop.Set();
        StopAtProgress progress(&stop);
        ZOT_SearchReport back;
        bool stopped = false;
        EXPECT_EQ(0, manager.LoadReport(id, &back, &progress, &stop, &stopped));
        EXPECT_TRUE(stopped);
        // Both counts are checked, the pool's and the report's own, because emptying one of them
        // would leave a report that contradicts itself.
        EXPECT_EQ(0u, back.GetFilePool()->GetResultCount());
        EXPECT_EQ(0u, back.GetResultCount());
        EXPECT_LT(progress.GetProgress(), 100u);
    }

    ZOT_Event idle, notPassed;
    StopAtProgress ignored(&notPassed); // records the progress; its event goes nowhere
    ZOT_SearchReport back;
    bool stopped = true;
    // The progress object fires its event part-way here too, but the load was given the other one,
    // so it must run to the end. What stops a load is the event passed to it, not the progress
    // object.
    ASSERT_EQ(1, manager.LoadReport(id, &back, &ignored, &idle, &stopped));
    EXPECT_FALSE(stopped);
    EXPECT_EQ(100u, ignored.GetProgress());
    ASSERT_EQ(3000u, back.GetFilePool()->GetResultCount());
    tagZOT_FILE_FIND_RESULT* last = nullptr;
    // The last index with the last name shows that the results came back in the order in which
    // they were added, not just in the right number.
    ASSERT_TRUE(back.GetResult(2999, &last));
    EXPECT_STREQ(last->fileName, "g2999");
    // A missing report is no stop.
    stopped = true;
    // Both a stop and a missing report return 0, so the flag is what tells them apart. It starts
    // as true to prove that it is cleared.
    EXPECT_EQ(0, manager.LoadReport(id + 100, &back, nullptr, &idle, &stopped));
    EXPECT_FALSE(stopped);
}

// On a full disk the export fails with the driver's reason for the insert or commit that failed, not
// with what a later call said about the transaction that failure had already ended.
TEST(ZOT_SqlManager, AFullDiskIsTheReasonOfAFailedExport) {
    TempDir dir;
    const std::string folder = dir.File("db");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The lambda returns the failures as text and an empty text for success, and the checks are
    // made outside it. Where no mount namespace can be had, ran is false and the test is skipped.
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // The size limit makes a small disk that can really be filled. 256 KB leave room for the
        // database with its empty tables, which must exist before the space runs out.
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        const std::string connection = "Driver=" + sql_test::SqliteDriver() + ";Database=" + folder + "/r.db";
        ZOT_ConfigObj params("Params");
        params.AddField("sql_table_prefix", "trv_");
        ZOT_SqlManager manager(nullptr, nullptr, &params);
        char error[4096] = {};
        if (!manager.Connect(connection.c_str(), "", "", error, sizeof(error)))
            return std::string("cannot connect: ") + error;
        {
            // The tables are made; every byte left after them is taken.
            std::ofstream filler(folder + "/filler");
            const std::string block(4096, 'x');
            // Each block is flushed, so a write that no longer fits fails the stream at once and
            // ends the loop. Left in the stream's buffer, the failure would show up later and the
            // disk might not be full yet.
            while (filler << block << std::flush) {
            }
        }
        // 3000 results with long names need far more than the pages the database has free, so the
        // export has to ask the disk for space and fail.
        ZOT_SearchReport report;
        if (!FillReport(&report, "2024/05/03", "10:00:00", "fullhost",
                        "a file with a name that fills pages "))
            return "cannot add a result";
        uint32_t id = 0;
        if (manager.ExportReport(&report, &id, nullptr, nullptr, nullptr))
            return "the export succeeded on a full disk";
        std::string failures;
        // This refers to the manager's own text, which a later call may replace, so it is examined
        // and copied before IsReportExists is called below.
        const std::string& why = manager.GetLastErrorText();
        // SQLite says that the database or disk is full. Its words about no transaction would come
        // from a rollback tried after the failure, and would hide the reason.
        if (why.find("full") == std::string::npos || why.find("no transaction") != std::string::npos)
            failures += "reason: " + why + "\n";
        std::error_code ignored;
        // The space is given back first, so the lookup below runs on a disk with room again.
        // Whether the removal worked is not checked.
        std::filesystem::remove(folder + "/filler", ignored);
        uint32_t found = 0;
        if (manager.IsReportExists(208, "2024/05/03", "10:00:00", "fullhost", &found))
            failures += "a part of the report was stored\n";
        return failures;
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// Tables the disk cannot take: the connect fails with the disk's own words, never with the "no such table"
// of the look that follows the failed create.
TEST(ZOT_SqlManager, TablesTheDiskCannotTakeFailWithTheDisksReason) {
    TempDir dir;
    const std::string folder = dir.File("db");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // Here the disk is filled before the connect, unlike in the test above, so the tables
        // themselves are what it cannot take.
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        {
            std::ofstream filler(folder + "/filler");
            const std::string block(4096, 'x');
            while (filler << block << std::flush) {
            }
        }
        const std::string connection = "Driver=" + sql_test::SqliteDriver() + ";Database=" + folder + "/r.db";
        ZOT_ConfigObj params("Params");
        params.AddField("sql_table_prefix", "trv_");
        ZOT_SqlManager manager(nullptr, nullptr, &params);
        char error[4096] = {};
        ZOT_CaptureLogSink log;
        if (manager.Connect(connection.c_str(), "", "", error, sizeof(error)))
            return "the tables were made on a full disk";
        const std::string why = error;
        // The second text would come from the check for the table after the failed create. It is
        // true but says nothing of the cause, so the reason must be kept from before that check.
        if (why.find("full") == std::string::npos || why.find("no such table") != std::string::npos)
            return "reason: " + why;
        return "";
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

namespace {
// A reports table dropped, or emptied with its numbering restarted, while the other tables kept their
// rows: the next report never takes an id those rows carry, so each report reads back with its own
// results only.
void ExerciseIdsAboveOrphanRows(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    // The two servers keep their numbering in different places: SQLite in the sqlite_sequence
    // table, PostgreSQL in a sequence that TRUNCATE can restart. The second case below needs the
    // statements of its own server.
    const bool postgres = manager.GetServerType() == ZOT_SQL_SERVER_POSTGRESQL;
    std::string reports;
    ASSERT_TRUE(manager.GetTableName("reports", &reports));
    using Statements = std::vector<std::string>;
    struct Case {
        const char* name;
        Statements clear;
    } const cases[] = {
        {"dropped", {"DROP TABLE " + reports}},
        {"emptied, numbering restarted",
         postgres ? Statements{"TRUNCATE " + reports + " RESTART IDENTITY"}
                  : Statements{"DELETE FROM " + reports,
                               "DELETE FROM sqlite_sequence WHERE name = '" + reports + "'"}},
    };
    // Gives the names of each round another number, so results of different rounds can be told
    // apart. The tables are not emptied between the rounds, and the second round also meets the
    // leftover rows of the first.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_SearchReport before;
        ASSERT_TRUE(FillReport(&before, "2024/05/04", "10:00:00", "host", "before" + std::to_string(round)));
        uint32_t beforeId = 0;
        ASSERT_TRUE(manager.ExportReport(&before, &beforeId));
        for (const std::string& statement : c.clear)
            ASSERT_TRUE(manager.Execute(statement.c_str())) << statement;
        // A new connection makes the tables that are missing.
        ZOT_SqlManager next(nullptr, nullptr, &params);
        // Tables are made during Connect, so the dropped one comes back through a new connection
        // and not through the old manager.
        ASSERT_TRUE(next.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
        ZOT_SearchReport after;
        ASSERT_TRUE(FillReport(&after, "2024/05/04", "11:00:00", "host", "after" + std::to_string(round)));
        uint32_t afterId = 0;
        ASSERT_TRUE(next.ExportReport(&after, &afterId));
        // Take a first report with id 1: numbering that starts again would give 1 to the next
        // report as well, and its load would pick up both sets of rows, 6000 results where 3000
        // belong. The id must therefore lie above those still used in the other tables.
        EXPECT_GT(afterId, beforeId);
        ZOT_SearchReport loaded;
        ASSERT_TRUE(next.LoadReport(afterId, &loaded));
        EXPECT_EQ(loaded.GetResultCount(), 3000u);
        // The database's own numbering goes on above it: the next report takes yet another id.
        ZOT_SearchReport third;
        ASSERT_TRUE(FillReport(&third, "2024/05/04", "12:00:00", "host", "third" + std::to_string(round)));
        uint32_t thirdId = 0;
        ASSERT_TRUE(next.ExportReport(&third, &thirdId));
        // Raising one id by hand is not enough. If the database's own counter stayed behind, this
        // export could be given an id that is already in use.
        EXPECT_GT(thirdId, afterId);
        ++round;
    }
}
} // namespace

TEST(ZOT_SqlManager, IdsAboveOrphanRowsOnSqlite) {
    TempDir dir;
    ExerciseIdsAboveOrphanRows("Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db"),
                               "trv_");
}

TEST(ZOT_SqlManager, IdsAboveOrphanRowsOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trvo") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseIdsAboveOrphanRows(*connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

namespace {
// Commits a change from a second connection the first time the read reports progress (once its header
// is read), and holds the read until the change is committed, or, on SQLite, where a reader's lock keeps
// the commit waiting, until the change is made and its commit begun.
class WriterAtProgress : public ZOT_ProgressObj {
public:
    WriterAtProgress(const std::string& connection, ZOT_ConfigObj* params, std::vector<std::string> change)
        : m_connection(connection), m_params(params), m_change(std::move(change)) {}
    // Destroying a thread that was not joined ends the program, so a test that returns early from
    // a failed ASSERT is covered here.
    ~WriterAtProgress() override {
        if (m_thread.joinable()) m_thread.join();
    }
    uint32_t GetProgress() override { return 0; }
    void SetProgress(uint32_t) override {
        // A thread that was started stays joinable until it is joined, so this also serves as the
        // mark that the change has been made; later progress reports of the same read do nothing.
        if (m_thread.joinable()) return;
        m_thread = std::thread([this] { Write(); });
        EXPECT_TRUE(test_wait::WaitFor([&] { return m_done.load() || m_committing.load(); }));
        // The server type is stored before either flag is set, so it can be relied on after the
        // first wait. On SQLite, waiting for the end here would be a deadlock: the commit waits
        // for this read, and the read for the commit. If the connect failed, the done flag is
        // already set and this passes at once.
        if (!m_sqlite) EXPECT_TRUE(test_wait::WaitFor([&] { return m_done.load(); }));
    }
    uint32_t GetProcessStatus() override { return 0; }
    const char* GetStatusString() override { return ""; }
    // Waits for the writer; its outcome ("" when it committed).
    std::string Join() {
        // The failure text is a plain string written by the thread, and the join is what makes it
        // valid to read here. Join may be called more than once.
        if (m_thread.joinable()) m_thread.join();
        return m_failure;
    }

private:
    void Write() {
        // The writer has its own manager, made and used on this thread, so its transaction is
        // separate from the one the reader is in.
        ZOT_SqlManager writer(nullptr, nullptr, m_params);
        char error[4096] = {};
        if (!writer.Connect(m_connection.c_str(), "", "", error, sizeof(error))) {
            m_failure = error;
        } else {
            m_sqlite = writer.GetServerType() == ZOT_SQL_SERVER_SQLITE;
            // On SQLite, IMMEDIATE takes the write lock at the start. A plain BEGIN would take it
            // with the first change, where it can fail after the transaction has already begun.
            bool ok = writer.Execute(m_sqlite ? "BEGIN IMMEDIATE" : "BEGIN") != 0;
            for (const std::string& sql : m_change)
                ok = ok && writer.Execute(sql.c_str()) != 0;
            // Set before the COMMIT, which may block until the reader is finished. It stays false
            // after a failed statement, and the done flag then releases the reader.
            m_committing = ok;
            if (!ok || !writer.Execute("COMMIT")) m_failure = "the change failed: " + writer.GetLastErrorText();
        }
        // Set last and on both paths, also after a failed connect, so the reader waiting in
        // SetProgress is released and the failure text is complete by then.
        m_done = true;
    }

    std::string m_connection;
    ZOT_ConfigObj* m_params;
    std::vector<std::string> m_change;
    std::thread m_thread;
    std::atomic<bool> m_sqlite{false}, m_committing{false}, m_done{false};
    std::string m_failure;
};

// What a reader shows of a report: its label, folders and names.
std::string Shown(const ZOT_SearchReport& report) {
    std::string shown = std::string(report.GetLabel()) + ":";
    // Each result line begins with the full name, and the rest after the first bar is cut off.
    // This relies on names without a bar, as the tests here use.
    for (const std::string& line : ResultLines(report))
        shown += " " + line.substr(0, line.find('|'));
    return shown;
}

// A report read while another connection commits a change to it, or deletes it, is the report either
// wholly before the change or wholly after it, never a mix of the two; the stamp of the read is the stamp
// of what it read.
void ExerciseReadWhileChanged(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    std::string table[3];
    ASSERT_TRUE(manager.GetTableName("reports", &table[0]));
    ASSERT_TRUE(manager.GetTableName("report_dirs", &table[1]));
    ASSERT_TRUE(manager.GetTableName("report_results", &table[2]));
    struct Case {
        const char* name;
        bool deletes;
    } const cases[] = {{"changed", false}, {"deleted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_SearchReport report;
        report.SetDate("2026/12/18");
        report.SetTime("09:00:00");
        report.SetHostName("readhost");
        report.SetLabel("old");
        const uint32_t dirId = report.GetPathHash()->GetPathId("/old");
        for (int i = 0; i < 30; ++i) {
            tagZOT_FILE_FIND_RESULT record{};
            const std::string name = "old-" + std::to_string(i);
            record.fileName = name.c_str();
            record.pathId = dirId;
            ASSERT_TRUE(report.AddResultRecord(record, nullptr, nullptr));
        }
        uint32_t id = 0;
        ASSERT_TRUE(manager.ExportReport(&report, &id));
        const std::string where = " WHERE report_id = " + std::to_string(id);
        ZOT_SearchReport before;
        ASSERT_TRUE(manager.LoadReport(id, &before));
        std::string beforeStamp;
        // GetReportStamp asks the database for the stamp of an id, GetReadStamp gives the one
        // belonging to the last load. With no change in between the two must be equal, which makes
        // the stamp fit for telling whether a loaded report is still current.
        ASSERT_TRUE(manager.GetReportStamp(id, &beforeStamp));
        EXPECT_EQ(manager.GetReadStamp(), beforeStamp);

        std::vector<std::string> change;
        // The change touches the header, the folders and the results, which a load reads one after
        // another. A read that saw the commit between two of them would mix old and new, for
        // instance the old label with results named new-0.
        if (c.deletes) {
            for (const std::string& t : table)
                change.push_back("DELETE FROM " + t + where);
        } else {
            change = {"UPDATE " + table[0] + " SET label = 'new'" + where,
                      "UPDATE " + table[1] + " SET path = '/new'" + where,
                      "UPDATE " + table[2] + " SET file_name = 'new-' || result_index" + where};
        }
        WriterAtProgress writer(connection, &params, change);
        ZOT_SearchReport read;
        // The change is made during this call, from the first progress report on. The outcome is
        // kept for later and not checked at once, so that the writer is joined first.
        const int loaded = manager.LoadReport(id, &read, &writer);
        // Stamp and failure text are copied now, because the second load on the same manager
        // replaces them.
        const std::string readStamp = manager.GetReadStamp();
        const std::string failure = manager.GetFailureText();
        // On SQLite the commit can finish only after the read has let go of its lock. Joining here
        // makes sure that the next load sees the change.
        EXPECT_EQ(writer.Join(), "");
        ZOT_SearchReport after;
        const int afterLoaded = manager.LoadReport(id, &after);
        if (c.deletes) {
            EXPECT_EQ(afterLoaded, 0);
            EXPECT_EQ(manager.GetFailureText(), "report " + std::to_string(id) + " is not in the database");
        } else {
            ASSERT_EQ(afterLoaded, 1) << manager.GetFailureText();
            // The first 24 characters end before the number of the second name. They show the new
            // label, the new folder and the new names in one text.
            EXPECT_EQ(Shown(after).substr(0, 24), "new: /new/new-0 /new/new");
        }
        // The read began before the change was committed: it is the report as it was, whole.
        ASSERT_EQ(loaded, 1) << failure;
        EXPECT_EQ(Shown(read), Shown(before));
        EXPECT_EQ(read.GetResultCount(), 30u);
        EXPECT_EQ(readStamp, beforeStamp);
        // After a delete there is no report left to take a stamp of, so the comparison is made for
        // the change alone.
        if (!c.deletes) {
            std::string afterStamp;
            ASSERT_TRUE(manager.GetReportStamp(id, &afterStamp));
            EXPECT_NE(afterStamp, beforeStamp);
            EXPECT_EQ(manager.GetReadStamp(), afterStamp) << "the stamp of a load is the stamp of its rows";
        }
    }
}
} // namespace

TEST(ZOT_SqlManager, AReadIsOneStateOfTheDatabaseOnSqlite) {
    TempDir dir;
    ExerciseReadWhileChanged("Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db"),
                             "trv_");
}

TEST(ZOT_SqlManager, AReadIsOneStateOfTheDatabaseOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trvr") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseReadWhileChanged(*connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}

namespace {
// A report's result figures: results, files among them, bytes.
struct Figures {
    uint32_t count;
    uint32_t files;
    uint64_t space;
    bool operator==(const Figures&) const = default;
    // Lets the test framework print the three figures when a comparison fails; without it the
    // output would be the raw bytes of the struct.
    friend std::ostream& operator<<(std::ostream& out, const Figures& f) {
        return out << f.count << " results, " << f.files << " files, " << f.space << " bytes";
    }
};

// The list's result figures are the report's rows as a load reads them, whatever the header row says
// and however another connection changed the rows since the report was stored.
void ExerciseListCountsTheRows(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    // The changes are made through a connection of their own, so the manager that lists and loads
    // cannot know of them from anything it keeps in memory.
    ZOT_SqlManager other(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    ASSERT_TRUE(other.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    std::string reports, results;
    ASSERT_TRUE(manager.GetTableName("reports", &reports));
    ASSERT_TRUE(manager.GetTableName("report_results", &results));
    const std::string columns =
        "report_id, result_index, result_type, dir_id, file_name, rule_name, rule_data, "
        "owner_id, attributes, result_state, filter_mark, file_size, ctime, mtime, "
        "atime, text_encoding";
    // Stored are two files of 100 and 23 bytes and an empty folder: 3 results, 2 files, 123 bytes.
    // Adding a copy of the rows gives 6, 4 and 246; removing the folder row leaves 2, 2 and 123;
    // marking file a as deleted leaves 2, 1 and 23. The cases that change the header must not move
    // the figures.
    struct Case {
        const char* name;
        std::vector<std::string> change; // "@" stands for the report's id
        Figures listed;
    } const cases[] = {
        {"as stored", {}, {3, 2, 123}},
        {"header says none",
         {"UPDATE " + reports + " SET result_count = 0, result_files = 0, result_space = 0"},
         {3, 2, 123}},
        {"header says more",
         {"UPDATE " + reports + " SET result_count = 2000003, result_files = 7, result_space = 6"},
         {3, 2, 123}},
        {"header figures NULL",
         {"UPDATE " + reports + " SET result_count = NULL, result_files = NULL, result_space = NULL"},
         {3, 2, 123}},
        {"rows added",
         {"INSERT INTO " + results + " (" + columns +
          ") SELECT report_id, result_index + 10, result_type, "
          "dir_id, file_name, rule_name, rule_data, owner_id, attributes, result_state, filter_mark, "
          "file_size, ctime, mtime, atime, text_encoding FROM " +
          results + " WHERE report_id = @"},
         {6, 4, 246}},
        {"a folder row deleted",
         {"DELETE FROM " + results + " WHERE report_id = @ AND result_type = 1"},
         {2, 2, 123}},
        {"a result marked deleted",
         {"UPDATE " + results + " SET result_state = 4294967295 WHERE report_id = @ AND file_name = 'a'"},
         {2, 1, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_SearchReport report;
        report.SetDate("2026/12/18");
        report.SetTime("10:00:00");
        report.SetHostName("counthost");
        const uint32_t dirId = report.GetPathHash()->GetPathId("/data");
        struct Row {
            const char* name;
            uint32_t type;
            uint64_t size;
        } const rows[] = {{"a", ZOT_RESULT_TYPE_FILE, 100},
                          {"b", ZOT_RESULT_TYPE_FILE, 23},
                          {"sub", ZOT_RESULT_TYPE_DIRECTORY, 0}};
        for (const Row& row : rows) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = row.name;
            record.type = row.type;
            record.pathId = dirId;
            record.size = row.size;
            ASSERT_TRUE(report.AddResultRecord(record, nullptr, nullptr));
        }
        uint32_t id = 0;
        ASSERT_TRUE(manager.ExportReport(&report, &id));
        // The statement is taken as a copy, since the id is written into it while the table of
        // cases is constant.
        for (std::string sql : c.change) {
            // The id consists of digits, so a replacement brings in no new mark and the loop ends
            // when the last one is gone.
            for (size_t at; (at = sql.find('@')) != std::string::npos;)
                sql.replace(at, 1, std::to_string(id));
            // Searching backwards from position 0 tests whether the text begins with these words.
            // Header updates are written without a condition and get it here; left out, they would
            // change the reports of the earlier cases as well.
            if (sql.rfind("UPDATE " + reports, 0) == 0) sql += " WHERE report_id = " + std::to_string(id);
            ASSERT_TRUE(other.Execute(sql.c_str())) << sql << ": " << other.GetLastErrorText();
        }
        ZOT_SqlReportList list;
        ASSERT_TRUE(list.Load(&manager, 208, 0, 1));
        const ZOT_SqlReportInfo* info = nullptr;
        // Reports of the earlier cases are still in the database and share date, time and host, so
        // the entry is picked by its id and not by its place in the list.
        for (auto* item = list.GetHead(); item; item = item->GetNext())
            if (item->GetId() == id) info = item->GetData();
        ASSERT_NE(info, nullptr);
        const Figures listed{info->GetResultCount(), info->GetTotalFiles(), info->GetTotalSpace()};
        EXPECT_EQ(listed, c.listed);
        ZOT_SearchReport loaded;
        ASSERT_TRUE(manager.LoadReport(id, &loaded)) << manager.GetFailureText();
        // The list and the load must agree with each other and not just with the expected numbers,
        // since a user sees the list first and then opens the report.
        EXPECT_EQ(listed,
                  (Figures{loaded.GetResultCount(), loaded.GetResultFiles(), loaded.GetResultSpace()}));
    }
}
} // namespace

TEST(ZOT_SqlManager, ListedFiguresAreCountedFromTheRowsOnSqlite) {
    TempDir dir;
    ExerciseListCountsTheRows("Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.File("reports.db"),
                              "trv_");
}

TEST(ZOT_SqlManager, ListedFiguresAreCountedFromTheRowsOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = sql_test::UniqueName("trvc") + "_";
    sql_test::DropReportTables(*connection, prefix);
    ExerciseListCountsTheRows(*connection, prefix);
    sql_test::DropReportTables(*connection, prefix);
}
