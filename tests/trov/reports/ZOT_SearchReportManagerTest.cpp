// The report store on a real reports folder: ids and file names, pruning, caches, deletes, imports,
// a damaged index, the database mode, and imports and deletes racing from several threads.
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include "common/FileBytes.h"
#include "common/SqlBackend.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/reports/ZOT_ReportIndexJournal.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"
#include "libtrov/reports/ZOT_SearchReportDisplay.h"
#include "trov/reports/StoreTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <thread>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_search_report_manager_test {

using store_test::MakeReport;
using store_test::Names;
using store_test::StoreFolder;

namespace {

using test_files::ReadAll;
using test_files::WriteAll;

// Report files and whatever else lies in the folder, without the index and its journal.
std::set<std::string> Files(const StoreFolder& f) {
    std::set<std::string> names = Names(f.reports);
    names.erase("report_index.qvk");
    names.erase("report_index.qvj");
    return names;
}

// The index as the files hold it (index file and journal).
std::string IndexBytes(const StoreFolder& f) {
    return ReadAll(f.File("report_index.qvk")) + "|" + ReadAll(f.File("report_index.qvj"));
}

std::string LabelOf(ZOT_SearchReportManager& store, uint32_t id) {
    ZOT_SearchReportInfo info;
    if (!store.GetReportInfo(0, id, &info)) return "<none>";
    return info.GetLabel();
}

// Adds reports labelled r<i> and checks that they get the ids 0, 1, ...
void AddReports(ZOT_SearchReportManager& store, int count, int first = 0) {
    for (int i = first; i < first + count; ++i) {
        uint32_t id = 0xFFFFFFFF;
        auto report = MakeReport("r" + std::to_string(i));
        ASSERT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1) << i;
        ASSERT_EQ(id, static_cast<uint32_t>(i));
    }
}

// The labels of the index in index order.
std::vector<std::string> Labels(ZOT_SearchReportManager& store) {
    return store.WithIndex([](ZOT_SearchReportIndex& index) {
        std::vector<std::string> out;
        for (auto* item = index.GetHead(); item; item = item->GetNext())
            out.emplace_back(item->GetData()->GetLabel());
        return out;
    });
}

// Index and folder agree: every entry's file is there and holds its report, every report file has an
// entry, and nothing staged or half written is left.
void ExpectConsistent(ZOT_SearchReportManager& store, const StoreFolder& f) {
    std::set<std::string> indexed;
    store.WithIndex([&](ZOT_SearchReportIndex& index) {
        for (auto* item = index.GetHead(); item; item = item->GetNext()) {
            char name[32];
            snprintf(name, sizeof(name), "report_%.6u.qvr", item->GetData()->GetReportId());
            indexed.insert(name);
            ZOT_SearchReport report;
            uint32_t error = 0;
            EXPECT_EQ(report.Load(item->GetData()->GetFileName(), nullptr, &error), 1) << name;
            EXPECT_STREQ(report.GetLabel(), item->GetData()->GetLabel()) << name;
        }
        return 0;
    });
    std::set<std::string> files;
    for (const std::string& name : Files(f)) {
        EXPECT_EQ(name.find(".report_stage_"), std::string::npos) << name;
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
        // Report file names; one kept aside ("<name>.bad-<time>") is none.
        if (name.rfind("report_", 0) == 0 && name.ends_with(".qvr") && name.find('.') + 4 == name.size())
            files.insert(name);
    }
    EXPECT_EQ(files, indexed);
}

// Writes a report under a name of the reports folder (an upload).
void WriteReport(const std::string& path, const std::string& label) {
    auto report = MakeReport(label, "beta");
    uint32_t error = 0;
    ASSERT_EQ(report->Save(path.c_str(), nullptr, nullptr, &error), 1) << path;
}

} // namespace

TEST(ZOT_SearchReportManager, FileNamesHaveAtLeastSixDigits) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    struct Case {
        uint32_t id;
        const char* name;
    } const cases[] = {{0, "report_000000.qvr"},
                       {42, "report_000042.qvr"},
                       {999999, "report_999999.qvr"},
                       {1000000, "report_1000000.qvr"},
                       {4294967294u, "report_4294967294.qvr"}};
    for (const Case& c : cases) {
        char name[4096];
        ASSERT_EQ(store.BuildReportFileName(c.id, name, sizeof(name)), 1);
        EXPECT_EQ(std::string(name), f.File(c.name)) << c.id;
    }
    char tiny[8];
    EXPECT_EQ(store.BuildReportFileName(1, tiny, sizeof(tiny)), 0);
    EXPECT_STREQ(tiny, "");
}

TEST(ZOT_SearchReportManager, FirstReportOfAnEmptyFolderIsIdZero) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    EXPECT_TRUE(ZOT_IsPathExists(f.reports.c_str()));
    EXPECT_EQ(store.GetReportCount(), 0u);

    auto report = MakeReport("first");
    uint32_t id = 7;
    ASSERT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, 0u);
    // Only the report and the index: nothing staged stays behind.
    EXPECT_EQ(Names(f.reports), (std::set<std::string>{"report_000000.qvr", "report_index.qvk"}));
    ZOT_SearchReportInfo info;
    ASSERT_EQ(store.GetReportInfo(0, 0, &info), 1);
    EXPECT_STREQ(info.GetFileName(), f.File("report_000000.qvr").c_str());
    EXPECT_STREQ(info.GetLabel(), "first");
    EXPECT_EQ(info.GetCommandId(), 0xFFFFFFFFu);
    EXPECT_EQ(store.IsReportExists(0, 0), 1);
    EXPECT_EQ(store.IsReportExists(0, 1), 0);

    // A second store over the same folder reads what the first saved.
    ZOT_SearchReportManager again(nullptr, &f.user, nullptr);
    ASSERT_EQ(again.Init(), 1);
    EXPECT_EQ(again.GetReportCount(), 1u);
    EXPECT_EQ(LabelOf(again, 0), "first");
}

// The count and the change counter are read without the store's lock (status answers poll them while a
// results page may hold the lock for a long filter), and follow every change made under it.
TEST(ZOT_SearchReportManagerThreads, CountAndChangeCounterDoNotWaitOnTheLock) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    const uint32_t initial = store.GetChangeCounter();
    uint32_t first = 0, second = 0;
    ASSERT_EQ(store.AddReport(nullptr, MakeReport("a").get(), &first, nullptr), 1);
    ASSERT_EQ(store.AddReport(nullptr, MakeReport("b").get(), &second, nullptr), 1);
    EXPECT_EQ(store.GetReportCount(), 2u);
    const uint32_t afterAdds = store.GetChangeCounter();
    EXPECT_NE(afterAdds, initial);

    std::atomic<bool> held{false}, release{false}, read{false};
    std::thread holder([&] {
        store.WithLock([&] {
            held = true;
            test_wait::WaitFor([&] { return release.load(); });
        });
    });
    ASSERT_TRUE(test_wait::WaitFor([&] { return held.load(); }));
    uint32_t count = 0, counter = 0;
    std::thread reader([&] {
        count = store.GetReportCount();
        counter = store.GetChangeCounter();
        read = true;
    });
    // While the lock stays held: getters that waited on it could not answer before the release below.
    const bool answered = test_wait::WaitFor([&] { return read.load(); });
    release = true;
    holder.join();
    reader.join();
    EXPECT_TRUE(answered) << "the getters waited on the store's lock";
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(counter, afterAdds);

    ASSERT_EQ(store.DeleteReport(0, first, 1), 1);
    EXPECT_EQ(store.GetReportCount(), 1u);
    EXPECT_NE(store.GetChangeCounter(), afterAdds);
}

TEST(ZOT_SearchReportManager, InitRefusesWhatItCannotUse) {
    TempDir dir;
    WriteAll(dir / "file", "x");
    struct Case {
        std::string reports;
        const char* why;
    } const cases[] = {{dir / "file", "a file, not a folder"},
                       {dir / "file/reports", "below a file"},
                       {dir / std::string(240, 'd'), "too long for report file names"}};
    for (const Case& c : cases) {
        ZOT_SearchConfigUser user(nullptr, nullptr);
        ASSERT_TRUE(user.SetReportsDirectory(c.reports.c_str()));
        ZOT_SearchReportManager store(nullptr, &user, nullptr);
        ZOT_CaptureLogSink log;
        EXPECT_EQ(store.Init(), 0) << c.why;
    }
}

