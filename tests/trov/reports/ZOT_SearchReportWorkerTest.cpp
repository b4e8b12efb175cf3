/*
 * Runs a report worker through its background jobs and checks what each leaves behind in the
 * store, on disk, in the log and in the worker's own status and progress. A starter returns 1 once
 * its job runs and 0 when it refuses; Finish takes that result and gives the status the job ended
 * with. Bad arguments are refused by the starter itself, while errors met later end the job as
 * failed. A worker holds one job at a time, and a finished one still occupies it, so tests that
 * reuse a worker call StopAll before the next start.
 */
#include "libtrov/reports/ZOT_SearchReportWorker.h"
#include "common/FileBytes.h"

#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/report/ZOT_UserList.h"
#include "qel/SearchEngineTestUtil.h"
#include "trov/reports/ReportJobsTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace jobs_test;

namespace {

// The base class is built before these members and destroyed after them, so the config, user and
// store that the worker holds by pointer outlive it. Only the path of the output folder is set
// here: an export refuses a folder that does not exist, so it has to be there before a test
// exports to it.
struct WorkerBed : ReportFolder {
    ZOT_SearchReportWorker worker{&config, &user, nullptr, store.get()};
    ZOT_CaptureLogSink log;
    std::string out = dir / "out";
};

// Count and size of the category whose name is label (letter case aside); -1 when absent.
std::pair<int64_t, uint64_t> Category(ZOT_SearchClassifier& classifier, const char* label) {
    // The first category that matches ends the search. Tests can pass "txt" without knowing the
    // letter case the classifier gives its names.
    for (const tagZOT_CLS_CATEGORY* category : classifier.GetCatHash()->GetCategories())
        if (strcasecmp(category->name, label) == 0) return {category->count, category->size};
    // A count of -1 keeps a missing category apart from one that is present with no files.
    return {-1, 0};
}

std::string CurrentUserName() {
    // Starting as an empty string keeps the result well defined even if the lookup writes nothing
    // into the buffer.
    char name[260] = "";
    // The effective user is asked for because that is the one who owns the files this process
    // creates.
    ZOT_GetOwnerName(uint32_t(geteuid()), name, sizeof(name));
    return name;
}

} // namespace

// Exports one report with the first id of a new store and one with a seven-digit id, in each
// format that can be exported, to show that six digits are a minimum width and not a limit. Each
// format gets a new bed, so neither ids nor files carry over from the format before.
TEST(ZOT_SearchReportWorker, ExportWritesOneFilePerReportWithAtLeastSixDigits) {
    struct Case {
        uint32_t format;
        const char* extension;
    };
    for (const Case& c : {Case{ZOT_REPORT_FORMAT_NATIVE, "qvr"}, Case{ZOT_REPORT_FORMAT_HTML, "html"},
                          Case{ZOT_REPORT_FORMAT_JSON, "json"}}) {
        SCOPED_TRACE(c.extension);
        WorkerBed bed;
        const uint32_t first = bed.Store("first", 3);
        // Raising the next id is a cheap way to a seven-digit number; otherwise more than a
        // million reports would have to be stored first.
        bed.store->WithIndex([](ZOT_SearchReportIndex& index) { index.RaiseNextReportId(1234567); });
        const uint32_t second = bed.Store("second", 5);
        // The file names expected below are built on this id, so there is no point in going on if
        // the store gave another one.
        ASSERT_EQ(second, 1234567u);
        auto reports = bed.ListOf({first, second});
        ASSERT_EQ(Finish(bed.worker, bed.worker.ExportReports(&reports->list, c.format, bed.out.c_str())),
                  ZOT_STATUS_FINISHED);
        EXPECT_EQ(bed.worker.GetProgress(), 100u);
        EXPECT_STREQ(bed.worker.GetStatusString(), "Operation Successfully Completed");
        const std::string a = "trovix_report_000000." + std::string(c.extension);
        const std::string b = "trovix_report_1234567." + std::string(c.extension);
        // Comparing the whole set also catches surplus files, such as a temporary one left in the
        // folder.
        EXPECT_EQ(Names(bed.out), (std::set<std::string>{a, b}));
        EXPECT_GT(FileSize(bed.out + "/" + b), 0);
        // The native format can be read back, so here the content is checked too: the seven-digit
        // file must hold the second report with its 5 results, not the first with 3.
        if (c.format == ZOT_REPORT_FORMAT_NATIVE) {
            ZOT_SearchReport back;
            uint32_t error = 0;
            ASSERT_EQ(back.Load((bed.out + "/" + b).c_str(), nullptr, &error), 1) << error;
            EXPECT_STREQ(back.GetLabel(), "second");
            EXPECT_EQ(back.GetResultCount(), 5u);
        }
    }
}

