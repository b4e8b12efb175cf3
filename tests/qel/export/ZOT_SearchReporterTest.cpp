// The background exporter: jobs started, polled, refused, failed and stopped; database store and load.
#include "libqel/export/ZOT_SearchReporter.h"
#include "common/WaitFor.h"

#include "common/SqlBackend.h"
#include "common/SqlReportTables.h"
#include "common/TempDir.h"
#include "libkor/containers/ZOT_StringList.h"
#include "libkor/files/ZOT_DropFolder.h"
#include "libqel/export/QEL_ReportWriter.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "qel/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace export_test;

namespace {

// Polls the reporter until its status leaves 11; fails loudly after 30 s.
uint32_t WaitDone(ZOT_SearchReporter& reporter) {
    // The steady clock is used because the tests may pin the program's own clock, and a deadline
    // taken from that would never arrive.
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
    while (reporter.GetProcessStatus() == ZOT_STATUS_RUNNING) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the reporter did not finish within 30 s";
            // Ends the job before returning, since it works on a report that is usually a local of
            // the calling test. The caller then sees whatever status StopAll left.
            reporter.StopAll();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return reporter.GetProcessStatus();
}

// Adds count records in one folder with sizes 0 to count - 1. The names are numbered from 0, so
// finding "file-199999.txt" in an export of 200000 records shows that its last record was written.
// A failed check here returns only from this helper, not from the test that called it.
void FillMany(ZOT_SearchReport* report, uint32_t count) {
    const uint32_t dir = report->GetPathHash()->GetPathId("/many");
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = "file-" + std::to_string(i) + ".txt";
        tagZOT_FILE_FIND_RESULT record{};
        // The record only points at the text, so name has to live until AddResultRecord has
        // returned.
        record.fileName = name.c_str();
        record.pathId = dir;
        record.size = i;
        ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
}

} // namespace

TEST(ZOT_SearchReporter, ExportsInTheBackground) {
    // The background export and the direct one below run at different moments. With the clock
    // pinned, any time written into them is the same, which the byte-for-byte comparison needs.
    ZOT_ScopedClockOverride clock(FixedTime(), 0);
    TempDir dir;
    ZOT_SearchReport report;
    FillHostileReport(&report);
    ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
    EXPECT_EQ(reporter.GetProcessStatus(), ZOT_STATUS_IDLE);
    const std::string path = dir.Path() + "/report.csv";
    // A result of 1 means only that the job was accepted; how it ended is known from the status
    // after WaitDone.
    ASSERT_EQ(reporter.StartExport(&report, QEL_FORMAT_CSV, QEL_REPORT_FULL, path.c_str()), 1);
    ASSERT_EQ(WaitDone(reporter), ZOT_STATUS_FINISHED);
    EXPECT_EQ(reporter.GetProgress(), 100u);
    EXPECT_EQ(reporter.GetStatusCode(), 0u);
    EXPECT_EQ(reporter.GetStatusText(), "File Search Report Saved To - " + path);
    uint32_t error = 0;
    const std::string direct = dir.Path() + "/direct.csv";
    // The same report exported directly on this thread serves as the reference, so the job must
    // not add, drop or reorder anything.
    ASSERT_EQ(report.Export(direct.c_str(), QEL_FORMAT_CSV, QEL_REPORT_FULL, &error), 1);
    EXPECT_EQ(test_files::ReadAll(path), test_files::ReadAll(direct));

    // The reporter takes a second job once the first has ended.
    const std::string second = dir.Path() + "/summary.txt";
    ASSERT_EQ(reporter.StartExport(&report, QEL_FORMAT_TEXT, QEL_REPORT_SUMMARY, second.c_str()), 1);
    ASSERT_EQ(WaitDone(reporter), ZOT_STATUS_FINISHED);
    EXPECT_NE(test_files::ReadAll(second).find("Search Results  : 12"), std::string::npos);
}

