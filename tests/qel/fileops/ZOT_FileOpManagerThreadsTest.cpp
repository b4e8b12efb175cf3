#include "common/WaitFor.h"
#include "libqel/fileops/ZOT_DelManager.h"
#include "libqel/fileops/ZOT_PZipManager.h"

#include "qel/fileops/FileOpTestTree.h"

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
            // The reader is under way before the first update: on a loaded machine the writers could
            // otherwise be done before it ever ran.
            test_wait::WaitFor([&] { return polls.load() > 0; });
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

// A delete on four worker threads while the process dialog's calls poll it from another thread.
TEST(ZOT_FileOpManagerThreads, ADeleteOnFourWorkersWhilePolled) {
    TempDir dir;
    ZOT_DelCommand cmd;
    cmd.SetMaxScanThreads(4);
    for (int i = 0; i < 400; ++i) {
        std::string p = dir / ("f" + std::to_string(i));
        fileop_tree::WriteText(p, "data");
        cmd.GetInputs()->AddItemToTail(1u, p.c_str());
    }
    cmd.GetInputs()->AddItemToTail(1u, (dir / "missing/../x").c_str()); // one error for the log
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_EQ(mgr.StartProcess(), 1);
    char text[260];
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    while (mgr.GetProcessStatus() == 11 && std::chrono::steady_clock::now() < end) {
        for (uint32_t id : {2u, 4u, 8u, 1024u, 2048u, 0x20000u}) mgr.GetStatusValue(id, text, sizeof text);
        mgr.UpdateStatusString();
        mgr.BuildProgressString(text, sizeof text);
        (void)mgr.GetProgress();
    }
    ASSERT_EQ(mgr.GetProcessStatus(), 1u) << "the delete did not end in time";
    mgr.StopProcess(0);
    EXPECT_EQ(mgr.GetTotalFiles(), 400u);
    EXPECT_EQ(mgr.GetProcessLog()->GetErrorCount(), 1u);
    for (uint32_t i = 0; i < 400; ++i) EXPECT_EQ(mgr.IsInputDone(i), 1);
    EXPECT_EQ(mgr.IsInputDone(400), 0);
}

} // namespace file_op_manager_threads_test