TEST(ZOT_SearchReportManager, PruningKeepsFilesIndexAndCachesInStep) {
    StoreFolder f;
    f.user.SetMaxReportFiles(3);
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 3);

    ZOT_SearchReportManager::ReportPtr held;
    ASSERT_EQ(store.GetReport(0, 0, &held), 1);
    ZOT_SearchReportManager::DisplayPtr display;
    ASSERT_EQ(store.GetReportDisplay(0, &display), 1);
    display->SetFilterMode(3);

    AddReports(store, 1, 3);
    EXPECT_EQ(store.GetReportCount(), 3u);
    EXPECT_EQ(store.IsReportExists(0, 0), 0);
    EXPECT_EQ(Files(f),
              (std::set<std::string>{"report_000001.qvr", "report_000002.qvr", "report_000003.qvr"}));
    // The pruned report left the cache but stays alive for the caller that holds it.
    EXPECT_STREQ(held->GetLabel(), "r0");
    EXPECT_EQ(held.use_count(), 1);
    ZOT_SearchReportManager::ReportPtr gone;
    {
        ZOT_CaptureLogSink log;
        EXPECT_EQ(store.GetReport(0, 0, &gone), 0);
        EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::GetReport: Invalid report ID - 0", 5));
    }
    // Its display state went too: the next one is new.
    ZOT_SearchReportManager::DisplayPtr fresh;
    ASSERT_EQ(store.GetReportDisplay(0, &fresh), 1);
    EXPECT_NE(fresh, display);
    EXPECT_EQ(fresh->GetFilterMode(), ZOT_SearchReportDisplay::DEFAULT_FILTER_MODE);

    // The index on disk says the same.
    ZOT_SearchReportManager reread(nullptr, &f.user, nullptr);
    ASSERT_EQ(reread.Init(), 1);
    EXPECT_EQ(reread.GetReportCount(), 3u);
    for (uint32_t id : {1u, 2u, 3u})
        EXPECT_EQ(LabelOf(reread, id), "r" + std::to_string(id));

    // A lower limit prunes several reports in one add: the new entry is saved first, then the deletion
    // of all of them in one batch.
    const std::string journal = f.File("report_index.qvj");
    auto batches = [&] {
        int count = 0;
        ZOT_ReportIndexJournal::Read(
            journal.c_str(), [&](const ZOT_ConfigObj&) { return ++count, 1; }, nullptr);
        return count;
    };
    const int before = batches();
    f.user.SetMaxReportFiles(1);
    AddReports(reread, 1, 4);
    EXPECT_EQ(batches(), before + 2);
    EXPECT_EQ(reread.GetReportCount(), 1u);
    EXPECT_EQ(Files(f), (std::set<std::string>{"report_000004.qvr"}));
    ZOT_SearchReportManager last(nullptr, &f.user, nullptr);
    ASSERT_EQ(last.Init(), 1);
    EXPECT_EQ(LabelOf(last, 4), "r4");
    EXPECT_EQ(last.GetReportCount(), 1u);
}

TEST(ZOT_SearchReportManager, FailedSaveLeavesNothingAndKeepsTheId) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 1);
    const std::string indexBefore = IndexBytes(f);

    auto report = MakeReport("lost");
    uint32_t id = 0xFFFFFFFF;
    {
        ZOT_CaptureLogSink log;
        ZOT_ReplaceFile::SetFailBeforeRename(EIO);
        const int added = store.AddReport(nullptr, report.get(), &id, nullptr);
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        EXPECT_EQ(added, 0);
    }
    EXPECT_EQ(store.GetReportCount(), 1u);
    EXPECT_EQ(IndexBytes(f), indexBefore);
    for (const std::string& name : Files(f))
        EXPECT_TRUE(name == "report_000000.qvr" || name.rfind(".report_stage_", 0) == 0) << name;

    // What the interrupted save left behind is cleared at the next start; the id was not used up.
    ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
    ASSERT_EQ(restarted.Init(), 1);
    EXPECT_EQ(Files(f), (std::set<std::string>{"report_000000.qvr"}));
    ASSERT_EQ(restarted.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, 1u);
}

// A step whose index save fails (a full disk at the journal's append, or at the whole index file
// after an earlier failure) changes nothing: no report leaves the list, the cache, the displays or the
// folder, and the next save that works writes none of it.
TEST(ZOT_SearchReportManager, AStepWhoseSaveFailsTakesNoReportAway) {
    using Step = std::function<int(ZOT_SearchReportManager&, StoreFolder&, uint32_t * error)>;
    const Step addAtTheLimit = [](ZOT_SearchReportManager& store, StoreFolder& f, uint32_t* error) {
        f.user.SetMaxReportFiles(3);
        auto report = MakeReport("new");
        uint32_t id = 0;
        return store.AddReport(nullptr, report.get(), &id, nullptr, error);
    };
    const Step remove = [](ZOT_SearchReportManager& store, StoreFolder&, uint32_t*) {
        return store.DeleteReport(0, 0, 1);
    };
    const Step removeTwo = [](ZOT_SearchReportManager& store, StoreFolder&, uint32_t*) {
        EXPECT_EQ(store.DeleteReport(0, 0, 0), 1);
        return store.DeleteReport(0, 1, 1);
    };
    const Step removeAll = [](ZOT_SearchReportManager& store, StoreFolder&, uint32_t*) {
        return store.DeleteAllReports();
    };
    struct Case {
        const char* step;
        Step run;
        bool wholeFile; // the journal failed before, so the save writes the whole index file
        uint32_t error; // the cause an add reports (deletes report none)
    } const cases[] = {
        {"add at the keep limit", addAtTheLimit, false, ENOSPC},
        {"add at the keep limit", addAtTheLimit, true, EIO},
        {"delete", remove, false, 0},
        {"delete", remove, true, 0},
        {"delete of two", removeTwo, false, 0},
        {"delete all", removeAll, false, 0},
        {"delete all", removeAll, true, 0},
    };
    const std::vector<std::string> all{"r0", "r1", "r2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.wholeFile ? ", whole index file" : ", journal"));
        StoreFolder f;
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ASSERT_EQ(store.Init(), 1);
        AddReports(store, 3);
        const std::set<std::string> files = Files(f);
        ZOT_SearchReportManager::ReportPtr cached;
        ASSERT_EQ(store.GetReport(0, 0, &cached), 1);
        ZOT_SearchReportManager::DisplayPtr display;
        ASSERT_EQ(store.GetReportDisplay(0, &display), 1);
        display->SetFilterMode(3);

        ZOT_CaptureLogSink log;
        ZOT_ReportStoreFault::SetFailPoint("journal.append", ENOSPC);
        if (c.wholeFile) {
            ASSERT_EQ(store.DeleteReport(0, 2, 1), 0);
            ZOT_ReportStoreFault::SetFailPoint("index.write", EIO);
        }
        uint32_t error = 0;
        const int done = c.run(store, f, &error);
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Labels(store), all);
        EXPECT_EQ(Files(f), files);
        ZOT_SearchReportManager::ReportPtr again;
        EXPECT_EQ(store.GetReport(0, 0, &again), 1);
        EXPECT_EQ(again, cached);
        ZOT_SearchReportManager::DisplayPtr same;
        EXPECT_EQ(store.GetReportDisplay(0, &same), 1);
        EXPECT_EQ(same, display);

        // The next save that works (an add below the limit) carries none of the failed step.
        f.user.SetMaxReportFiles(100);
        AddReports(store, 1, 3);
        EXPECT_EQ(Files(f).size(), 4u);
        ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
        ASSERT_EQ(restarted.Init(), 1);
        EXPECT_EQ(Labels(restarted), (std::vector<std::string>{"r0", "r1", "r2", "r3"}));
        ExpectConsistent(restarted, f);
    }
}