// The string list holds the lines of the file, without their line ends (LF or CR LF).
TEST(ZOT_SearchReporter, StringListHoldsTheLinesOfTheFile) {
    ZOT_ScopedClockOverride clock(FixedTime(), 0);
    TempDir dir;
    ZOT_SearchReport report;
    FillHostileReport(&report);
    for (const uint32_t format :
         {QEL_FORMAT_HTML, QEL_FORMAT_TEXT, QEL_FORMAT_CSV, QEL_FORMAT_XML, QEL_FORMAT_JSON}) {
        SCOPED_TRACE(format);
        // Each format gets a new reporter and an empty list, so lines from the previous format
        // cannot be counted again.
        ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
        ZOT_StringList lines;
        ASSERT_EQ(reporter.StartExport(&report, format, QEL_REPORT_FULL, &lines), 1);
        ASSERT_EQ(WaitDone(reporter), ZOT_STATUS_FINISHED);
        EXPECT_EQ(reporter.GetStatusText(), std::string(QEL_GetReportFormatName(format)) + " Report Created");
        const std::string path = dir.Path() + "/out";
        ASSERT_EQ(report.Export(path.c_str(), format, QEL_REPORT_FULL, nullptr), 1);
        const std::string file = test_files::ReadAll(path);
        std::vector<std::string> expected;
        // Splits the file as the list is expected to hold it. For "a\r\nb", the first pass cuts
        // "a\r" and drops the CR, the second finds no LF and takes "b" up to the end. A final LF
        // adds no empty last line, because start then equals the size, while an empty line in the
        // middle is kept.
        for (size_t start = 0; start < file.size();) {
            size_t end = file.find('\n', start);
            if (end == std::string::npos) end = file.size();
            std::string line = file.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            expected.push_back(line);
            start = end + 1;
        }
        // Fatal, because the loop below indexes expected by list position and would run past its
        // end if the list were longer.
        ASSERT_EQ(lines.Count(), expected.size());
        size_t i = 0;
        for (const ZOT_StringList::Item* item = lines.GetHead(); item; item = item->GetNext(), ++i)
            EXPECT_EQ(item->GetData(), expected[i]) << "line " << i;
    }
}

