// The finder searches a stored report with a command's rules and copies the matches to a second report.
#include "libtrov/reports/ZOT_SearchFinder.h"

#include "common/WaitFor.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "trov/SearchedTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Gathers the full paths of the visible records, so a test can compare matches without depending
// on their order. The loop ends when GetResult returns false for an index past the last record. A
// set merges equal paths, so a match copied twice does not show here; callers compare
// GetResultCount as well.
std::set<std::string> Names(const ZOT_SearchReport& report) {
    std::set<std::string> names;
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    for (uint32_t i = 0; report.GetResult(i, &record); ++i) {
        if (!ZOT_IsResultVisible(record)) continue;
        char path[8192];
        EXPECT_TRUE(report.GetFullName(record, path, sizeof(path)));
        names.insert(path);
    }
    return names;
}

// Status 11 is the one value that counts as still running here. Any other status ends the wait, a
// failed or stopped search included, so callers must still check for 1 afterwards.
bool WaitDone(ZOT_SearchFinder& finder) {
    return engine_test::WaitFor([&] { return finder.GetProcessStatus() != 11; });
}

TEST(ZOT_SearchFinder, CopiesTheMatchesWithProgressAndStatus) {
    SearchedTree t;
    auto source = t.Search();
    struct Case {
        const char* rules;
        std::set<std::string> expected;
    } cases[] = {
        {"<rules><extension op='EQ'>log</extension></rules>",
         {t.tree / "docs/two.log", t.tree / "data/six.log"}},
        {"<rules logic='AND'><name op='WILDCARD'>*e*</name><size op='LT'>Bytes(100)</size></rules>",
         {t.tree / "docs/one.txt", t.tree / "data/five.TXT"}},
        {"<rules><name op='WILDCARD'>none</name></rules>", {}},
    };
    // One finder serves all the cases, so the second and third also prove that nothing of the
    // previous search is left in the status, text or figures.
    ZOT_SearchFinder finder(nullptr, nullptr, nullptr);
    EXPECT_STREQ(finder.GetStatusString(), "Idle");
    for (const Case& c : cases) {
        auto command = engine_test::MakeCommand(c.rules, {});
        ZOT_SearchReport target;
        ASSERT_EQ(finder.StartSearch(command.get(), source.get(), &target), 1) << c.rules;
        ASSERT_TRUE(WaitDone(finder));
        EXPECT_EQ(finder.GetProcessStatus(), 1u);
        EXPECT_STREQ(finder.GetStatusString(), "Search Operation Completed");
        EXPECT_EQ(finder.GetProgress(), 100u);
        // The figures cover the records examined, not the matches: all 6 files are processed even
        // in the last case, which finds none.
        EXPECT_EQ(finder.GetProcessed(), 6u);
        EXPECT_EQ(finder.GetTotalFiles(), 6u);
        EXPECT_EQ(finder.GetTotalSpace(), 43275u);
        EXPECT_EQ(Names(target), c.expected) << c.rules;
        // Catches duplicates that the set in Names hides.
        EXPECT_EQ(target.GetResultCount(), c.expected.size());
    }
}

TEST(ZOT_SearchFinder, EmptySourceCompletesAndARunningSearchIsStoppedFirst) {
    ZOT_SearchReport empty;
    ZOT_SearchReport target;
    auto command = engine_test::MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {});
    ZOT_SearchFinder finder(nullptr, nullptr, nullptr);
    ASSERT_EQ(finder.StartSearch(command.get(), &empty, &target), 1);
    ASSERT_TRUE(WaitDone(finder));
    EXPECT_EQ(finder.GetProcessStatus(), 1u);
    // Progress must reach 100 even with 0 files to process, where a plain processed/total ratio
    // has no value.
    EXPECT_EQ(finder.GetProgress(), 100u);
    EXPECT_STREQ(finder.GetStatusString(), "Search Operation Completed");
    // No time elapsed means a rate of 0, never infinity.
    if (finder.GetProcessTime() == 0) {
        EXPECT_EQ(finder.GetFilesPerSec(), 0.0);
    }

    SearchedTree t;
    auto source = t.Search();
    ZOT_SearchReport second;
    ASSERT_EQ(finder.StartSearch(command.get(), source.get(), &second), 1);
    ASSERT_EQ(finder.StartSearch(command.get(), source.get(), &second), 1); // stops the first
    ASSERT_TRUE(WaitDone(finder));
    EXPECT_EQ(finder.GetProcessStatus(), 1u);
    finder.StopAll();
    // StopAll replaces the completed status 1 with 10 even when the search has already ended, so
    // the check for 1 has to come before it.
    EXPECT_EQ(finder.GetProcessStatus(), 10u);
    // A lower bound, because both searches write to the same report and the first may have copied
    // some matches before it was stopped.
    EXPECT_GE(second.GetResultCount(), 6u);
}

// A window that polls the status reads the text and the figures of the end the moment it sees the end:
// the finder sets them before the status. The poller here spins, so it meets that moment itself.
TEST(ZOT_SearchFinder, APollerThatSeesTheEndReadsTheTextAndFiguresOfTheEnd) {
    ZOT_SearchReport empty;
    auto command = engine_test::MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {});
    ZOT_SearchFinder finder(nullptr, nullptr, nullptr);
    // The moment between the end of a search and the poller's next read is short, so the run is
    // repeated; the empty source keeps each run brief.
    for (int run = 0; run < 200; ++run) {
        ZOT_SearchReport target;
        ASSERT_EQ(finder.StartSearch(command.get(), &empty, &target), 1) << run;
        // The deadline turns a search that never ends into a failed check: status is then still 11
        // and the assertion after the loop reports it.
        const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
        uint32_t status = 11;
        // The status is read before the clock, so the value kept is that of the latest poll, and
        // the text and progress are read right after it.
        while ((status = finder.GetProcessStatus()) == 11 && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        ASSERT_EQ(status, 1u) << run;
        ASSERT_STREQ(finder.GetStatusString(), "Search Operation Completed") << run;
        ASSERT_EQ(finder.GetProgress(), 100u) << run;
    }
}

} // namespace
