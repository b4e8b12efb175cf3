/*
 * Previews a generated folder with ZOT_PZipManager and feeds the resulting report to
 * ZOT_PZipDisplay, checking which files come out and what the counters say. The fixture makes the
 * report before each test; Show then runs a display to its end and empties its queue. The tests
 * vary the maximum count, the rule filter and the user filter on that same report. What a display
 * hands out are pointers to the report's own files, not copies.
 */
#include "libqel/fileops/ZOT_PZipDisplay.h"
#include "common/WaitFor.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libqel/fileops/ZOT_PZipManager.h"
#include "libqel/fileops/ZOT_PZipReport.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleSize.h"

#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace pzip_display_test {

using namespace fileop_tree;

// A small generated set previewed for real: text that compresses well, random bytes that do not,
// a hidden file and a file in a sub-folder.
class ZOT_PZipDisplayThreads : public ::testing::Test {
protected:
    void SetUp() override {
        std::string random(5000, '\0');
        // The fixed seed gives the same bytes in every run, so the compressed sizes do not vary by
        // chance.
        std::mt19937 rng(7);
        for (char& c : random) c = static_cast<char>(rng());
        WriteText(dir / "a.txt", std::string(10000, 'a'));
        WriteText(dir / "b.bin", random);
        WriteText(dir / ".c.txt", std::string(100, 'c'));
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
        WriteText(dir / "sub/d.txt", "short");
        ZOT_PZipCommand command;
        command.GetInputs()->AddItemToTail(0, dir.Path().c_str());
        command.SetMaxResults(1000);
        ASSERT_EQ(manager.Init(&command), 1);
        ASSERT_EQ(manager.StartProcess(), 1);
        ASSERT_EQ(manager.Wait(test_wait::kPatienceMs), 1u) << "the preview did not end";
        ASSERT_EQ(manager.GetErrorFiles(), 0u);
        report = manager.GetReport();
        // Only the four files count; the folder "sub" is not an entry of the report.
        ASSERT_EQ(report->GetFileCount(), 4u);
    }

    // Runs the display to its end and takes every file it queued, two at a time.
    std::vector<const tagZOT_PZIP_FILE*> Show(ZOT_PZipDisplay* display) {
        std::vector<const tagZOT_PZIP_FILE*> shown;
        EXPECT_EQ(display->StartProcess(report), 1);
        EXPECT_EQ(display->Wait(test_wait::kPatienceMs), 1u) << "the display did not end";
        EXPECT_EQ(display->GetProcessStatus(), 1u);
        // Every file of the report is counted here, also those that a filter or the maximum
        // display count kept out of the queue.
        EXPECT_EQ(display->GetReadyResultCount(), report->GetFileCount());
        // The queue is complete after Wait, so a take of fewer than two means it is empty. Four
        // files are taken as 2, 2 and 0, three as 2 and 1.
        while (display->TakeResults(&shown, 2) == 2) {
        }
        EXPECT_EQ(display->GetQueuedCount(), 0u);
        return shown;
    }