// Three ways for an export to fail after its start was accepted: the format, the write, and the
// folder. In each the job has to end as failed and log the reason.
TEST(ZOT_SearchReportWorker, ExportFailuresFailTheJob) {
    {
        SCOPED_TRACE("refused format");
        WorkerBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2)});
        // The starter does not look at the format; the job does, as the logged method name
        // DoExportReports shows. It gives up before the first report, which is why progress stays
        // 0 and the folder stays empty.
        EXPECT_EQ(Finish(bed.worker,
                         bed.worker.ExportReports(&reports->list, ZOT_REPORT_FORMAT_SQL, bed.out.c_str())),
                  ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_TRUE(
            bed.log.Contains("ZOT_SearchReportWorker::DoExportReports: invalid report format - 4", 5));
        EXPECT_STREQ(bed.worker.GetStatusString(), "Operation Failed");
        EXPECT_EQ(bed.worker.GetProgress(), 0u);
        EXPECT_TRUE(Names(bed.out).empty());
    }
    {
        SCOPED_TRACE("export that cannot be written");
        WorkerBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2), bed.Store("b", 2)});
        // A folder in the way of the second report's file is no fault: it gets the next free name.
        ASSERT_EQ(mkdir((bed.out + "/trovix_report_000001.html").c_str(), 0700), 0);
        ASSERT_EQ(Finish(bed.worker,
                         bed.worker.ExportReports(&reports->list, ZOT_REPORT_FORMAT_HTML, bed.out.c_str())),
                  ZOT_STATUS_FINISHED);
        // The first report's name was free. The second finds the folder at 000001.html and moves
        // on to 000001-1.html.
        EXPECT_GT(FileSize(bed.out + "/trovix_report_000000.html"), 0);
        EXPECT_GT(FileSize(bed.out + "/trovix_report_000001-1.html"), 0);
        // A disk that fails every write fails the job, and the names it had taken are given back.
        bed.worker.StopAll();
        // The switch is static, so it acts on file replacements beyond this worker. It is set just
        // before the job and cleared right after it, ahead of the checks, so that a failed check
        // cannot leave it on for later tests.
        ZOT_ReplaceFile::SetFailBeforeRename(EIO);
        const uint32_t status = Finish(
            bed.worker, bed.worker.ExportReports(&reports->list, ZOT_REPORT_FORMAT_HTML, bed.out.c_str()));
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        EXPECT_EQ(status, ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_TRUE(bed.log.Contains("cannot export report file", 5));
        // The first export left 000000.html and 000001-1.html behind, and the folder still blocks
        // 000001.html. The next free names are therefore 000000-1 and 000001-2, and neither may
        // remain after the failed job.
        EXPECT_FALSE(std::filesystem::exists(bed.out + "/trovix_report_000000-1.html"));
        EXPECT_FALSE(std::filesystem::exists(bed.out + "/trovix_report_000001-2.html"));
    }
    {
        SCOPED_TRACE("a folder nothing can be created in");
        WorkerBed bed;
        auto reports = bed.ListOf({bed.Store("a", 2)});
        // This folder exists, so the starter accepts it, yet no ordinary file can be created in
        // it, not even by root. That makes the failure independent of the user running the tests,
        // which a folder with its write permission removed would not be.
        EXPECT_EQ(Finish(bed.worker, bed.worker.ExportReports(&reports->list, ZOT_REPORT_FORMAT_HTML, "/proc")),
                  ZOT_ReportJobs::STATUS_FAILED);
        EXPECT_TRUE(bed.log.Contains("Cannot create report files in /proc: ", 5));
    }
}