// These jobs are turned down at the call itself: the result is 0, the status stays idle and no
// file appears. A job that is accepted but cannot write its file ends as failed instead, as
// FailedJobSaysWhy shows.
TEST(ZOT_SearchReporter, RefusesJobsItCannotRun) {
    TempDir dir;
    ZOT_SearchReport report;
    ZOT_StringList lines;
    ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
    const std::string path = dir.Path() + "/x";
    // Longer than Linux's PATH_MAX of 4096.
    const std::string tooLong(5000, 'a');
    EXPECT_EQ(reporter.StartExport(nullptr, QEL_FORMAT_CSV, QEL_REPORT_FULL, path.c_str()), 0);
    // The cast picks the path overload; a bare nullptr would fit both the path and the string
    // list.
    EXPECT_EQ(
        reporter.StartExport(&report, QEL_FORMAT_CSV, QEL_REPORT_FULL, static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(reporter.StartExport(&report, QEL_FORMAT_CSV, QEL_REPORT_FULL, ""), 0);
    EXPECT_EQ(reporter.StartExport(&report, QEL_FORMAT_CSV, QEL_REPORT_FULL, tooLong.c_str()), 0);
    EXPECT_EQ(reporter.StartExport(&report, 7, QEL_REPORT_FULL, path.c_str()), 0);
    EXPECT_EQ(reporter.StartExport(&report, QEL_FORMAT_SQL, QEL_REPORT_FULL, path.c_str()), 0);
    EXPECT_EQ(reporter.StartExport(&report, QEL_FORMAT_CSV, 3, path.c_str()), 0);
    // PDF and the native format are refused for a string list, while the five formats of the
    // previous test are accepted.
    EXPECT_EQ(reporter.StartExport(&report, QEL_FORMAT_PDF, QEL_REPORT_FULL, &lines), 0);
    EXPECT_EQ(reporter.StartExport(&report, QEL_FORMAT_NATIVE, QEL_REPORT_FULL, &lines), 0);
    // A database job without a manager is refused too.
    EXPECT_EQ(reporter.StartProcess(nullptr, &report, 0xFFFFFFFF, ZOT_REPORTER_OP_STORE), 0);
    EXPECT_EQ(reporter.GetProcessStatus(), ZOT_STATUS_IDLE);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A failed export says why, naming the file as the user knows it: also when it was written through a held
// folder (a staging folder, a folder pinned by its descriptor), never "/proc/self/fd/...".
TEST(ZOT_SearchReporter, FailedJobSaysWhy) {
    TempDir dir;
    ZOT_SearchReport report;
    FillHostileReport(&report);
    ZOT_DropFolder drop;
    ASSERT_EQ(drop.Open(dir.Path().c_str()), 1);
    // A folder where the staged file goes: it cannot be written.
    ASSERT_EQ(mkdir(drop.GetStagePath("staged.xml").c_str(), 0700), 0);
    // O_PATH is enough here, since the descriptor only serves as a starting point for path lookup
    // under /proc/self/fd.
    const int pinned = open(dir.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(pinned, 0);
    // path is what the job is given, shown is what the status text must name, and error is the
    // errno expected as status code. In the staging case the shown path is the file's place in the
    // drop folder itself, not in the staging folder.
    const struct {
        const char* name;
        std::string path, shown;
        int error;
    } cases[] = {
        {"plain path", dir.Path() + "/missing/report.xml", dir.Path() + "/missing/report.xml", ENOENT},
        {"staging folder", drop.GetStagePath("staged.xml"), dir.Path() + "/staged.xml", EISDIR},
        {"pinned folder", "/proc/self/fd/" + std::to_string(pinned) + "/missing/report.xml",
         dir.Path() + "/missing/report.xml", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
        // The job is accepted even though the path cannot be written, because that comes to light
        // only when the job thread opens it.
        ASSERT_EQ(reporter.StartExport(&report, QEL_FORMAT_XML, QEL_REPORT_FULL, c.path.c_str()), 1);
        EXPECT_EQ(WaitDone(reporter), ZOT_REPORTER_STATUS_FAILED);
        EXPECT_EQ(reporter.GetStatusCode(), static_cast<uint32_t>(c.error));
        EXPECT_EQ(reporter.GetStatusText(), "Cannot save report file - " + c.shown + ": " + strerror(c.error));
    }
    // Closed only after the last job has ended, as the pinned path resolves through this
    // descriptor while the job runs.
    close(pinned);
}

// StopAll ends a running job: cancelled with no file, or (on a fast machine) finished with the whole file.
TEST(ZOT_SearchReporter, StopAllEndsTheJob) {
    TempDir dir;
    ZOT_SearchReport report;
    // Large enough that the job is most likely still running when StopAll is called right after
    // the start.
    FillMany(&report, 200000);
    ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
    const std::string path = dir.Path() + "/big.json";
    ASSERT_EQ(reporter.StartExport(&report, QEL_FORMAT_JSON, QEL_REPORT_FULL, path.c_str()), 1);
    EXPECT_EQ(reporter.StopAll(), 1);
    // StopAll must wait for the job: once it returns, nothing is running and the status is final,
    // so the checks below need no polling.
    EXPECT_EQ(reporter.IsRunning(), 0);
    // Both outcomes are valid, but nothing in between: a finished job must have written its last
    // record.
    if (reporter.GetProcessStatus() == ZOT_STATUS_FINISHED) {
        EXPECT_NE(test_files::ReadAll(path).find("file-199999.txt"), std::string::npos);
    } else {
        EXPECT_EQ(reporter.GetProcessStatus(), ZOT_REPORTER_STATUS_FAILED);
        EXPECT_EQ(reporter.GetStatusCode(), QEL_EXPORT_ERR_CANCELED);
        EXPECT_EQ(reporter.GetStatusText(), "Operation Canceled");
        // Counts every entry in the folder, so a leftover temporary file would fail this as well
        // as a partial report.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
    }
}

// No job is started here. The reporter is passed to Save, which runs on this thread, takes the
// compression setting from it and reports progress back to it.
TEST(ZOT_SearchReporter, SaveTakesCompressionAndProgressFromTheReporter) {
    TempDir dir;
    ZOT_SearchReport report;
    FillMany(&report, 2000);
    ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
    const std::string plain = dir.Path() + "/plain.qvr";
    const std::string packed = dir.Path() + "/packed.qvr";
    ASSERT_EQ(report.Save(plain.c_str(), nullptr, nullptr, nullptr), 1);
    reporter.SetCompress(1);
    ASSERT_EQ(report.Save(packed.c_str(), &reporter, nullptr, nullptr), 1);
    // The packed file must be less than half the plain one; doubling the left side avoids the
    // rounding of a division.
    EXPECT_LT(std::filesystem::file_size(packed) * 2, std::filesystem::file_size(plain));
    EXPECT_EQ(reporter.GetProgress(), 100u);
    ZOT_SearchReport loaded;
    // Load gets no reporter and so no compression setting; it has to recognise the packed file by
    // itself.
    ASSERT_EQ(loaded.Load(packed.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(loaded.GetFilePool()->GetResultCount(), 2000u);
}

namespace {

// Store the hostile report through the reporter, load it back through the reporter, compare rows.
void StoreAndLoad(const std::string& connection, const std::string& prefix) {
    // params is declared before the manager that receives its address, so it outlives it. The
    // prefix must be the one the caller uses to drop the tables.
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    char error[4096] = {};
    ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
    ZOT_SearchReport report;
    FillHostileReport(&report);
    ZOT_SearchReporter store(nullptr, nullptr, nullptr);
    // 0xFFFFFFFF stands for no report id; after the store, GetReportId must return a different
    // value, which the load then uses.
    ASSERT_EQ(store.StartProcess(&manager, &report, 0xFFFFFFFF, ZOT_REPORTER_OP_STORE), 1);
    ASSERT_EQ(WaitDone(store), ZOT_STATUS_FINISHED) << store.GetStatusText();
    EXPECT_EQ(store.GetStatusText(), "Report Saved To the SQL Database");
    const uint32_t id = store.GetReportId();
    ASSERT_NE(id, 0xFFFFFFFFu);

    ZOT_SearchReport loaded;
    ZOT_SearchReporter load(nullptr, nullptr, nullptr);
    ASSERT_EQ(load.StartProcess(&manager, &loaded, id, ZOT_REPORTER_OP_LOAD), 1);
    ASSERT_EQ(WaitDone(load), ZOT_STATUS_FINISHED) << load.GetStatusText();
    // Fatal, because the loop reads the same index from both pools. Comparing by index also
    // demands that the row order survives the database.
    ASSERT_EQ(loaded.GetFilePool()->GetResultCount(), report.GetFilePool()->GetResultCount());
    char a[8192];
    char b[8192];
    for (uint32_t i = 0; i < report.GetFilePool()->GetResultCount(); ++i) {
        const tagZOT_FILE_FIND_RESULT* x = report.GetFilePool()->GetRecord(i);
        const tagZOT_FILE_FIND_RESULT* y = loaded.GetFilePool()->GetRecord(i);
        // Full names are compared rather than path ids, since each report numbers its folders in
        // its own path hash.
        ASSERT_EQ(report.GetFullName(x, a, sizeof(a)), 1);
        ASSERT_EQ(loaded.GetFullName(y, b, sizeof(b)), 1);
        EXPECT_STREQ(a, b) << i;
        EXPECT_EQ(x->size, y->size) << i;
        EXPECT_EQ(x->fileDate.lastWriteTime, y->fileDate.lastWriteTime) << i;
    }
    EXPECT_STREQ(loaded.GetReportTitle(), report.GetReportTitle());

    // A report id that is not stored fails the load.
    ZOT_SearchReporter missing(nullptr, nullptr, nullptr);
    ZOT_SearchReport none;
    // The start succeeds because the id is looked up only by the running job; the failure shows in
    // the status.
    ASSERT_EQ(missing.StartProcess(&manager, &none, id + 1000, ZOT_REPORTER_OP_LOAD), 1);
    EXPECT_EQ(WaitDone(missing), ZOT_REPORTER_STATUS_FAILED);
    EXPECT_EQ(manager.DeleteReport(id), 1);
}

} // namespace

TEST(ZOT_SearchReporter, StoresAndLoadsOnSqlite) {
    TempDir dir;
    // The database file lives in the temporary folder, so no tables need dropping afterwards.
    StoreAndLoad("Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.Path() + "/reports.db", "trv_");
}

TEST(ZOT_SearchReporter, StoresAndLoadsOnPostgresql) {
    TROV_REQUIRE_PG(connection);
    const std::string prefix = (sql_test::UniqueName("trvx") + "_");
    sql_test::DropReportTables(*connection, prefix);
    StoreAndLoad(*connection, prefix);
    // Reached even when StoreAndLoad fails, because its fatal checks return only from that helper,
    // so the tables do not stay behind on the server.
    sql_test::DropReportTables(*connection, prefix);
}

// StopAll during a database load: cancelled with nothing of the report kept, or (on a fast machine)
// finished with all of it. The job thread reports progress to the reporter while the caller polls it.
TEST(ZOT_SearchReporterThreads, StopAllEndsADatabaseLoad) {
    TempDir dir;
    ZOT_SqlManager manager(nullptr, nullptr, nullptr);
    char error[4096] = {};
    ASSERT_TRUE(
        manager.Connect(("Driver=" + sql_test::SqliteDriver() + ";Database=" + dir.Path() + "/r.db").c_str(),
                        "", "", error, sizeof(error)))
        << error;
    ZOT_SearchReport stored;
    FillMany(&stored, 60000);
    uint32_t id = 0xFFFFFFFF;
    // Stored directly on this thread, without a reporter, so that only the load is a background
    // job.
    ASSERT_TRUE(manager.ExportReport(&stored, &id));

    // Declared before the reporter so that it is destroyed after it: the job thread writes into
    // this report.
    ZOT_SearchReport loaded;
    ZOT_SearchReporter reporter(nullptr, nullptr, nullptr);
    ASSERT_EQ(reporter.StartProcess(&manager, &loaded, id, ZOT_REPORTER_OP_LOAD), 1);
    uint32_t seen = 0;
    // Leaves at the first non-zero progress, so that StopAll hits a load already under way, or
    // when the job ends by itself.
    while (reporter.GetProcessStatus() == ZOT_STATUS_RUNNING && seen == 0)
        seen = reporter.GetProgress(); // polled as the progress dialog does, until the load moved
    // StopAll must return 1 also when the job has ended before the call.
    EXPECT_EQ(reporter.StopAll(), 1);
    EXPECT_EQ(reporter.IsRunning(), 0);
    if (reporter.GetProcessStatus() == ZOT_STATUS_FINISHED) {
        EXPECT_EQ(loaded.GetFilePool()->GetResultCount(), 60000u);
        EXPECT_EQ(reporter.GetProgress(), 100u);
    } else {
        EXPECT_EQ(reporter.GetProcessStatus(), ZOT_REPORTER_STATUS_FAILED);
        EXPECT_EQ(reporter.GetStatusCode(), QEL_EXPORT_ERR_CANCELED);
        EXPECT_EQ(reporter.GetStatusText(), "Operation Canceled");
        // Rows already read when the cancel came must be dropped again, so the caller never sees a
        // partial report.
        EXPECT_EQ(loaded.GetFilePool()->GetResultCount(), 0u);
    }
}