// A journal append whose sync fails and whose take-back fails too (a disk turning read-only) may leave the
// entry for the next start to read: a delete called failed must not happen there. The whole index is
// written at once; when that fails too, the client hears that the outcome is not known, and the next save
// that works writes the index whole.
TEST(ZOT_SearchReportManager, ADeleteCalledFailedIsNotDoneAtTheNextStart) {
    const struct {
        const char* what;
        bool indexFails; // the whole index cannot be written either
        uint32_t error;
        const char*
            restartBeforeNextSave; // labels a start reads right after the failed delete; null: not known
    } cases[] = {
        {"the index is written whole", false, EIO, "r0,r1,r2,"},
        {"the index cannot be written", true, ZOT_ERROR_OUTCOME_UNKNOWN, nullptr},
    };
    auto joined = [](const std::vector<std::string>& labels) {
        std::string out;
        for (const std::string& label : labels)
            out += label + ",";
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder f;
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ASSERT_EQ(store.Init(), 1);
        AddReports(store, 3);
        ZOT_CaptureLogSink log;
        ZOT_ReportStoreFault::SetFailPoint("journal.sync", EIO);
        ZOT_ReportStoreFault::SetFailPoint("journal.take-back", EIO);
        if (c.indexFails) ZOT_ReportStoreFault::SetFailPoint("index.write", EROFS);
        uint32_t error = 0;
        EXPECT_EQ(store.DeleteReport(0, 1, 1, &error), 0);
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(joined(Labels(store)), "r0,r1,r2,");
        if (c.restartBeforeNextSave) {
            // As a kill -9 right after the answer would leave it.
            ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
            ASSERT_EQ(restarted.Init(), 1);
            EXPECT_EQ(joined(Labels(restarted)), c.restartBeforeNextSave);
            ExpectConsistent(restarted, f);
        }
        {
            // The disk healed and the server stops: the next start lists what the running store did.
            EXPECT_EQ(store.SaveOwedIndex(), 1);
            ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
            ASSERT_EQ(restarted.Init(), 1);
            EXPECT_EQ(joined(Labels(restarted)), "r0,r1,r2,");
            ExpectConsistent(restarted, f);
        }
        // The next save that works writes what the store holds.
        AddReports(store, 1, 3);
        ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
        ASSERT_EQ(restarted.Init(), 1);
        EXPECT_EQ(joined(Labels(restarted)), "r0,r1,r2,r3,");
        ExpectConsistent(restarted, f);
    }
}

// The disk fails from the add's index save on, every later write and sync failing too: the report's file
// takes its name, but its folder does not sync and the index cannot take the entry back. An add, a
// client's report or an import called "not stored" is not listed at the next start, whether a kill or a
// stop after the disk healed came first; when that cannot be made sure the answer is "not known", and a
// stop after the disk healed makes the next start list what the running store did.
TEST(ZOT_SearchReportManager, AnAddCalledFailedOnADiskThatKeepsFailingIsNotListedLater) {
    using Add = std::function<int(ZOT_SearchReportManager&, const StoreFolder&, uint32_t*)>;
    const struct {
        const char* what;
        Add add;
    } cases[] = {
        {"a search's report",
         [](ZOT_SearchReportManager& store, const StoreFolder&, uint32_t* error) {
             auto report = MakeReport("failing");
             uint32_t id = 0;
             return store.AddReport(nullptr, report.get(), &id, nullptr, error);
         }},
        {"a client's report",
         [](ZOT_SearchReportManager& store, const StoreFolder&, uint32_t* error) {
             auto report = MakeReport("failing");
             uint32_t id = 0;
             return store.AddReportEx(0, report.get(), &id, nullptr, error);
         }},
        {"an import",
         [](ZOT_SearchReportManager& store, const StoreFolder& f, uint32_t* error) {
             const std::string upload = f.File("upload-1.part");
             WriteReport(upload, "failing");
             uint32_t id = 0;
             return store.ImportReport(0, upload.c_str(), error, &id);
         }},
    };
    for (const auto& c : cases) {
        for (const bool killed : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (killed ? ", killed" : ", stopped after the disk healed"));
            StoreFolder f;
            ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
            ASSERT_EQ(store.Init(), 1);
            AddReports(store, 1);
            uint32_t error = 0;
            int added = 0;
            {
                ZOT_CaptureLogSink log;
                ZOT_ReportStoreFault::SetFailFrom("add.indexed", EIO);
                added = c.add(store, f, &error);
                ZOT_ReportStoreFault::SetFailFrom(nullptr, 0);
            }
            EXPECT_EQ(added, 0);
            EXPECT_TRUE(error == EIO || error == ZOT_ERROR_OUTCOME_UNKNOWN) << error;
            EXPECT_EQ(Labels(store), (std::vector<std::string>{"r0"}));
            // Killed (kill -9) right after the answer, or stopped once the disk healed; then started.
            if (!killed) EXPECT_EQ(store.SaveOwedIndex(), 1);
            ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
            ASSERT_EQ(restarted.Init(), 1);
            if (!killed || error != ZOT_ERROR_OUTCOME_UNKNOWN) {
                EXPECT_EQ(Labels(restarted), (std::vector<std::string>{"r0"}));
                ExpectConsistent(restarted, f);
            }
            // The next add takes an id of its own: never the file's that may still lie there.
            auto next = MakeReport("next");
            uint32_t id = 0;
            ASSERT_EQ(restarted.AddReport(nullptr, next.get(), &id, nullptr), 1);
            EXPECT_GE(id, 2u);
        }
    }
}

// A folder sync that fails at any step of an add (the staged file, the report's name) is the add's
// failure: the report is not called stored, and after a restart the store holds what it held.
TEST(ZOT_SearchReportManager, AFailedFolderSyncIsAFailedAdd) {
    for (uint32_t pass = 0;; ++pass) {
        SCOPED_TRACE("syncs before the failing one: " + std::to_string(pass));
        ASSERT_LT(pass, 20u);
        StoreFolder f;
        {
            ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
            ASSERT_EQ(store.Init(), 1);
            AddReports(store, 1);
            auto report = MakeReport("synced");
            uint32_t id = 0xFFFFFFFF;
            uint32_t error = 0;
            ZOT_CaptureLogSink log;
            ZOT_SetSyncFolderFault(EIO, pass);
            const int added = store.AddReport(nullptr, report.get(), &id, nullptr, &error);
            const uint32_t failed = ZOT_GetSyncFolderFaults();
            ZOT_SetSyncFolderFault(0);
            if (failed == 0) {
                // Every sync of the add passed: it is stored.
                EXPECT_EQ(added, 1);
                EXPECT_GE(pass, 2u); // the staged file's and the name's syncs came before
                return;
            }
            EXPECT_EQ(added, 0);
            EXPECT_EQ(error, uint32_t(EIO));
            EXPECT_EQ(store.GetReportCount(), 1u);
        }
        ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
        ASSERT_EQ(restarted.Init(), 1);
        EXPECT_EQ(Labels(restarted), (std::vector<std::string>{"r0"}));
        ExpectConsistent(restarted, f);
    }
}

TEST(ZOT_SearchReportManager, CacheKeepsTheTwoNewestLoads) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 3);

    ZOT_SearchReportManager::ReportPtr first, second, third;
    ASSERT_EQ(store.GetReport(0, 0, &first), 1);
    ASSERT_EQ(store.GetReport(0, 1, &second), 1);
    ASSERT_EQ(store.GetReport(0, 2, &third), 1);
    EXPECT_STREQ(first->GetLabel(), "r0");
    EXPECT_STREQ(third->GetLabel(), "r2");
    EXPECT_EQ(first.use_count(), 1); // evicted: only the caller holds it
    EXPECT_EQ(second.use_count(), 2);
    EXPECT_EQ(third.use_count(), 2);

    // A cached report comes back as the same object without reading its file.
    ASSERT_EQ(unlink(f.File("report_000002.qvr").c_str()), 0);
    ZOT_SearchReportManager::ReportPtr again;
    ASSERT_EQ(store.GetReport(0, 2, &again), 1);
    EXPECT_EQ(again, third);

    // The evicted one is read again as a new object.
    ZOT_SearchReportManager::ReportPtr reread;
    ASSERT_EQ(store.GetReport(0, 0, &reread), 1);
    EXPECT_NE(reread, first);
    EXPECT_STREQ(reread->GetLabel(), "r0");

    // Unloading drops the store's reference whether or not the id was cached.
    EXPECT_EQ(store.UnloadReport(0, 2), 1);
    EXPECT_EQ(again.use_count(), 2); // again and third
    EXPECT_EQ(store.UnloadReport(0, 99), 1);

    // LoadReport fills the caller's report and leaves the cache alone.
    ZOT_SearchReport mine;
    ASSERT_EQ(store.LoadReport(0, 1, &mine, nullptr), 1);
    EXPECT_STREQ(mine.GetLabel(), "r1");
    {
        ZOT_CaptureLogSink log;
        EXPECT_EQ(store.LoadReport(0, 2, &mine, nullptr), 0); // its file is gone
        EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::LoadReportLocal: Cannot load report file - " +
                                     f.File("report_000002.qvr"),
                                 5));
        EXPECT_EQ(store.LoadReport(0, 42, &mine, nullptr), 0);
        EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::LoadReportLocal: Invalid report ID - 42", 5));
    }
}

