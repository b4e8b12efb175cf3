#include "libqel/fileops/ZOT_DelManager.h"
#include "libqel/fileops/ZOT_PZipManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace file_op_manager_threads_test {

// Four threads add 100,000 sizes each while a reader polls the value texts: no update is lost.
TEST(ZOT_FileOpManagerThreads, CountersAddedFromFourThreadsGiveTheExactSum) {
    ZOT_DelManager del(nullptr, nullptr, nullptr);
    ZOT_PZipManager pzip(nullptr, nullptr, nullptr);
    std::atomic<bool> writing{true};
    std::atomic<uint64_t> polls{0};
    std::thread reader([&] {
        char text[260];
        while (writing.load()) {
            del.GetStatusValue(8, text, sizeof text);
            del.BuildProgressString(text, sizeof text);
            pzip.GetStatusValue(0x10000, text, sizeof text);
            polls.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (uint64_t i = 1; i <= 100000; ++i) {
                del.AddTotalSpace(i + static_cast<uint64_t>(w));
                del.AddCounters(1, 3);
                pzip.AddProcessSpace(2, 1);
            }
        });
    for (auto& t : writers) t.join();
    writing.store(false);
    reader.join();
    const uint64_t sum = 4 * (100000ull * 100001ull / 2) + 100000ull * (0 + 1 + 2 + 3);
    EXPECT_EQ(del.GetTotalSpace(), sum + 4 * 100000ull * 3);
    EXPECT_EQ(del.GetTotalFiles(), 400000u);
    EXPECT_EQ(del.GetCompletedTasks(), 400000u);
    EXPECT_EQ(pzip.GetProcessSpace(), 800000u);
    EXPECT_EQ(pzip.GetCompressSpace(), 400000u);
    EXPECT_GT(polls.load(), 0u);
}

} // namespace file_op_manager_threads_test
