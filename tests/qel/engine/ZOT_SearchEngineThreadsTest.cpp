// Stop, pause and the result limit, with the search threads running (also run under ThreadSanitizer).
#include "libqel/engine/ZOT_SearchEngine.h"
#include "qel/ScanTestTree.h"
#include "qel/SearchEngineTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>

using engine_test::FoundPaths;
using engine_test::IsActive;
using engine_test::MakeCommand;
using engine_test::RunSearch;
using engine_test::WaitFor;
using scantest::TempTree;
using std::chrono::milliseconds;

namespace {

void MakeFlatTree(const TempTree& t, int dirs, int files, const std::string& content = "") {
    for (int d = 0; d < dirs; ++d) {
        std::string dir = "d" + std::to_string(d);
        t.Dir(dir);
        for (int f = 0; f < files; ++f)
            t.File(dir + "/f" + std::to_string(f) + (f % 2 ? ".log" : ".txt"), content);
    }
}

// The report left by a stopped search holds what the counters say.
void ExpectConsistent(ZOT_SearchEngine& engine) {
    uint32_t kept = 0;
    uint64_t space = 0;
    engine_test::ForEachResult(engine, [&](const tagZOT_FILE_FIND_RESULT& r, const std::string&) {
        ++kept;
        space += r.size;
    });
    ZOT_SearchReport* report = engine.GetSearchReport();
    EXPECT_EQ(kept, engine.GetResultCount());
    EXPECT_EQ(kept, report->GetResultCount());
    EXPECT_EQ(space, engine.GetResultSpace());
    EXPECT_EQ(space, report->GetResultSpace());
    EXPECT_EQ(report->GetTotalFiles(), engine.GetTotalFiles());
    EXPECT_EQ(report->GetProcessStatus(), engine.GetProcessStatus());
    EXPECT_LE(engine.GetResultCount(), engine.GetTotalFiles());
}

} // namespace

// A stop in the middle of a slowed-down scan (name rules on the walk threads; content rules on the file
// search threads; 50 ms a file) ends the search at once (the threads finish the file in hand, not their
// folder; the file count shows the scan was cut short) with status 17 and a consistent report.
TEST(ZOT_SearchEngineThreads, StopEndsQuicklyWithCanceledStatus) {
    TempTree t;
    MakeFlatTree(t, 8, 40, "needle");
    struct Case {
        const char* title;
        const char* rules;
        uint32_t perf;
    } cases[] = {{"name, low performance mode", "<name op='WILDCARD'>*.log</name>", QEL_PERF_LOW},
                 {"content, low performance mode", "<text op='CS'>needle</text>", QEL_PERF_LOW}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto command = MakeCommand(std::string("<rules>") + c.rules + "</rules>", {t.Path()}, 2);
        command->SetPerfMode(c.perf);
        command->SetStreamCount(2);
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        ASSERT_TRUE(engine.Init(command.get()));
        ASSERT_TRUE(engine.StartProcess());
        ASSERT_TRUE(WaitFor([&] { return engine.GetTotalFiles() >= 4; }));
        ASSERT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_RUNNING);
        const uint32_t atStop = engine.GetTotalFiles();
        EXPECT_EQ(engine.StopProcess(1), 1);
        // Two walk threads and two file search threads, each with a file in hand, and what they counted
        // while this thread went on to the stop (300 ms of it at most); a stop at the end of a folder would
        // let each walk thread finish the rest of its forty.
        EXPECT_LE(engine.GetTotalFiles() - atStop, 24u);
        EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_CANCELED);
        EXPECT_EQ(engine.GetCanceled(), 1);
        EXPECT_LT(engine.GetTotalFiles(), 320u);
        EXPECT_EQ(engine.GetProcessLog()->GetErrorCount(), 0u);
        ExpectConsistent(engine);
    }
}

// A search started at the low performance mode (50 ms per file: two minutes for these 2400 files) and
// switched to full speed while it runs ends soon after, long before the low mode could have finished: the
// threads take the new pauses at their next file.
TEST(ZOT_SearchEngineThreads, APerformanceModeChangeReachesARunningSearch) {
    TempTree t;
    MakeFlatTree(t, 40, 60);
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {t.Path()}, 1);
    command->SetPerfMode(QEL_PERF_LOW);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_TRUE(engine.Init(command.get()));
    ASSERT_TRUE(engine.StartProcess());
    ASSERT_TRUE(WaitFor([&] { return engine.GetTotalFiles() >= 1; }));
    ASSERT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_RUNNING);
    engine.SetPerfMode(QEL_PERF_FULL);
    EXPECT_EQ(engine.GetSearchCommand()->GetPerfMode(), static_cast<uint32_t>(QEL_PERF_FULL));
    ASSERT_TRUE(WaitFor([&] { return !IsActive(engine.GetProcessStatus()); }));
    engine.StopProcess(0);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_COMPLETED);
    EXPECT_EQ(engine.GetTotalFiles(), 2400u);
}

