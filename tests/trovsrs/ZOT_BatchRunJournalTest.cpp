// The run journal of batch commands: what a file holds after each change, what a new process reads back,
// and a damaged file kept aside.
#include "trovsrs/tasks/ZOT_BatchRunJournal.h"

#include "common/TempDir.h"
#include "libqel/admin/ZOT_BatchCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// A batch with one task per host, the first ended with a report.
std::unique_ptr<ZOT_BatchCommand> Batch(uint32_t id, const char* name) {
    auto batch = std::make_unique<ZOT_BatchCommand>();
    batch->SetCommandId(id);
    batch->SetCommandName(name);
    for (uint32_t k = 0; k < 2; ++k) {
        const std::string host = "host" + std::to_string(k);
        ZOT_BatchTask* task = batch->GetTaskList()->AddTask(k, id, 7, "Find", k, host.c_str());
        EXPECT_NE(task, nullptr);
        task->SetProcessStatus(k == 0 ? 1 : 11);
        if (k == 0) task->SetReportId(42);
    }
    batch->SetSubmittedTasks(2);
    batch->SetCompletedTasks(1);
    batch->SetProcessStatus(11);
    return batch;
}

std::vector<std::string> Names(const std::vector<std::unique_ptr<ZOT_BatchCommand>>& runs) {
    std::vector<std::string> names;
    for (const auto& run : runs)
        names.emplace_back(run->GetCommandName());
    return names;
}

} // namespace

TEST(ZOT_BatchRunJournal, ANewProcessReadsTheRunsNotEnded) {
    TempDir dir;
    const std::string path = dir.Path() + "/" + ZOT_BatchRunJournal::FILE_NAME;
    {
        ZOT_BatchRunJournal journal;
        journal.SetPath(path);
        auto one = Batch(1, "One"), two = Batch(2, "Two");
        ASSERT_EQ(journal.Record(*one), 1);
        ASSERT_EQ(journal.Record(*two), 1);
        // A later state of the same run replaces the earlier one; an ended run leaves the file.
        one->SetCompletedTasks(2);
        ASSERT_EQ(journal.Record(*one), 1);
        ASSERT_EQ(journal.Forget(2), 1);
    }
    ZOT_BatchRunJournal next;
    next.SetPath(path);
    const auto runs = next.TakeAll();
    ASSERT_EQ(Names(runs), std::vector<std::string>{"One"});
    EXPECT_EQ(runs[0]->GetCompletedTasks(), 2u);
    ZOT_BatchTask* ended = nullptr;
    ASSERT_TRUE(runs[0]->GetTaskList()->GetTask(0u, &ended));
    EXPECT_EQ(ended->GetReportId(), 42u);
    // Taken, the runs are gone: the file too.
    EXPECT_FALSE(std::filesystem::exists(path));
    ZOT_BatchRunJournal after;
    after.SetPath(path);
    EXPECT_TRUE(after.TakeAll().empty());
}

TEST(ZOT_BatchRunJournal, ADamagedFileIsKeptAsideAndCountsAsEmpty) {
    TempDir dir;
    const std::string path = dir.Path() + "/" + ZOT_BatchRunJournal::FILE_NAME;
    std::ofstream(path) << "not a configuration file";
    ZOT_BatchRunJournal journal;
    journal.SetPath(path);
    EXPECT_TRUE(journal.TakeAll().empty());
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        kept |= entry.path().filename().string().rfind(std::string(ZOT_BatchRunJournal::FILE_NAME) + ".bad-",
                                                       0) == 0;
    EXPECT_TRUE(kept);
    EXPECT_FALSE(std::filesystem::exists(path));
}