// Each starter has to turn down its bad argument at once, with 0 and a message of its own. No job
// begins, so the worker stays idle and one bed serves the whole table without StopAll.
TEST(ZOT_SearchReportWorker, StartersRefuseUnusableArguments) {
    WorkerBed bed;
    // A usable list for the folder and file name cases, so that the list check passes and the
    // refusal comes from the argument under test.
    auto reports = bed.ListOf({bed.Store("a", 1)});
    ZOT_List<ZOT_SearchReportInfo*> empty;
    ZOT_List<unsigned long> noFiles;
    const std::string missing = bed.dir / "missing";
    struct Case {
        const char* name;
        std::function<int()> start;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"null list", [&] { return bed.worker.ExportReports(nullptr, 0, bed.out.c_str()); },
         "ZOT_SearchReportWorker::ExportReports: report list is invalid"},
        {"empty list", [&] { return bed.worker.DeleteReports(&empty); },
         "ZOT_SearchReportWorker::DeleteReports: report list is invalid"},
        {"missing folder", [&] { return bed.worker.ExportReports(&reports->list, 0, missing.c_str()); },
         "ZOT_SearchReportWorker::ExportReports: reports directory is invalid"},
        {"empty folder name", [&] { return bed.worker.ExportReports(&reports->list, 0, ""); },
         "ZOT_SearchReportWorker::ExportReports: reports directory is invalid"},
        {"no files", [&] { return bed.worker.ImportReports(&noFiles); },
         "ZOT_SearchReportWorker::ImportReports: report file list is invalid"},
        {"no output file", [&] { return bed.worker.SaveSummaryReport(&reports->list, "", 0, 0, 30); },
         "ZOT_SearchReportWorker::SaveSummaryReport: report file name is invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two folder cases expect the same message. Without clearing, the second would pass on
        // the line logged by the first.
        bed.log.Clear();
        EXPECT_EQ(c.start(), 0);
        EXPECT_TRUE(bed.log.Contains(c.message, 5));
        EXPECT_EQ(bed.worker.GetProcessStatus(), ZOT_STATUS_IDLE);
    }
}