TEST(ZOT_SearchReportManager, InvalidModesAreRefused) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 1);
    for (uint32_t mode : {2u, 0xFFFFFFFFu}) {
        const std::string m = std::to_string(mode);
        ZOT_SearchReportManager::ReportPtr report;
        ZOT_SearchReport mine;
        struct Case {
            const char* op;
            std::function<int()> call;
        } const cases[] = {
            {"GetReport", [&] { return store.GetReport(mode, 0, &report); }},
            {"LoadReport", [&] { return store.LoadReport(mode, 0, &mine, nullptr); }},
            {"UnloadReport", [&] { return store.UnloadReport(mode, 0); }},
            {"DeleteReport", [&] { return store.DeleteReport(mode, 0, 1); }},
        };
        for (const Case& c : cases) {
            ZOT_CaptureLogSink log;
            EXPECT_EQ(c.call(), 0) << c.op << " " << m;
            EXPECT_TRUE(log.Contains(
                std::string("ZOT_SearchReportManager::") + c.op + ": invalid reports mode - " + m, 5))
                << c.op << " " << m;
        }
    }
    EXPECT_EQ(store.GetReportCount(), 1u);
}

TEST(ZOT_SearchReportManager, DeletesByIdAndKeepsTheNextId) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 3);

    // Without the save flag nothing changes yet: entry, index file and report file stay until the next
    // delete that saves takes this one with it (a crash meanwhile keeps all of them, in step).
    const std::string indexBefore = IndexBytes(f);
    EXPECT_EQ(store.DeleteReport(0, 0, 0), 1);
    EXPECT_TRUE(ZOT_IsFileExists(f.File("report_000000.qvr").c_str()));
    EXPECT_EQ(store.IsReportExists(0, 0), 1);
    EXPECT_EQ(IndexBytes(f), indexBefore);

    // An id the index does not know still takes a report file of that id with it.
    WriteAll(f.File("report_000077.qvr"), "stray");
    EXPECT_EQ(store.DeleteReport(0, 77, 1), 1);
    EXPECT_FALSE(ZOT_IsFileExists(f.File("report_000077.qvr").c_str()));
    EXPECT_FALSE(ZOT_IsFileExists(f.File("report_000000.qvr").c_str()));
    EXPECT_EQ(store.IsReportExists(0, 0), 0);
    EXPECT_NE(IndexBytes(f), indexBefore);

    // Deleting the newest report never gives its id again, not even after a restart.
    EXPECT_EQ(store.DeleteReport(0, 2, 1), 1);
    ZOT_SearchReportManager restarted(nullptr, &f.user, nullptr);
    ASSERT_EQ(restarted.Init(), 1);
    EXPECT_EQ(restarted.GetReportCount(), 1u);
    auto report = MakeReport("after");
    uint32_t id = 0;
    ASSERT_EQ(restarted.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, 3u);

    ASSERT_EQ(restarted.DeleteAllReports(), 1);
    EXPECT_EQ(restarted.GetReportCount(), 0u);
    EXPECT_EQ(Files(f), std::set<std::string>{});
    ZOT_SearchReportManager empty(nullptr, &f.user, nullptr);
    ASSERT_EQ(empty.Init(), 1);
    ASSERT_EQ(empty.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, 4u);
}

TEST(ZOT_SearchReportManager, ImportRenamesTheUploadToItsId) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 1);

    const std::string upload = f.File("upload-1.part");
    auto report = MakeReport("uploaded", "beta");
    uint32_t error = 0;
    ASSERT_EQ(report->Save(upload.c_str(), nullptr, nullptr, &error), 1);
    uint32_t id = 0;
    ASSERT_EQ(store.ImportReport(0, upload.c_str(), &error, &id), 1);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_FALSE(ZOT_IsFileExists(upload.c_str()));
    ZOT_SearchReportInfo info;
    ASSERT_EQ(store.GetReportInfo(0, 1, &info), 1);
    EXPECT_STREQ(info.GetFileName(), f.File("report_000001.qvr").c_str());
    EXPECT_STREQ(info.GetHostName(), "beta");
    ZOT_SearchReportManager::ReportPtr loaded;
    ASSERT_EQ(store.GetReport(0, 1, &loaded), 1);
    EXPECT_STREQ(loaded->GetLabel(), "uploaded");
    // Deleting it removes the file its entry records.
    EXPECT_EQ(store.DeleteReport(0, 1, 1), 1);
    EXPECT_FALSE(ZOT_IsFileExists(f.File("report_000001.qvr").c_str()));

    struct Case {
        std::string file;
        std::string bytes;
        uint32_t error;
    } const cases[] = {{f.File("upload-2.part"), "not a report at all", ZOT_CFGFILE_ERR_FORMAT},
                       {f.File("missing.part"), "", ENOENT},
                       {f.dir / "outside.part", "x", EACCES},
                       {f.reports + "/../outside.part", "x", EACCES},
                       // The store's own files are not uploads.
                       {f.File("report_000000.qvr"), "", EINVAL},
                       {f.File("report_index.qvk"), "", EINVAL}};
    for (const Case& c : cases) {
        if (!c.bytes.empty()) WriteAll(c.file, c.bytes);
        ZOT_CaptureLogSink log;
        error = 0;
        id = 0xABCD;
        EXPECT_EQ(store.ImportReport(0, c.file.c_str(), &error, &id), 0) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
        EXPECT_EQ(id, 0xABCDu);
        EXPECT_EQ(ZOT_IsFileExists(c.file.c_str()), c.bytes.empty() && c.error != EINVAL ? 0 : 1) << c.file;
    }
    EXPECT_EQ(store.GetReportCount(), 1u);
}

// A report a client sends (as an object or an uploaded file) is stored unless the store holds that very
// report: then the stored one's id is the answer, and an upload goes. Another run of the same second
// (the same key, other times) is a report of its own.
TEST(ZOT_SearchReportManager, AddAndImportPassOverTheVeryReportStored) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    auto run = MakeReport("run");
    run->SetStartTime(133500000000000000ull);
    run->SetStopTime(133500000000000000ull + 1500000);
    auto sibling = MakeReport("run");
    sibling->SetStartTime(run->GetStartTime() + 1900000);
    sibling->SetStopTime(run->GetStopTime() + 1900000);
    // The same key, counts and times as the run, but another file found.
    auto impostor = MakeReport("run");
    impostor->SetStartTime(run->GetStartTime());
    impostor->SetStopTime(run->GetStopTime());
    for (const auto& [report, name] : {std::pair{run.get(), "a.log"}, std::pair{sibling.get(), "a.log"},
                                       std::pair{impostor.get(), "b.log"}}) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name;
        record.pathId = report->GetPathHash()->GetPathId("/logs");
        ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
    ASSERT_EQ(run->IsSameReport(impostor.get()), 1);
    uint32_t runId = 0xFFFFFFFF;
    int stored = -1;
    ASSERT_EQ(store.AddReportEx(0, run.get(), &runId, &stored), 1);
    EXPECT_EQ(stored, 0);

    struct Case {
        const char* what;
        ZOT_SearchReport* report;
        bool upload;
        int stored;
        uint32_t id; // the id answered; 0xFFFFFFFF: a new one
    };
    const Case cases[] = {
        {"the same report again", run.get(), false, 1, runId},
        {"the same report uploaded", run.get(), true, 1, runId},
        {"a run of the same second", sibling.get(), false, 0, 0xFFFFFFFF},
        {"that run uploaded", sibling.get(), true, 1, runId + 1},
        {"the same header with other results", impostor.get(), false, 0, runId + 2},
        {"that one uploaded", impostor.get(), true, 1, runId + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t id = 0xFFFFFFFF;
        uint32_t error = 0;
        stored = -1;
        const std::string upload = f.File("upload-9.part");
        if (c.upload) {
            ASSERT_EQ(c.report->Save(upload.c_str(), nullptr, nullptr, &error), 1);
            ASSERT_EQ(store.ImportReport(0, upload.c_str(), &error, &id, &stored), 1) << error;
            EXPECT_FALSE(ZOT_IsFileExists(upload.c_str()));
        } else {
            ASSERT_EQ(store.AddReportEx(0, c.report, &id, &stored, &error), 1) << error;
        }
        EXPECT_EQ(stored, c.stored);
        if (c.id != 0xFFFFFFFF)
            EXPECT_EQ(id, c.id);
        else
            EXPECT_EQ(id, runId + 1);
    }
    EXPECT_EQ(store.GetReportCount(), 3u);
    EXPECT_EQ(Files(f), (std::set<std::string>{"report_000000.qvr", "report_000001.qvr", "report_000002.qvr"}));
}

