/*
 * Checks how ZOT_FileProcessor combines the statuses of its workers into one, and how Run hands
 * numbered tasks to a callback with one worker and with four.
 */
#include "libqel/fileops/ZOT_FileProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace file_processor_test {

TEST(ZOT_FileProcessor, GetWorkersStatusSumsUpItsWorkers) {
    struct Case {
        std::vector<uint32_t> statuses;
        uint32_t result;
    } cases[] = {
        {{}, 1},           {{10, 10}, 10},          {{11, 11, 11}, 11}, {{1, 1}, 1},
        {{11, 1}, 0xFFFFFFFF}, {{11, 0, 11}, 0},    {{10, 11}, 0xFFFFFFFF}, {{1, 7}, 0xFFFFFFFF},
    };
    // No workers at all give 1 and equal statuses give that status. A 0 wins over the 11s beside
    // it, and the other mixes, such as 11 with 1, give 0xFFFFFFFF.
    for (const Case& c : cases) {
        ZOT_FileProcessor processor;
        for (uint32_t s : c.statuses) {
            auto worker = std::make_unique<ZOT_FileProcWorker>();
            worker->SetProcessStatus(s);
            processor.AddWorker(std::move(worker));
        }
        EXPECT_EQ(processor.GetWorkersStatus(), c.result) << ::testing::PrintToString(c.statuses);
    }
}

TEST(ZOT_FileProcessor, RunsEveryTaskOnceAndReportsAFailedOne) {
    for (uint32_t workers : {1u, 4u}) {
        ZOT_FileProcessor processor;
        // Atomic, because with four workers the callback can run on several threads at once.
        std::vector<std::atomic<int>> seen(1000);
        EXPECT_EQ(processor.Run(workers, 1000, [&](uint32_t t) {
            seen[t].fetch_add(1);
            return 1;
        }),
                  1);
        for (auto& s : seen) EXPECT_EQ(s.load(), 1);
        // The same processor runs again; task 17 alone returns 0, which is enough to make the
        // whole Run return 0.
        EXPECT_EQ(processor.Run(workers, 50, [](uint32_t t) { return t == 17 ? 0 : 1; }), 0);
    }
}

} // namespace file_processor_test