    static std::vector<std::string> Names(const std::vector<const tagZOT_PZIP_FILE*>& files) {
        std::vector<std::string> out;
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is kept. The
        // names are sorted because the order of files in a folder is not fixed.
        for (const tagZOT_PZIP_FILE* f : files) out.push_back(f->path.substr(f->path.rfind('/') + 1));
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are destroyed in reverse order, so the manager is gone before the folder it
    // previewed. The report pointer is borrowed from the manager and is not deleted here.
    TempDir dir;
    ZOT_PZipManager manager{nullptr, nullptr, nullptr};
    ZOT_PZipReport* report = nullptr;
};

TEST_F(ZOT_PZipDisplayThreads, PreviewRecordsTheFactsTheViewsJudge) {
    for (uint32_t i = 0; i < report->GetFileCount(); ++i) {
        const tagZOT_PZIP_FILE* f = report->GetFile(i);
        EXPECT_EQ(f->uid, getuid()) << f->path;
        EXPECT_NE(f->created, 0u) << f->path;
        EXPECT_NE(f->accessed, 0u) << f->path;
        // The leading dot of the name is what makes a file hidden; the other three must not have
        // the attribute.
        const bool hidden = f->path.find("/.c.txt") != std::string::npos;
        EXPECT_EQ((f->attributes & ZOT_FILE_ATTRIBUTE_HIDDEN) != 0, hidden) << f->path;
    }
}

TEST_F(ZOT_PZipDisplayThreads, CountersFollowWhatWasTaken) {
    ZOT_PZipDisplay display(nullptr, nullptr, nullptr);
    auto shown = Show(&display);
    EXPECT_EQ(Names(shown), (std::vector<std::string>{".c.txt", "a.txt", "b.bin", "d.txt"}));
    // In report order.
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], report->GetFile(static_cast<uint32_t>(i)));
    EXPECT_EQ(display.GetSubmittedFiles(), 4u);
    EXPECT_EQ(display.GetSubmittedSpace(), 10000u + 5000u + 100u + 5u);
    EXPECT_EQ(display.GetSubmittedSpace(), report->GetTotalSpace());
    EXPECT_EQ(display.GetCompressedSpace(), report->GetCompressedSpace());
    EXPECT_EQ(display.GetSavedDiskSpace(), report->GetSavedDiskSpace());
    EXPECT_GT(display.GetSavedDiskSpace(), 9000u); // the run of 'a' nearly vanishes

    // A second run starts the counters again; at most the maximum display count is shown.
    display.SetMaxDisplayResult(3);
    shown = Show(&display);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(display.GetSubmittedFiles(), 3u);
    // Which three files are shown depends on the report order, so the expected size is added up
    // from what was taken.
    uint64_t size = 0;
    for (const tagZOT_PZIP_FILE* f : shown) size += f->size;
    EXPECT_EQ(display.GetSubmittedSpace(), size);
}

TEST_F(ZOT_PZipDisplayThreads, FilterAndUserFilter) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_PZipDisplay display(nullptr, nullptr, nullptr);
    ZOT_SearchRule* rule = nullptr;
    ASSERT_EQ(display.GetFilter()->AddRule(&factory, ZOT_RULE_SIZE, &rule, 0xFFFFFFFF, 0xFFFFFFFF), 1);
    auto* sizeRule = dynamic_cast<ZOT_SearchRuleSize*>(rule);
    ASSERT_NE(sizeRule, nullptr);
    sizeRule->SetRuleOperator(ZOT_OP_GE);
    // Size >= 1000 keeps a.txt (10000) and b.bin (5000) and drops .c.txt (100) and d.txt (5).
    sizeRule->SetFirstValue(1000);

    struct Case {
        int filterActive;
        // An empty list lets the files of all users through; otherwise the owner must be one of
        // those listed. With the rule filter active too, a file has to pass both.
        std::vector<uint32_t> users;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {}, {".c.txt", "a.txt", "b.bin", "d.txt"}}, // rules present but not active
        {1, {}, {"a.txt", "b.bin"}},
        {0, {getuid()}, {".c.txt", "a.txt", "b.bin", "d.txt"}},
        {0, {getuid() + 1}, {}},
        {1, {getuid() + 1, getuid()}, {"a.txt", "b.bin"}},
    };
    for (const Case& c : cases) {
        // The size rule stays in the filter for all cases; only this flag decides whether it is
        // applied.
        display.SetFilterActive(c.filterActive);
        *display.GetUserFilter() = c.users;
        auto shown = Show(&display);
        EXPECT_EQ(Names(shown), c.expected) << c.filterActive << "/" << c.users.size();
        EXPECT_EQ(display.GetSubmittedFiles(), c.expected.size());
    }
}

TEST_F(ZOT_PZipDisplayThreads, AnActiveFilterWithoutRulesDoesNotStart) {
    ZOT_PZipDisplay display(nullptr, nullptr, nullptr);
    display.SetFilterActive(1);
    // An active filter with no rules is refused at the start instead of showing everything or
    // nothing. The refusal leaves the display usable: once the flag is off, the same object shows
    // all four files.
    EXPECT_EQ(display.StartProcess(report), 0);
    EXPECT_EQ(display.StartProcess(nullptr), 0);
    display.SetFilterActive(0);
    EXPECT_EQ(Show(&display).size(), 4u);
}

} // namespace pzip_display_test