// Imports four files into a store that already holds one report. Two are skipped, one as a
// duplicate and one as unreadable, and neither skip fails the job.
TEST(ZOT_SearchReportWorker, ImportSkipsReportsAlreadyStoredAndFilesThatAreNotReports) {
    WorkerBed bed;
    // The stored report itself: skipped.
    ZOT_SearchReport same;
    // The report is read back from the store before it is saved, so the file carries the identity
    // the store knows it by.
    ASSERT_EQ(bed.store->LoadReport(0, bed.Store("kept", 2), &same, nullptr), 1);
    uint32_t error = 0;
    ASSERT_EQ(same.Save((bed.dir / "same.qvr").c_str(), nullptr, nullptr, &error), 1);
    // Another run of it within the same second (the same date, time, host, label and signature): stored.
    ZOT_SearchReport sibling;
    ASSERT_EQ(sibling.Load((bed.dir / "same.qvr").c_str(), nullptr, &error), 1);
    // Start and stop move by the same amount, which leaves the duration as it was. Only the exact
    // times can then tell this report from the stored one.
    sibling.SetStartTime(same.GetStartTime() + 1900000);
    sibling.SetStopTime(same.GetStopTime() + 1900000);
    ASSERT_EQ(sibling.Save((bed.dir / "sibling.qvr").c_str(), nullptr, nullptr, &error), 1);
    auto fresh = bed.MakeReport("fresh", 4, "store-host");
    ASSERT_EQ(fresh->Save((bed.dir / "fresh.qvr").c_str(), nullptr, nullptr, &error), 1);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // import reads it.
    std::ofstream(bed.dir / "junk.qvr") << "not a report";
    ZOT_List<unsigned long> files;
    // The junk file stands before two good ones, so a job that stopped at the first unreadable
    // file would leave those out and the count below would be wrong.
    for (const char* name : {"same.qvr", "junk.qvr", "sibling.qvr", "fresh.qvr"})
        files.AddItemToTail(0ul, (bed.dir / name).c_str());
    ASSERT_EQ(Finish(bed.worker, bed.worker.ImportReports(&files)), ZOT_STATUS_FINISHED);
    // One report was there before, and the sibling and the fresh one were added: 1 + 2 = 3.
    EXPECT_EQ(bed.store->GetReportCount(), 3u);
    for (const ZOT_SearchReport* imported : {&sibling, fresh.get()}) {
        // Ids begin at 0, so the variable starts at a value that is no id and cannot be mistaken
        // for the first report.
        uint32_t id = ZOT_ReportJobs::NO_ID;
        EXPECT_EQ(bed.store->WithIndex(
                      [&](ZOT_SearchReportIndex& index) { return index.IsReportExists(0, imported, &id); }),
                  1);
        ZOT_SearchReport back;
        ASSERT_EQ(bed.store->LoadReport(0, id, &back, nullptr), 1);
        EXPECT_EQ(back.GetResultCount(), imported->GetResultCount());
    }
}

// Deletes the first and the last of three reports and keeps the middle one, so a job that worked
// on a range instead of the listed ids would be noticed.
TEST(ZOT_SearchReportWorker, DeleteRemovesReportsAndTheirFiles) {
    WorkerBed bed;
    const uint32_t a = bed.Store("a", 1);
    const uint32_t b = bed.Store("b", 1);
    const uint32_t c = bed.Store("c", 1);
    auto reports = bed.ListOf({a, c});
    ASSERT_EQ(Finish(bed.worker, bed.worker.DeleteReports(&reports->list)), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.store->IsReportExists(0, a), 0);
    EXPECT_EQ(bed.store->IsReportExists(0, b), 1);
    EXPECT_EQ(bed.store->IsReportExists(0, c), 0);
    // Removing the index entry is not enough: the file named after the id has to go as well. Here
    // id 0 goes with report_000000.qvr, while id 1 keeps its file.
    EXPECT_EQ(Names(bed.user.GetReportsDirectory()).count("report_000000.qvr"), 0u);
    EXPECT_EQ(Names(bed.user.GetReportsDirectory()).count("report_000001.qvr"), 1u);
}

