/*
 * Checks a file scanner's bookkeeping without running a search. Each test drives a fresh scanner
 * through its setters and lists, then reads back the derived values. The pause comes from the
 * attached command, the task count from the workers in the list, and the counters from the run
 * slot, so each read must reflect the source's present state.
 */
#include "libqel/engine/ZOT_FileScanner.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchRunSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(ZOT_FileScanner, FileDelayFollowsTheCommand) {
    ZOT_FileScanner scanner;
    EXPECT_EQ(scanner.GetFileDelay(), 0u);
    ZOT_SearchCommand command(nullptr);
    struct Case {
        uint32_t perfMode;
        uint32_t delay;
    } cases[] = {{0, 0}, {1, 5}, {2, 50}, {3, 0}};
    // Attached once, before the modes change, so a delay copied here would fail the later cases.
    scanner.SetCommand(&command);
    for (const Case& c : cases) {
        command.SetPerfMode(c.perfMode);
        EXPECT_EQ(scanner.GetFileDelay(), c.delay) << c.perfMode;
    }
}

TEST(ZOT_FileScanner, TaskCountSumsTheWorkers) {
    ZOT_FileScanner scanner;
    EXPECT_EQ(scanner.GetTaskCount(), 0u);
    auto* first = new ZOT_FileScannerW(1);
    auto* second = new ZOT_FileScannerW(2);
    scanner.GetScannerList()->AddItemToTail(first, 1u);
    scanner.GetScannerList()->AddItemToTail(second, 2u);
    first->SetTaskCount(2);
    second->AddTask();
    second->AddTask();
    second->AddTask();
    // 2 set on the first worker plus 3 added one by one to the second.
    EXPECT_EQ(scanner.GetTaskCount(), 5u);
    second->TaskDone();
    first->TaskDone();
    first->TaskDone();
    first->TaskDone(); // never below zero
    EXPECT_EQ(first->GetTaskCount(), 0u);
    // The first worker stays at 0 after its extra TaskDone, and the second has 3 - 1 = 2 left; an
    // unsigned wrap would spoil the sum.
    EXPECT_EQ(scanner.GetTaskCount(), 2u);
}

TEST(ZOT_FileScanner, OwnsItsTasksAndWorkers) {
    // Tasks in the list and queued, and workers, all go with the scanner (checked by the leak checker).
    auto scanner = std::make_unique<ZOT_FileScanner>();
    for (int i = 0; i < 3; ++i) {
        auto* task = new ZOT_FileScanTask(("/srv/" + std::to_string(i)).c_str(), 1);
        scanner->GetTaskList()->AddItemToTail(task);
        // Tasks 0 and 1 sit in both containers, so only one may delete them.
        if (i < 2) scanner->GetTaskQueue()->PushItem(task);
    }
    scanner->GetScannerList()->AddItemToTail(new ZOT_FileScannerW(1));
    ZOT_FileScanTask* next = nullptr;
    // The popped task still belongs to the list, so the test must not delete it.
    ASSERT_EQ(scanner->GetTaskQueue()->PopItem(0, &next), 1);
    EXPECT_STREQ(next->GetPath(), "/srv/0");
    scanner.reset();
}

TEST(ZOT_FileScanner, CountersAndTexts) {
    ZOT_FileScanner scanner;
    EXPECT_EQ(scanner.GetTotalDirs(), 0u);
    // The counters are the run's: the scanner reads the slot's current record.
    ZOT_SearchRunSlot slot;
    scanner.SetRunSlot(&slot);
    slot.Get()->totalDirs = 2;
    slot.Get()->errors = 1;
    slot.Get()->excludedDirs = 3;
    EXPECT_EQ(scanner.GetTotalDirs(), 2u);
    EXPECT_EQ(scanner.GetScanErrors(), 1u);
    EXPECT_EQ(scanner.GetExcludedDirs(), 3u);
    // Counters drop to zero only if the scanner asks the slot again instead of keeping the old
    // record.
    slot.Renew();
    EXPECT_EQ(scanner.GetTotalDirs(), 0u);
    EXPECT_EQ(scanner.GetScanErrors(), 0u);
    EXPECT_EQ(scanner.GetExcludedDirs(), 0u);
    EXPECT_EQ(scanner.SetCurrentDir("/srv/data"), 1);
    char copy[8];
    scanner.GetCurrentDir(copy, sizeof(copy));
    EXPECT_STREQ(copy, "/srv/da");
    std::string deep(5000, 'd');
    // Too long a path returns 0 yet is still stored, cut to 4095 characters.
    EXPECT_EQ(scanner.SetCurrentDir(deep.c_str()), 0);
    EXPECT_EQ(std::string(scanner.GetCurrentDir()).size(), 4095u);
    EXPECT_EQ(scanner.SetScanDescription("Scanning"), 1);
    EXPECT_STREQ(scanner.GetScanDescription(), "Scanning");
}