// Clients sending one report at once: the look-up and the add are one step under the store's lock, so
// it is stored once and every sender is answered its id.
TEST(ZOT_SearchReportManagerThreads, OneReportSentAtOnceIsStoredOnce) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    constexpr int THREADS = 6;
    std::vector<uint32_t> ids(THREADS, 0xFFFFFFFF);
    std::vector<int> added(THREADS, -1);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            auto report = MakeReport("burst");
            report->SetStartTime(133500000000000000ull);
            const std::string upload = f.File("upload-" + std::to_string(t) + ".part");
            uint32_t error = 0;
            if (t % 2 && !report->Save(upload.c_str(), nullptr, nullptr, &error)) ADD_FAILURE() << upload;
            // All start together, as two imports of one folder do.
            ready.fetch_add(1);
            while (ready.load() < THREADS)
                std::this_thread::yield();
            int stored = -1;
            const int ok = t % 2 ? store.ImportReport(0, upload.c_str(), &error, &ids[t], &stored)
                                 : store.AddReportEx(0, report.get(), &ids[t], &stored, &error);
            if (!ok) ADD_FAILURE() << "thread " << t << " error " << error;
            added[t] = stored ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(store.GetReportCount(), 1u);
    EXPECT_EQ(std::count(added.begin(), added.end(), 1), 1);
    for (uint32_t id : ids)
        EXPECT_EQ(id, ids[0]);
    EXPECT_EQ(Files(f), (std::set<std::string>{"report_000000.qvr"}));
}

TEST(ZOT_SearchReportManager, DamagedIndexIsKeptAsideAndRebuiltFromTheReports) {
    struct Case {
        const char* file;
        size_t offset; // of the damaged byte; 0: the middle of the file
    } const cases[] = {{"report_index.qvk", 0},
                       // Inside the first of several journal batches: not an interrupted last append.
                       {"report_index.qvj", 8 + 12 + 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        StoreFolder f;
        {
            ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
            ASSERT_EQ(store.Init(), 1);
            AddReports(store, 4);
            ASSERT_EQ(store.DeleteReport(0, 1, 1), 1);
        }
        std::string bytes = ReadAll(f.File(c.file));
        ASSERT_GT(bytes.size(), 100u);
        bytes[c.offset ? c.offset : bytes.size() / 2] ^= 0x5A;
        WriteAll(f.File(c.file), bytes);
        // Names the rebuild must pass over: a damaged report, and names that are not the store's own.
        WriteAll(f.File("report_000009.qvr"), "damaged report");
        WriteAll(f.File("report_0000005.qvr"), "not a name the store writes");
        WriteAll(f.File("notes.txt"), "x");

        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ZOT_CaptureLogSink log;
        ASSERT_EQ(store.Init(), 1);
        EXPECT_EQ(store.GetReportCount(), 3u);
        for (uint32_t id : {0u, 2u, 3u})
            EXPECT_EQ(LabelOf(store, id), "r" + std::to_string(id));
        EXPECT_EQ(store.IsReportExists(0, 9), 0);
        int kept = 0;
        for (const std::string& name : Files(f))
            kept += name.rfind(std::string(c.file) + ".bad-", 0) == 0;
        EXPECT_EQ(kept, 1);
        // The rebuilt index was saved and loads as it is.
        ZOT_SearchReportManager reread(nullptr, &f.user, nullptr);
        ASSERT_EQ(reread.Init(), 1);
        EXPECT_EQ(reread.GetReportCount(), 3u);
        // Ids continue after the highest report file, the damaged one included, which is kept aside for
        // inspection.
        auto report = MakeReport("next");
        uint32_t id = 0;
        ASSERT_EQ(reread.AddReport(nullptr, report.get(), &id, nullptr), 1);
        EXPECT_EQ(id, 10u);
        EXPECT_FALSE(ZOT_IsFileExists(f.File("report_000009.qvr").c_str()));
        int damagedKept = 0;
        for (const std::string& name : Files(f))
            if (name.rfind("report_000009.qvr.bad-", 0) == 0)
                damagedKept += ReadAll(f.File(name)) == "damaged report";
        EXPECT_EQ(damagedKept, 1);
    }
}

TEST(ZOT_SearchReportManager, IndexSurvivesInterruptedSaves) {
    StoreFolder f;
    {
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ASSERT_EQ(store.Init(), 1);
        AddReports(store, 3);
        ASSERT_EQ(store.DeleteReport(0, 2, 1), 1);
    }
    const std::string journal = ReadAll(f.File("report_index.qvj"));
    ASSERT_FALSE(journal.empty());

    // A save cut short: the last batch is incomplete and is dropped, the others stay.
    WriteAll(f.File("report_index.qvj"),
             journal + std::string("TRVJ\x40\x00\x00\x00\x01\x02\x03\x04partial", 20));
    {
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ZOT_CaptureLogSink log;
        ASSERT_EQ(store.Init(), 1);
        EXPECT_TRUE(log.Contains("Incomplete last change dropped", 4));
        EXPECT_EQ(store.GetReportCount(), 2u);
        EXPECT_EQ(LabelOf(store, 1), "r1");
        // The torn batch is cut off, so the next change follows the whole ones.
        AddReports(store, 1, 3);
    }
    {
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ZOT_CaptureLogSink log;
        ASSERT_EQ(store.Init(), 1);
        EXPECT_FALSE(log.Contains("Incomplete"));
        EXPECT_EQ(store.GetReportCount(), 3u);

        // A crash after the whole index file was written but before the old journal went: replaying it
        // again adds nothing twice and brings back nothing deleted.
        AddReports(store, 1, 4);
        ASSERT_EQ(store.DeleteReport(0, 0, 1), 1);
        const std::string stale = ReadAll(f.File("report_index.qvj"));
        ASSERT_FALSE(stale.empty());
        ASSERT_EQ(store.WithIndex([](ZOT_SearchReportIndex& index) { return index.SaveAll(); }), 1);
        EXPECT_FALSE(ZOT_IsFileExists(f.File("report_index.qvj").c_str()));
        WriteAll(f.File("report_index.qvj"), stale);
    }
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    std::vector<std::string> labels = store.WithIndex([](ZOT_SearchReportIndex& index) {
        std::vector<std::string> out;
        for (auto* item = index.GetHead(); item; item = item->GetNext())
            out.emplace_back(item->GetData()->GetLabel());
        return out;
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"r1", "r3", "r4"}));
    auto report = MakeReport("next");
    uint32_t id = 0;
    ASSERT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, 5u);
}

TEST(ZOT_SearchReportManager, DatabaseModeNeedsOdbc) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    ZOT_SearchReportManager::ReportPtr report;
    ZOT_SearchReport mine;
    ZOT_CaptureLogSink log;
    EXPECT_EQ(store.GetReport(1, 5, &report), 0);
    EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::GetReportSql: SQL Database is not configured", 5));
    EXPECT_EQ(store.LoadReport(1, 5, &mine, nullptr), 0);
    EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::LoadReportSql: SQL Database is not configured", 5));
    EXPECT_EQ(store.DeleteReport(1, 5, 1), 0);
    EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::DeleteReportSql: SQL Database is not configured", 5));
    EXPECT_EQ(store.UnloadReport(1, 5), 1);
}