TEST(ZOT_SearchReportWorker, AddAndLoadGoThroughTheStore) {
    WorkerBed bed;
    // Before any job the file counters are 0: the progress stays 0.
    bed.worker.AddProgressFiles();
    bed.worker.UpdateProgressFiles();
    EXPECT_EQ(bed.worker.GetProgress(), 0u);

    auto report = bed.MakeReport("added", 7, "h");
    ASSERT_EQ(Finish(bed.worker, bed.worker.AddReport(nullptr, report.get())), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.worker.GetProgress(), 100u);
    // The starter's return value only tells that the job began, so the new id is read from the
    // worker once the job has ended.
    const uint32_t id = bed.worker.GetAddedReportId();
    EXPECT_EQ(bed.store->IsReportExists(0, id), 1);

    bed.worker.StopAll();
    ZOT_SearchReport loaded(&bed.config, &bed.user, nullptr);
    ASSERT_EQ(Finish(bed.worker, bed.worker.LoadReport(id, &loaded)), ZOT_STATUS_FINISHED);
    EXPECT_STREQ(loaded.GetLabel(), "added");
    EXPECT_EQ(loaded.GetResultCount(), 7u);

    bed.worker.StopAll();
    // The store holds a single report, so id 77 does not exist. The starter accepts it all the
    // same, and the job finds out when it looks the id up.
    EXPECT_EQ(Finish(bed.worker, bed.worker.LoadReport(77, &loaded)), ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_TRUE(bed.log.Contains("ZOT_SearchReportWorker::DoLoadReport: Invalid report id - 77", 5));
}

TEST(ZOT_SearchReportWorker, SummaryInEveryFormat) {
    struct Case {
        uint32_t format;
        const char* name;
        uint32_t expected;
    };
    // Formats 3 and 4 are the two that a summary cannot be written in. They come last, after seven
    // good ones, on the same worker, so nothing left from a finished summary may let them through.
    const std::vector<Case> cases = {
        {0, "s.html", ZOT_STATUS_FINISHED},          {1, "s.txt", ZOT_STATUS_FINISHED},
        {2, "s.csv", ZOT_STATUS_FINISHED},           {5, "s.xml", ZOT_STATUS_FINISHED},
        {6, "s.pdf", ZOT_STATUS_FINISHED},           {9, "s.xlsx", ZOT_STATUS_FINISHED},
        {14, "s.json", ZOT_STATUS_FINISHED},         {3, "s.qvr", ZOT_ReportJobs::STATUS_FAILED},
        {4, "s.sql", ZOT_ReportJobs::STATUS_FAILED},
    };
    WorkerBed bed;
    auto reports = bed.ListOf({bed.Store("one", 4), bed.Store("two", 6)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The job of the previous case still occupies the worker. On the first pass the worker is
        // idle, and StopAll does no harm then.
        bed.worker.StopAll();
        bed.log.Clear();
        const std::string file = bed.out + "/" + c.name;
        ASSERT_EQ(Finish(bed.worker, bed.worker.SaveSummaryReport(&reports->list, file.c_str(), c.format,
                                                                  0xFFFFFFFF, 30)),
                  c.expected);
        if (c.expected == ZOT_STATUS_FINISHED) {
            EXPECT_GT(FileSize(file), 0);
        } else {
            EXPECT_TRUE(
                bed.log.Contains("ZOT_SearchReportWorker::DoSaveSummaryReport: invalid summary report "
                                 "format - " +
                                     std::to_string(c.format),
                                 5));
            // A size of -1 and not 0: the format is refused before the file is created, so not
            // even an empty one is left.
            EXPECT_EQ(FileSize(file), -1);
        }
    }
    // The summary names both reports.
    const std::string json = test_files::ReadAll(bed.out + "/s.json");
    EXPECT_NE(json.find("Files of one"), std::string::npos);
    EXPECT_NE(json.find("Files of two"), std::string::npos);
}

TEST(ZOT_SearchReportWorker, ClassifySumsTheReportsAndLooksUpOwnersFirst) {
    WorkerBed bed;
    auto reports = bed.ListOf({bed.Store("four", 4), bed.Store("eight", 8)});
    {
        ZOT_SearchClassifier classifier(&bed.config, &bed.user, nullptr, nullptr);
        ASSERT_EQ(Finish(bed.worker, bed.worker.ClassifyReports(&reports->list, &classifier, 100)),
                  ZOT_STATUS_FINISHED);
        // The totals cover both reports, 4 + 8 = 12. With the types cycling over four records, the
        // first report gives txt 2, log 1 and dat 1, the second 4, 2 and 2, which adds up to 6, 3
        // and 3.
        EXPECT_EQ(classifier.GetTotalFiles(), 12u);
        // Records cycle over txt, log, dat, txt.
        EXPECT_EQ(Category(classifier, "txt").first, 6);
        EXPECT_EQ(Category(classifier, "log").first, 3);
        EXPECT_EQ(Category(classifier, "dat").first, 3);
    }
    bed.worker.StopAll();
    {
        // A classifier keeps adding to its counts, so the second mode gets a new one.
        ZOT_SearchClassifier classifier(&bed.config, &bed.user, nullptr, nullptr);
        // Mode 103 groups by owner, so the owners have to be looked up before the files can be
        // counted. The lookup counter restarts with each report: it ends at 8, the size of the
        // last one, and not at 12.
        ASSERT_EQ(Finish(bed.worker, bed.worker.ClassifyReports(&reports->list, &classifier, 103)),
                  ZOT_STATUS_FINISHED);
        // The stored reports had no owners: each got a lookup, counted from 0.
        EXPECT_EQ(bed.worker.GetLookupDone(), 8u);
        EXPECT_EQ(bed.worker.GetProgress(), 100u);
        // The files of both reports belong to the user running the test, so a single category
        // holds all 12.
        EXPECT_EQ(Category(classifier, CurrentUserName().c_str()).first, 12);
    }
    bed.worker.StopAll();
    {
        // A report whose owners were resolved when it was made gets no lookup.
        auto resolved = bed.MakeReport("resolved", 4, "store-host");
        // Marks the owners as resolved. It has to happen before the report is added, so that the
        // mark is stored with it and found again by the job.
        resolved->SetShowUsers(1);
        uint32_t id = ZOT_ReportJobs::NO_ID;
        ASSERT_EQ(bed.store->AddReport(nullptr, resolved.get(), &id, nullptr), 1);
        auto single = bed.ListOf({id});
        ZOT_SearchClassifier classifier(&bed.config, &bed.user, nullptr, nullptr);
        // A new worker, because the first one still shows the 8 lookups of the job before, and the
        // zeros below would then say nothing about this job.
        ZOT_SearchReportWorker fresh(&bed.config, &bed.user, nullptr, bed.store.get());
        ASSERT_EQ(Finish(fresh, fresh.ClassifyReports(&single->list, &classifier, 103)), ZOT_STATUS_FINISHED);
        EXPECT_EQ(fresh.GetLookupTotal(), 0u);
        EXPECT_EQ(fresh.GetLookupDone(), 0u);
        EXPECT_EQ(classifier.GetTotalFiles(), 4u);
    }
}

TEST(ZOT_SearchReportWorker, AClassificationThatFailsFailsTheJob) {
    WorkerBed bed;
    auto reports = bed.ListOf({bed.Store("four", 4)});
    // A rule list without rules cannot be used to pick files.
    ZOT_SearchRuleList noRules;
    ZOT_SearchClassifier classifier(&bed.config, &bed.user, nullptr, nullptr);
    // Mode 100 over a stored report worked in the test above, so the empty rule list is the only
    // reason left for a failure.
    EXPECT_EQ(Finish(bed.worker, bed.worker.ClassifyReports(&reports->list, &classifier, 100, &noRules)),
              ZOT_ReportJobs::STATUS_FAILED);
    EXPECT_TRUE(bed.log.Contains("ZOT_SearchReportWorker::DoClassifyReports: cannot classify report", 5));
}

// Searches inside stored reports instead of the file system. Every fourth record is a log file, so
// the two reports give 1 + 2 = 3 matches, while the scanned total still counts all 12 files.
TEST(ZOT_SearchReportWorker, SearchCollectsMatchesOfEveryReport) {
    WorkerBed bed;
    auto reports = bed.ListOf({bed.Store("four", 4), bed.Store("eight", 8)});
    auto command = engine_test::MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {});
    ZOT_SearchReport result(&bed.config, &bed.user, nullptr);
    ASSERT_EQ(Finish(bed.worker, bed.worker.SearchFiles(&reports->list, command.get(), &result)),
              ZOT_STATUS_FINISHED);
    EXPECT_EQ(result.GetResultCount(), 3u);
    // The scanned totals are the sums of the searched reports' totals.
    EXPECT_EQ(result.GetTotalFiles(), 12u);
}

// Checks that the number of lookup threads grows with the report and that splitting the work
// changes nothing in the outcome. With 499 results no pool thread is used, and from 500 there are
// two. The larger sizes take one sample of each further step and do not pin where it begins.
TEST(ZOT_SearchReportWorkerThreads, OwnerLookupSpreadsLargeReportsOverPoolThreads) {
    struct Case {
        uint32_t results;
        uint32_t workers;
    };
    WorkerBed bed;
    const std::string owner = CurrentUserName();
    for (const Case& c : {Case{499, 0}, Case{500, 2}, Case{2000, 4}, Case{4000, 6}, Case{6000, 8}}) {
        SCOPED_TRACE(c.results);
        bed.worker.StopAll();
        auto report = bed.MakeReport("owners", c.results, "h");
        // The owners must still be unresolved here, or there would be nothing for the job to look
        // up.
        ASSERT_EQ(report->GetShowUsers(), 0);
        ASSERT_EQ(Finish(bed.worker, bed.worker.LoadUsers(report.get())), ZOT_STATUS_FINISHED);
        EXPECT_EQ(bed.worker.GetLookupWorkers(), c.workers);
        EXPECT_EQ(bed.worker.GetLookupTotal(), c.results);
        // Threads add to this counter side by side. If one update were lost, it would end below
        // the total.
        EXPECT_EQ(bed.worker.GetLookupDone(), c.results);
        EXPECT_EQ(report->GetShowUsers(), 1);
        ZOT_UserInfo* user = nullptr;
        ASSERT_EQ(report->GetUserList()->GetUserInfo(owner.c_str(), &user), 1);
        EXPECT_EQ(user->GetTotalFiles(), c.results);
        uint64_t space = 0;
        // Every record is visited, not a sample, because a mistake where one thread's share ends
        // and the next begins would touch just a few of them.
        for (uint32_t i = 0; i < c.results; ++i) {
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            ASSERT_EQ(report->GetResult(i, &record), 1);
            ASSERT_EQ(record->ownerId, user->GetUserId()) << i;
            space += record->size;
        }
        // The owner's space is put together from the shares of several threads, so it is compared
        // with a plain sum over the records.
        EXPECT_EQ(user->GetTotalSpace(), space);
    }
}

TEST(ZOT_SearchReportWorkerThreads, StopEndsAListJobAfterTheCurrentItem) {
    WorkerBed bed;
    std::vector<uint32_t> ids;
    for (int k = 0; k < 8; ++k)
        ids.push_back(bed.Store("r" + std::to_string(k), 1));
    auto reports = bed.ListOf(ids);
    // Stopped as the third item ends: the job does not wait between items, so the stop comes from there.
    bed.worker.SetItemEndHook([&](uint32_t n) {
        // The hook counts items from 1, so the event is set when the third deletion ends. The job
        // sees it before it takes the fourth, which leaves 8 - 3 = 5 reports.
        if (n == 3) bed.worker.GetStopEvent()->Set();
    });
    ASSERT_EQ(bed.worker.DeleteReports(&reports->list), 1);
    // Polled while the job rewrites it: the copy is taken under the line's lock (TSan watches).
    std::string line;
    ASSERT_TRUE(test_wait::WaitFor([&] {
        line = bed.worker.GetStatusText();
        return bed.worker.GetProgress() > 0;
    }));
    EXPECT_FALSE(line.empty());
    WaitEnd(bed.worker);
    // The hook is called from the job and captures the bed by reference, so it is removed only
    // after WaitEnd, when no job can be inside it.
    bed.worker.SetItemEndHook(nullptr);
    // A cancelled job also ends as finished with progress 100. Only the status string tells it
    // apart from one that ran to its end.
    EXPECT_EQ(bed.worker.GetProcessStatus(), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.worker.GetProgress(), 100u);
    EXPECT_STREQ(bed.worker.GetStatusString(), "Operation Cancelled");
    // With 5 reports left, 8 - left is 3: the ids at positions 0 to 2 must be gone and those from
    // 3 on must still exist.
    const uint32_t left = bed.store->GetReportCount();
    EXPECT_EQ(left, 5u);
    // Items are handled in list order: what is left is the tail of the list.
    for (uint32_t k = 0; k < 8; ++k)
        EXPECT_EQ(bed.store->IsReportExists(0, ids[k]), k >= 8 - left ? 1 : 0) << k;
}

TEST(ZOT_SearchReportWorkerThreads, ARefusedStartLeavesTheRunningJobAlone) {
    WorkerBed bed;
    std::vector<uint32_t> ids;
    for (int k = 0; k < 4; ++k)
        ids.push_back(bed.Store("r" + std::to_string(k), 1));
    auto reports = bed.ListOf(ids);
    const std::string other = bed.dir / "other";
    // The second folder has to exist, or the starter could refuse it for being missing and the
    // check for a running job would go untested.
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(bed.worker.ExportReports(&reports->list, ZOT_REPORT_FORMAT_HTML, bed.out.c_str()), 1);
    // Refused whether the job still runs or waits for StopAll; none of their arguments may reach it.
    EXPECT_EQ(bed.worker.ExportReports(&reports->list, ZOT_REPORT_FORMAT_CSV, other.c_str()), 0);
    // Deletes from the same list that the export is reading, so a refusal that came too late would
    // show as missing reports at the end.
    EXPECT_EQ(bed.worker.DeleteReports(&reports->list), 0);
    EXPECT_TRUE(bed.log.Contains("ZOT_SearchReportWorker::StartProcess: already running.", 5));
    WaitEnd(bed.worker);
    ASSERT_EQ(bed.worker.GetProcessStatus(), ZOT_STATUS_FINISHED);
    // The mode must still be that of the export, although a delete was attempted in between.
    EXPECT_EQ(bed.worker.GetJobMode(), uint32_t(ZOT_REPORT_JOB_EXPORT));
    const std::set<std::string> written = Names(bed.out);
    EXPECT_EQ(written.size(), 4u);
    // The last five characters are the length of ".html". A file in the refused CSV format would
    // show here, and one in the refused folder by the check after the loop.
    for (const std::string& name : written)
        EXPECT_EQ(name.substr(name.size() - 5), ".html") << name;
    EXPECT_TRUE(Names(other).empty());
    EXPECT_EQ(bed.store->GetReportCount(), 4u);
}

// The first refusal does not depend on timing, since a second start is turned down both while the
// job runs and after it has ended, until StopAll makes the worker idle.
TEST(ZOT_SearchReportWorker, OneJobAtATime) {
    WorkerBed bed;
    std::vector<uint32_t> ids;
    for (int k = 0; k < 3; ++k)
        ids.push_back(bed.Store("r" + std::to_string(k), 1));
    auto reports = bed.ListOf(ids);
    // A report without results: looking up its owners is a job with nothing to do, and it must
    // still finish normally.
    ZOT_SearchReport report;
    ASSERT_EQ(bed.worker.DeleteReports(&reports->list), 1);
    EXPECT_EQ(bed.worker.LoadUsers(&report), 0);
    EXPECT_TRUE(bed.log.Contains("ZOT_SearchReportWorker::StartProcess: already running.", 5));
    WaitEnd(bed.worker);
    ASSERT_EQ(bed.worker.GetProcessStatus(), ZOT_STATUS_FINISHED);
    // A finished job must be stopped before the next one.
    bed.log.Clear();
    EXPECT_EQ(bed.worker.LoadUsers(&report), 0);
    EXPECT_TRUE(bed.log.Contains("already running.", 5));
    EXPECT_EQ(bed.worker.StopAll(), 1);
    EXPECT_EQ(bed.worker.GetProcessStatus(), ZOT_STATUS_IDLE);
    // This value is kept apart from the process status: it reads 3 after StopAll and 1 once the
    // next job has finished.
    EXPECT_EQ(bed.worker.GetRepStatus(), 3u);
    EXPECT_EQ(Finish(bed.worker, bed.worker.LoadUsers(&report)), ZOT_STATUS_FINISHED);
    EXPECT_EQ(bed.worker.GetRepStatus(), 1u);
}