// A pause holds every thread (counters stand still) until Continue; the search then ends complete.
TEST(ZOT_SearchEngineThreads, PauseHoldsAndContinueCompletes) {
    TempTree t;
    MakeFlatTree(t, 4, 30);
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {t.Path()}, 2);
    command->SetPerfMode(QEL_PERF_LOW); // 50 ms per file: 3 s in all, time enough to pause it midway
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_TRUE(engine.Init(command.get()));
    ASSERT_TRUE(engine.StartProcess());
    ASSERT_TRUE(WaitFor([&] { return engine.GetTotalFiles() >= 2; }));
    ASSERT_EQ(engine.Pause(), 1);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_PAUSED);
    ASSERT_TRUE(WaitFor([&] { return engine.IsPauseEffective() == 1; }));
    uint32_t held = engine.GetTotalFiles();
    EXPECT_LT(held, 120u);
    // Nothing moves while paused: a few polls of the counter see the same value.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(WaitFor([&] { return engine.GetTotalFiles() != held; }, milliseconds(20)));
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_PAUSED);
    ASSERT_EQ(engine.Continue(), 1);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_RUNNING);
    ASSERT_TRUE(WaitFor([&] { return !IsActive(engine.GetProcessStatus()); }));
    engine.StopProcess(0);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_COMPLETED);
    EXPECT_EQ(engine.GetTotalFiles(), 120u);
    EXPECT_EQ(engine.GetResultCount(), 60u);
    // Pause and Continue of an ended search change nothing.
    EXPECT_EQ(engine.Pause(), 0);
    EXPECT_EQ(engine.Continue(), 0);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_COMPLETED);
}

// The result limit keeps exactly the maximum; the other matches are counted as "Limit Files" while the
// scan still covers the whole tree. The cases run one after the other on one engine: a run must not
// inherit the places the previous one took.
TEST(ZOT_SearchEngineThreads, MaximumResultsAreKeptAndTheRestCounted) {
    TempTree t;
    MakeFlatTree(t, 6, 20);
    const struct {
        uint32_t max;
        uint32_t kept;
        int32_t refused;
    } cases[] = {{1000, 60, 0}, {10, 10, 50}, {60, 60, 0}, {0, 60, 0}, {59, 59, 1}};
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max);
        auto command = MakeCommand("<rules><name op='WILDCARD'>*.log</name></rules>", {t.Path()}, 4);
        command->SetMaxSearchResult(c.max);
        EXPECT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
        EXPECT_EQ(engine.GetResultCount(), c.kept);
        EXPECT_EQ(FoundPaths(engine).size(), c.kept);
        EXPECT_EQ(engine.GetFileLimitHit(), c.refused);
        EXPECT_EQ(engine.GetTotalFiles(), 120u);
        char value[260];
        ASSERT_EQ(engine.GetStatusValue(0x100000, value, sizeof(value)), 1);
        EXPECT_EQ(std::string(value), std::to_string(c.refused));
        // The report's totals say so, as every road that shows or stores them does.
        std::string status;
        const int said = engine.GetSearchReport()->GetResults()->GetField("Search Status", &status);
        if (c.refused)
            EXPECT_EQ(status, "Result limit reached: the first " + std::to_string(c.max) + " files found are kept, " +
                                  std::to_string(c.refused) + " more were found");
        else
            EXPECT_EQ(said, 0) << status;
        ExpectConsistent(engine);
    }
}

// The engine can run again: a second start gives the same answer from fresh counters.
TEST(ZOT_SearchEngineThreads, RunsAgainWithFreshCounters) {
    TempTree t;
    MakeFlatTree(t, 3, 10);
    auto command = MakeCommand("<rules><name op='WILDCARD'>*.txt</name></rules>", {t.Path()}, 3);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
        EXPECT_EQ(engine.GetResultCount(), 15u);
        EXPECT_EQ(engine.GetTotalFiles(), 30u);
        EXPECT_EQ(engine.GetTotalDirs(), 4u);
        char text[260];
        ASSERT_EQ(engine.BuildProgressString(text, sizeof(text)), 1);
        EXPECT_EQ(std::string(text).rfind("Found: 15 Results, ", 0), 0u) << text;
    }
}

// Files that vanish between the listing and their examination are logged with their path (not dropped
// silently, not reported as found); the search goes on and ends "completed with errors".
TEST(ZOT_SearchEngineThreads, FilesThatVanishDuringTheScanAreLogged) {
    TempTree t;
    t.Dir("d");
    for (int f = 0; f < 40; ++f)
        t.File("d/f" + std::to_string(f) + ".log", "x");
    // The size rule makes the engine stat each file after the walk listed it; at 50 ms a file there is
    // time enough to pause it midway.
    auto command = MakeCommand("<rules><size op='GE'>Bytes(0)</size></rules>", {t / "d"}, 1);
    command->SetPerfMode(QEL_PERF_LOW);
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_TRUE(engine.Init(command.get()));
    ASSERT_TRUE(engine.StartProcess());
    ASSERT_TRUE(WaitFor([&] { return engine.GetTotalFiles() >= 1; }));
    ASSERT_EQ(engine.Pause(), 1);
    ASSERT_TRUE(WaitFor([&] { return engine.IsPauseEffective() == 1; }));
    // The walk holds the rest of the listing; what it has not examined yet disappears now.
    const uint32_t examined = engine.GetTotalFiles();
    ASSERT_LT(examined, 40u);
    for (int f = 0; f < 40; ++f)
        unlink((t / ("d/f" + std::to_string(f) + ".log")).c_str());
    ASSERT_EQ(engine.Continue(), 1);
    ASSERT_TRUE(WaitFor([&] { return !IsActive(engine.GetProcessStatus()); }));
    engine.StopProcess(0);
    EXPECT_EQ(engine.GetProcessStatus(), ZOT_SEARCH_COMPLETED_ERRORS);
    EXPECT_EQ(engine.GetTotalFiles(), 40u);
    EXPECT_EQ(engine.GetResultCount(), examined);
    EXPECT_EQ(engine.GetProcessLog()->GetErrorCount(), 40u - examined);
    for (const std::string& line : engine_test::LogLines(engine)) {
        EXPECT_EQ(line.rfind(t / "d/f", 0), 0u) << line;
        EXPECT_NE(line.find("No such file or directory"), std::string::npos) << line;
    }
    ExpectConsistent(engine);
}