namespace {

// Stores two reports in the database, then reads, lists and deletes them through the store.
void ExerciseDatabase(const std::string& connection) {
    StoreFolder f;
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", sql_test::UniqueName("store_").c_str());
    f.user.SetEnableOdbc(1);
    f.user.SetOdbcDataSource(connection.c_str());
    ZOT_SearchReportManager store(nullptr, &f.user, &params);
    ASSERT_EQ(store.Init(), 1);

    // Each report also goes into the report files: both modes list it alike, in the date format its
    // user chose (month first for the second one) and with every result, folders too.
    std::vector<uint32_t> ids, fileIds;
    {
        ZOT_SqlManager manager(nullptr, &f.user, &params);
        char error[4096] = {};
        ASSERT_TRUE(manager.Connect(connection.c_str(), "", "", error, sizeof(error))) << error;
        for (const auto& [label, date] :
             {std::pair{"db-one", "2026-12-16"}, std::pair{"db-two", "12-16-2026"}}) {
            auto report = MakeReport(label, "gamma", date, "09:41:07");
            store_test::AddFiles(report.get(), "log", {1024, 512, 512});
            uint32_t id = 0;
            ASSERT_EQ(manager.ExportReport(report.get(), &id), 1);
            ids.push_back(id);
            ASSERT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1);
            fileIds.push_back(id);
        }
    }

    ZOT_SearchReportManager::ReportPtr first;
    ASSERT_EQ(store.GetReport(1, ids[0], &first), 1);
    EXPECT_STREQ(first->GetLabel(), "db-one");
    ZOT_SearchReportManager::ReportPtr cached;
    ASSERT_EQ(store.GetReport(1, ids[0], &cached), 1);
    EXPECT_EQ(cached, first);
    ZOT_SearchReport mine;
    ASSERT_EQ(store.LoadReport(1, ids[1], &mine, nullptr), 1);
    EXPECT_STREQ(mine.GetLabel(), "db-two");

    // The index lists the database reports newest first.
    const std::vector<std::string> labels = store.WithIndex([](ZOT_SearchReportIndex& index) {
        std::vector<std::string> out;
        ZOT_List<ZOT_SearchReportInfo*> list;
        EXPECT_EQ(index.FilterReports(1, 1, ZOT_REPORT_FILTER_LABEL, ZOT_REPORT_MATCH_BEGINS, "DB-", &list),
                  1);
        for (auto* item = list.GetHead(); item; item = item->GetNext())
            out.emplace_back(item->GetData()->GetLabel());
        return out;
    });
    EXPECT_EQ(labels, (std::vector<std::string>{"db-two", "db-one"}));
    for (size_t k = 0; k < ids.size(); ++k) {
        ZOT_SearchReportInfo inFiles, inDatabase;
        ASSERT_EQ(store.GetReportInfo(0, fileIds[k], &inFiles), 1);
        ASSERT_EQ(store.GetReportInfo(1, ids[k], &inDatabase), 1);
        SCOPED_TRACE(inFiles.GetLabel());
        EXPECT_STREQ(inDatabase.GetDate(), inFiles.GetDate());
        EXPECT_STREQ(inDatabase.GetTime(), "09:41:07");
        EXPECT_EQ(inDatabase.GetResultCount(), 3u);
        EXPECT_EQ(inFiles.GetResultCount(), 3u);
        EXPECT_EQ(inDatabase.GetResultFiles(), inFiles.GetResultFiles());
        EXPECT_EQ(inDatabase.GetResultSpace(), inFiles.GetResultSpace());
    }
    ZOT_SearchReportInfo info;
    ASSERT_EQ(store.GetReportInfo(1, ids[1], &info), 1);
    EXPECT_STREQ(info.GetHostName(), "gamma");
    EXPECT_EQ(store.IsReportExists(1, ids[1]), 1);

    ASSERT_EQ(store.DeleteReport(1, ids[1], 1), 1);
    ZOT_CaptureLogSink log;
    EXPECT_EQ(store.LoadReport(1, ids[1], &mine, nullptr), 0);
    EXPECT_TRUE(log.Contains("ZOT_SearchReportManager::LoadReportSql: Cannot load SQL database report.", 5));
    EXPECT_EQ(store.DeleteReport(1, ids[1], 1), 0);
    EXPECT_TRUE(
        log.Contains("ZOT_SearchReportManager::DeleteReportSql: cannot delete SQL database report - " +
                         std::to_string(ids[1]),
                     5));
    EXPECT_EQ(store.DeleteReport(1, ids[0], 1), 1);
}

} // namespace

TEST(ZOT_SearchReportManager, DatabaseReportsOnSqlite) {
    TempDir db;
    ExerciseDatabase(sql_test::SqliteConnStr(db.Path()));
}

TEST(ZOT_SearchReportManager, DatabaseReportsOnPostgres) {
    TROV_REQUIRE_PG(connection);
    ExerciseDatabase(*connection);
}

TEST(ZOT_SearchReportManager, UnreachableDatabaseIsLogged) {
    StoreFolder f;
    f.user.SetEnableOdbc(1);
    f.user.SetOdbcDataSource("NoSuchDataSource_trovix");
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    ZOT_SearchReportManager::ReportPtr report;
    ZOT_CaptureLogSink log;
    EXPECT_EQ(store.GetReport(1, 1, &report), 0);
    EXPECT_TRUE(log.Contains(
        "ZOT_SearchReportManager::GetReportSql: Unable to connect to the specified ODBC data source.", 5));
    EXPECT_EQ(report, nullptr);
}

// Four threads import uploads and delete reports at once while readers hold reports: every id names one
// report, and the folder, the index in memory and the index on disk agree at the end.
TEST(ZOT_SearchReportManagerThreads, ImportsAndDeletesRace) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    constexpr int THREADS = 4;
    constexpr int PER_THREAD = 12;
    std::vector<std::vector<uint32_t>> kept(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < PER_THREAD; ++i) {
                const std::string label = "t" + std::to_string(t) + "-" + std::to_string(i);
                const std::string upload = f.File("upload-" + label);
                auto report = MakeReport(label);
                uint32_t error = 0;
                if (!report->Save(upload.c_str(), nullptr, nullptr, &error)) {
                    ADD_FAILURE() << "save " << upload;
                    return;
                }
                uint32_t id = 0;
                if (!store.ImportReport(0, upload.c_str(), &error, &id)) {
                    ADD_FAILURE() << "import " << upload << " " << error;
                    return;
                }
                ZOT_SearchReportManager::ReportPtr held;
                if (!store.GetReport(0, id, &held) || std::string(held->GetLabel()) != label)
                    ADD_FAILURE() << "report " << id << " is not " << label;
                if (i % 3 == 0) {
                    if (!store.DeleteReport(0, id, 1)) ADD_FAILURE() << "delete " << id;
                    // Deleted under the reader: the report it holds stays whole.
                    if (std::string(held->GetLabel()) != label) ADD_FAILURE() << "held report changed";
                } else {
                    kept[t].push_back(id);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::string> expected;
    std::set<uint32_t> ids;
    for (const auto& list : kept)
        for (uint32_t id : list) {
            EXPECT_TRUE(ids.insert(id).second) << "id given twice: " << id;
            char name[32];
            snprintf(name, sizeof(name), "report_%.6u.qvr", id);
            expected.insert(name);
        }
    EXPECT_EQ(Files(f), expected);
    EXPECT_EQ(store.GetReportCount(), ids.size());
    ZOT_SearchReportManager reread(nullptr, &f.user, nullptr);
    ASSERT_EQ(reread.Init(), 1);
    EXPECT_EQ(reread.GetReportCount(), ids.size());
    for (uint32_t id : ids)
        EXPECT_EQ(reread.IsReportExists(0, id), 1) << id;
    // Every id handed out was unique, deleted ones included: the next is past them all.
    auto report = MakeReport("last");
    uint32_t id = 0;
    ASSERT_EQ(reread.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, static_cast<uint32_t>(THREADS * PER_THREAD));
}

// Names that lead out of the reports folder through a link (and "..") are neither imported nor deleted:
// folded as text they looked inside, the kernel follows the link first.
TEST(ZOT_SearchReportManager, ImportAndDeleteNeverGoThroughALinkOut) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 1);
    const std::string outside = f.dir / "outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(symlink(outside.c_str(), f.File("link").c_str()), 0);
    WriteReport(f.dir / "beside.qvr", "beside");
    WriteReport(outside + "/inner.qvr", "inner");
    ASSERT_EQ(symlink((f.dir / "beside.qvr").c_str(), f.File("lastlink.part").c_str()), 0);
    for (const std::string& name :
         {f.File("link/../beside.qvr"), f.File("link/inner.qvr"), f.File("lastlink.part")}) {
        ZOT_CaptureLogSink log;
        uint32_t error = 0;
        uint32_t id = 0xABCD;
        EXPECT_EQ(store.ImportReport(0, name.c_str(), &error, &id), 0) << name;
        EXPECT_EQ(error, uint32_t(EACCES)) << name;
        EXPECT_EQ(id, 0xABCDu);
    }
    EXPECT_TRUE(ZOT_IsFileExists((f.dir / "beside.qvr").c_str()));
    EXPECT_TRUE(ZOT_IsFileExists((outside + "/inner.qvr").c_str()));
    EXPECT_EQ(store.GetReportCount(), 1u);

    // An entry whose recorded name leads out (a tampered index) takes only its own report file along.
    WriteAll(f.dir / "victim.qvr", "keep me");
    ASSERT_EQ(store.WithIndex([&](ZOT_SearchReportIndex& index) {
        ZOT_SearchReportInfo* info = nullptr;
        if (!index.GetReportInfo(0, 0, &info)) return 0;
        info->SetFileName(f.File("link/../victim.qvr").c_str());
        return 1;
    }),
              1);
    ASSERT_EQ(store.DeleteReport(0, 0, 1), 1);
    EXPECT_EQ(ReadAll(f.dir / "victim.qvr"), "keep me");
    EXPECT_FALSE(ZOT_IsFileExists(f.File("report_000000.qvr").c_str()));
    EXPECT_EQ(store.GetReportCount(), 0u);
}

// 0xFFFFFFFF means "no id": a journal record or a report file carrying it is refused on load (logged), and
// the next id never wraps onto one in use.
TEST(ZOT_SearchReportManager, TopIdIsRefusedAndNeverWrapsTheNextId) {
    struct Case {
        const char* what;
        std::function<void(StoreFolder&)> plant;
    } const cases[] = {
        {"journal record",
         [](StoreFolder& f) {
             ZOT_SearchReportInfo record;
             record.SetReportId(0xFFFFFFFF);
             record.SetLabel("top");
             record.SetFileName(f.File("report_4294967295.qvr").c_str());
             ZOT_ConfigObj batch("Batch");
             ZOT_ConfigObj* child = batch.AddConfigObj("4294967295");
             ASSERT_TRUE(child && record.Serialize(child));
             ASSERT_EQ(ZOT_ReportIndexJournal::Append(f.File("report_index.qvj").c_str(), batch, nullptr), 1);
         }},
        {"report file beside a sound index",
         [](StoreFolder& f) { WriteReport(f.File("report_4294967295.qvr"), "top"); }},
        {"report file while the index is rebuilt",
         [](StoreFolder& f) {
             WriteReport(f.File("report_4294967295.qvr"), "top");
             WriteAll(f.File("report_index.qvk"), "damaged");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFolder f;
        {
            ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
            ASSERT_EQ(store.Init(), 1);
            AddReports(store, 2);
        }
        c.plant(f);
        {
            ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
            ZOT_CaptureLogSink log;
            ASSERT_EQ(store.Init(), 1);
            EXPECT_TRUE(log.Contains("out of range", 4));
            EXPECT_EQ(store.IsReportExists(0, 0xFFFFFFFF), 0);
            EXPECT_EQ(store.GetReportCount(), 2u);
            AddReports(store, 1, 2); // id 2, not 0
            EXPECT_EQ(LabelOf(store, 0), "r0");
            EXPECT_EQ(LabelOf(store, 2), "r2");
        }
        ZOT_SearchReportManager reread(nullptr, &f.user, nullptr);
        ASSERT_EQ(reread.Init(), 1);
        EXPECT_EQ(Labels(reread), (std::vector<std::string>{"r0", "r1", "r2"}));
        AddReports(reread, 1, 3);
    }
}

// The last id below "no id" is given once; after it the store refuses to add rather than wrap.
TEST(ZOT_SearchReportManager, AStoreWithoutIdsLeftRefusesToAdd) {
    StoreFolder f;
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    AddReports(store, 1);
    store.WithIndex([](ZOT_SearchReportIndex& index) {
        index.RaiseNextReportId(0xFFFFFFFE);
        return 0;
    });
    auto report = MakeReport("last");
    uint32_t id = 0;
    ASSERT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1);
    EXPECT_EQ(id, 0xFFFFFFFEu);
    ZOT_CaptureLogSink log;
    EXPECT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 0);
    EXPECT_TRUE(log.Contains("No report id left", 5));
    EXPECT_EQ(store.GetReportCount(), 2u);
    EXPECT_EQ(LabelOf(store, 0), "r0");
    ExpectConsistent(store, f);
}

// Each step of the store stopped at each of its points (as a crash there would stop it), then the folder
// loaded again: index and files agree, and what the step had made lasting is there.
TEST(ZOT_SearchReportManager, CrashWindowsLeaveIndexAndFilesInStep) {
    using Step = std::function<void(ZOT_SearchReportManager&, StoreFolder&)>;
    const Step add = [](ZOT_SearchReportManager& store, StoreFolder&) {
        auto report = MakeReport("new");
        uint32_t id = 0;
        store.AddReport(nullptr, report.get(), &id, nullptr);
    };
    const Step addPruning = [&add](ZOT_SearchReportManager& store, StoreFolder& f) {
        f.user.SetMaxReportFiles(3);
        add(store, f);
    };
    const Step import = [](ZOT_SearchReportManager& store, StoreFolder& f) {
        WriteReport(f.File("upload.part"), "new");
        uint32_t error = 0, id = 0;
        store.ImportReport(0, f.File("upload.part").c_str(), &error, &id);
    };
    const Step remove = [](ZOT_SearchReportManager& store, StoreFolder&) { store.DeleteReport(0, 1, 1); };
    const Step removeAll = [](ZOT_SearchReportManager& store, StoreFolder&) { store.DeleteAllReports(); };
    // After a failed append the next save writes the whole index file, which then holds the deletion.
    const Step removeAfterFailedSave = [&remove](ZOT_SearchReportManager& store, StoreFolder& f) {
        ZOT_ReportStoreFault::SetFailPoint("journal.append", EROFS);
        EXPECT_EQ(store.DeleteReport(0, 1, 1), 0);
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        remove(store, f);
    };
    // A deletion folded into a whole new index file: the old journal that still adds r1 must not bring it
    // back.
    const Step rewrite = [](ZOT_SearchReportManager& store, StoreFolder&) {
        store.WithIndex(
            [](ZOT_SearchReportIndex& index) { return index.DeleteReport(1) && index.SaveAll(); });
    };
    using L = std::vector<std::string>;
    struct Case {
        const char* step;
        Step run;
        const char* point;
        L labels; // after the next start
    } const cases[] = {
        {"add", add, "add.staged", L{"r0", "r1", "r2"}},
        {"add", add, "add.indexed", L{"r0", "r1", "r2"}},
        {"add", add, "add.renamed", L{"r0", "r1", "r2", "new"}},
        // The pruning comes only once the new report is stored: until then the oldest one stays.
        {"add pruning", addPruning, "add.indexed", L{"r0", "r1", "r2"}},
        {"add pruning", addPruning, "add.renamed", L{"r0", "r1", "r2", "new"}},
        {"add pruning", addPruning, "delete.indexed", L{"r1", "r2", "new"}},
        {"add pruning", addPruning, "delete.unlinked", L{"r1", "r2", "new"}},
        {"import", import, "add.indexed", L{"r0", "r1", "r2"}},
        {"import", import, "add.renamed", L{"r0", "r1", "r2", "new"}},
        {"delete", remove, "delete.indexed", L{"r0", "r2"}},
        {"delete", remove, "delete.unlinked", L{"r0", "r2"}},
        {"delete after a failed save", removeAfterFailedSave, "delete.indexed", L{"r0", "r2"}},
        {"delete all", removeAll, "delete.indexed", L{}},
        {"delete all", removeAll, "delete.unlinked", L{}},
        {"index rewrite", rewrite, "index.written", L{"r0", "r2"}},
        {"index rewrite", rewrite, "index.journal-removed", L{"r0", "r2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " stopped at " + c.point);
        StoreFolder f;
        {
            ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
            ASSERT_EQ(store.Init(), 1);
            AddReports(store, 3);
            ZOT_CaptureLogSink log;
            ZOT_ReportStoreFault::SetStopPoint(c.point);
            bool stopped = false;
            try {
                c.run(store, f);
            } catch (const ZOT_ReportStoreFault::Stop& stop) {
                stopped = std::string(stop.point) == c.point;
            }
            ZOT_ReportStoreFault::SetStopPoint(nullptr);
            ASSERT_TRUE(stopped) << "the step never reached its point";
        }
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        {
            ZOT_CaptureLogSink log;
            ASSERT_EQ(store.Init(), 1);
        }
        EXPECT_EQ(Labels(store), c.labels);
        ExpectConsistent(store, f);
        // The file of a report whose deletion was saved is removed, not set aside.
        for (const std::string& name : Files(f))
            EXPECT_EQ(name.find(".bad-"), std::string::npos) << name;
        // What the start settled was saved: a second start finds the same and settles nothing.
        ZOT_SearchReportManager again(nullptr, &f.user, nullptr);
        ZOT_CaptureLogSink log;
        ASSERT_EQ(again.Init(), 1);
        EXPECT_FALSE(log.Contains("dropped"));
        EXPECT_FALSE(log.Contains("set aside"));
        EXPECT_EQ(Labels(again), c.labels);
        // A new report never takes an id that named another one.
        auto report = MakeReport("after");
        uint32_t id = 0;
        ASSERT_EQ(again.AddReport(nullptr, report.get(), &id, nullptr), 1);
        EXPECT_GE(id, 3u);
        ExpectConsistent(again, f);
    }
}

// At start a report file without entry is removed only when the index files hold its report's deletion;
// one of an id given before whose deletion they do not hold, and a damaged one never given, are set aside.
TEST(ZOT_SearchReportManager, AFileWhoseDeletionWasSavedIsRemovedAtStartOthersAreSetAside) {
    StoreFolder f;
    {
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ASSERT_EQ(store.Init(), 1);
        AddReports(store, 4);
        ASSERT_EQ(store.DeleteReport(0, 3, 1), 1);
        // A new index file: the journal that deleted report 3 is gone.
        ASSERT_EQ(store.WithIndex([](ZOT_SearchReportIndex& index) { return index.SaveAll(); }), 1);
        ZOT_ReportStoreFault::SetStopPoint("delete.indexed");
        EXPECT_THROW(store.DeleteReport(0, 1, 1), ZOT_ReportStoreFault::Stop);
        ZOT_ReportStoreFault::SetStopPoint(nullptr);
    }
    ASSERT_TRUE(ZOT_IsFileExists(f.File("report_000001.qvr").c_str()));
    WriteAll(f.File("report_000003.qvr"), "damaged three");
    WriteAll(f.File("report_000007.qvr"), "damaged seven");

    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ZOT_CaptureLogSink log;
    ASSERT_EQ(store.Init(), 1);
    EXPECT_EQ(Labels(store), (std::vector<std::string>{"r0", "r2"}));
    std::map<std::string, std::string> aside; // original name -> bytes kept
    for (const std::string& name : Files(f))
        if (const size_t at = name.find(".bad-"); at != std::string::npos)
            aside[name.substr(0, at)] = ReadAll(f.File(name));
    EXPECT_EQ(aside, (std::map<std::string, std::string>{{"report_000003.qvr", "damaged three"},
                                                         {"report_000007.qvr", "damaged seven"}}));
    EXPECT_FALSE(ZOT_IsFileExists(f.File("report_000001.qvr").c_str()));
    ExpectConsistent(store, f);
}

// Files that writes cut short by a crash left behind (index, uploads) are removed at start; names that
// only look alike stay.
TEST(ZOT_SearchReportManager, UnfinishedTemporaryFilesAreRemovedAtStart) {
    StoreFolder f;
    {
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ASSERT_EQ(store.Init(), 1);
        AddReports(store, 1);
    }
    for (const char* name : {"report_index.qvk.tmp-Ab12Cd", "upload-7.part.tmp-zzzzzz", "notes.tmp-1",
                             "notes.tmp-abcdefg", "keep.tmp-ab_123"})
        WriteAll(f.File(name), "x");
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ZOT_CaptureLogSink log;
    ASSERT_EQ(store.Init(), 1);
    EXPECT_EQ(Files(f), (std::set<std::string>{"report_000000.qvr", "notes.tmp-1", "notes.tmp-abcdefg",
                                               "keep.tmp-ab_123"}));
    EXPECT_EQ(store.GetReportCount(), 1u);
}

// One thread adds reports while another changes the configuration's reports folder: the store keeps the
// folder it started on, and neither side reads what the other is writing.
TEST(ZOT_SearchReportManagerThreads, FolderChangesWhileReportsAreAdded) {
    StoreFolder f;
    const std::string other = f.dir / "elsewhere";
    ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
    ASSERT_EQ(store.Init(), 1);
    constexpr int REPORTS = 16;
    std::atomic<bool> adding{true};
    std::thread changer([&] {
        for (int i = 0; adding.load() || i < 50; ++i) {
            f.user.SetReportsDirectory((i % 2 ? other : f.reports).c_str());
            const std::string seen = f.user.GetReportsDirectory();
            if (seen != other && seen != f.reports) ADD_FAILURE() << "torn folder name " << seen;
        }
    });
    for (int i = 0; i < REPORTS; ++i) {
        auto report = MakeReport("r" + std::to_string(i));
        uint32_t id = 0;
        EXPECT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1) << i;
        EXPECT_EQ(id, static_cast<uint32_t>(i));
    }
    adding.store(false);
    changer.join();
    ASSERT_TRUE(f.user.SetReportsDirectory(f.reports.c_str()));
    EXPECT_FALSE(ZOT_IsPathExists(other.c_str()));
    ExpectConsistent(store, f);
    ZOT_SearchReportManager reread(nullptr, &f.user, nullptr);
    ASSERT_EQ(reread.Init(), 1);
    EXPECT_EQ(reread.GetReportCount(), static_cast<uint32_t>(REPORTS));
}

// A journal that outgrew its limit is folded by the store's own thread, between the adds: the adds keep
// going, the index file is rewritten in the next generation, and a store over the folder reads every report.
TEST(ZOT_SearchReportManager, TheFoldThreadRewritesTheIndexBetweenAdds) {
    StoreFolder f;
    uint32_t added = 0;
    {
        ZOT_SearchReportManager store(nullptr, &f.user, nullptr);
        ASSERT_EQ(store.Init(), 1);
        store.WithIndex([](ZOT_SearchReportIndex& index) { index.SetJournalLimit(1); });
        auto report = MakeReport("many");
        const uint32_t generation =
            store.WithIndex([](ZOT_SearchReportIndex& index) { return index.GetGeneration(); });
        bool folded = false;
        for (int i = 0; i < 400 && !folded; ++i) {
            uint32_t id = 0;
            ASSERT_EQ(store.AddReport(nullptr, report.get(), &id, nullptr), 1);
            ++added;
            folded = store.WithIndex(
                [&](ZOT_SearchReportIndex& index) { return index.GetGeneration() > generation + 1; });
        }
        ASSERT_TRUE(test_wait::WaitFor([&] {
            return store.WithIndex(
                [&](ZOT_SearchReportIndex& index) { return index.GetGeneration() > generation + 1; });
        }));
        // The last add may have started another fold: the store is closed before its folder is read, so
        // that no second store sweeps the staged file of a fold still running.
    }
    EXPECT_FALSE(ZOT_IsFileExists(f.File("report_index.qvk.fold").c_str()));
    ZOT_SearchReportManager reread(nullptr, &f.user, nullptr);
    ASSERT_EQ(reread.Init(), 1);
    EXPECT_EQ(reread.GetReportCount(), added);
    EXPECT_EQ(reread.WithIndex([](ZOT_SearchReportIndex& index) { return index.IsFoldDue(); }), 0);
}

} // namespace zot_search_report_manager_test
