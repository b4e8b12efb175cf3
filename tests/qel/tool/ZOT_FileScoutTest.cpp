/*
 * Runs real scans over temporary folders and checks the totals, status codes and texts that the
 * scout reports. A test lists folders in inputs, hands them with an options object to Init, starts
 * the scan, polls until the status is no longer 11, then calls StopProcess and reads the results.
 * A scan that ran to its end leaves status 1, a cancelled one 17. The cancel test parks the scan
 * in a file callback so that the stop falls in the middle of it, while the status entry test runs
 * no scan and sets the counters by hand.
 */
#include "libqel/tool/ZOT_FileScout.h"
#include "common/WaitFor.h"

#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/command/ZOT_FileTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

void Write(const std::string& path, size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'x');
}

// Waits until the scout leaves the scanning status; fails the test after 10 s.
void WaitForEnd(ZOT_FileScout& scout) {
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
    while (scout.GetProcessStatus() == 11) {
        // A failed ASSERT_LT returns from this helper only: the calling test is marked as failed
        // but goes on with its next line.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the scan did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

TEST(ZOT_FileScoutThreads, CountsFilesAndBytesOfEveryInput) {
    TempDir a;
    TempDir b;
    // An ofstream creates no folders, so the tree has to stand before the files are written into
    // it.
    std::filesystem::create_directories(a.Path() + "/sub/deeper");
    Write(a.Path() + "/one", 10);
    Write(a.Path() + "/sub/two", 200);
    Write(a.Path() + "/sub/deeper/empty", 0);
    Write(b.Path() + "/three", 3000);
    // A link counts as an entry and is not followed.
    ASSERT_EQ(0, symlink(a.Path().c_str(), (b.Path() + "/link").c_str()));
    // The size of a symbolic link is the length of the path it holds, which varies with the
    // temporary folder's name, so it is measured here.
    const uint64_t linkSize = std::filesystem::read_symlink(b.Path() + "/link").string().size();

    ZOT_List<uint32_t> inputs(0);
    inputs.AddItemToTail(0u, a.Path().c_str());
    inputs.AddItemToTail(0u, b.Path().c_str());
    ZOT_ConfigObj options("Options");
    ZOT_FileScout scout(nullptr, nullptr);
    EXPECT_EQ(0, scout.StartProcess()) << "nothing to scan before Init";
    ASSERT_EQ(1, scout.Init(&inputs, &options));
    ASSERT_EQ(1, scout.StartProcess());
    WaitForEnd(scout);
    ASSERT_EQ(1, scout.StopProcess(0));
    EXPECT_EQ(1u, scout.GetProcessStatus());
    EXPECT_EQ(0, scout.GetCanceled());
    // The five entries are one, two, empty, three and link; the folders sub and deeper are not
    // counted. The bytes are 10 + 200 + 0 + 3000 = 3210, plus the link's own size.
    EXPECT_EQ(5u, scout.GetTotalFiles());
    EXPECT_EQ(3210u + linkSize, scout.GetTotalSpace());
    EXPECT_EQ(0u, scout.GetProcessLog()->GetErrorCount());

    char space[260] = {};
    ZOT_FormatSize(scout.GetTotalSpace(), space, sizeof(space));
    EXPECT_STREQ((std::string("Total: ") + space + ", Files: 5").c_str(), scout.GetStatusString());

    // A second run starts from zero.
    ASSERT_EQ(1, scout.StartProcess());
    WaitForEnd(scout);
    scout.StopProcess(0);
    // Totals carried over from the first run would make this 10.
    EXPECT_EQ(5u, scout.GetTotalFiles());
}

TEST(ZOT_FileScoutTest, StatusEntries) {
    ZOT_FileScout scout(nullptr, nullptr);
    // The mask is the sum of the four supported bits: 4 + 8 + 1024 + 2048 = 3084.
    EXPECT_EQ(3084u, scout.GetSupportedStatuses());
    uint32_t list[8] = {};
    ASSERT_EQ(4u, scout.GetDefaultStatusList(list, 8));
    EXPECT_EQ(2u, scout.GetDefaultStatusList(list, 2));
    scout.SetTotalFiles(12);
    scout.SetFilesPerSec(1234.6);
    struct Case {
        uint32_t bit;
        const char* name;
        const char* icon;
        int result;
        const char* value; // null: not compared
    } const cases[] = {
        {4, "Total Files", "file_attr_16px.png", 1, "12"},
        {8, "Total Space", "hard_disk_16px.png", 1, nullptr},
        {1024, "Process Time", "time_16px.png", 1, nullptr},
        {2048, "Performance", "performance_16px.png", 1, "1235 Files/Sec"},
        {16, "NA", "ask_16px.png", 0, "NA"},
        {0, "NA", "ask_16px.png", 0, "NA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        EXPECT_STREQ(c.name, scout.GetStatusName(c.bit));
        EXPECT_STREQ(c.icon, scout.GetStatusIcon(c.bit));
        char value[260] = {};
        EXPECT_EQ(c.result, scout.GetStatusValue(c.bit, value, sizeof(value)));
        if (c.value) {
            EXPECT_STREQ(c.value, value);
        }
        // Bits 16 and 0 name no entry: the call returns 0 but still writes NA, so only the result
        // tells them from a real value.
        if (c.result) {
            EXPECT_NE('\0', value[0]);
        }
    }
    char space[260] = {};
    ZOT_FormatSize(0, space, sizeof(space));
    ASSERT_EQ(1, scout.UpdateStatusString());
    EXPECT_STREQ((std::string("Total: ") + space + ", Files: 12").c_str(), scout.GetStatusString());
}

namespace {

// State shared by the test and the callback. The counter is atomic because the test polls it while
// the scan runs the callback, and scout must be set before the scan starts.
struct Held {
    ZOT_FileScout* scout = nullptr;
    std::atomic<int> calls{0};
};

// Holds the scan at its first file until the scout is cancelled (at most the test patience).
int HoldUntilCanceled(ZOT_FileTask* task, void* data) {
    auto* held = static_cast<Held*>(data);
    ++held->calls;
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
    while (!held->scout->GetCanceled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return task && task->GetFileName()[0] ? 1 : 0;
}

} // namespace

TEST(ZOT_FileScoutThreads, StopCutsTheScanShort) {
    TempDir dir;
    for (int i = 0; i < 50; ++i)
        Write(dir.Path() + "/f" + std::to_string(i), 1);
    ZOT_List<uint32_t> inputs(0);
    inputs.AddItemToTail(0u, dir.Path().c_str());
    ZOT_ConfigObj options("Options");
    options.AddField("scanners", "1");
    ZOT_FileScout scout(nullptr, nullptr);
    Held held;
    held.scout = &scout;
    scout.SetFileCallback(&HoldUntilCanceled, &held);
    ASSERT_EQ(1, scout.Init(&inputs, &options));
    ASSERT_EQ(1, scout.StartProcess());
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kPatience;
    // Stopping before a file is in the callback could cancel a scan that has not begun, which
    // would prove nothing about cutting one short.
    while (held.calls.load() == 0)
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no file reached the callback";
    ASSERT_EQ(1, scout.StopProcess(1));
    EXPECT_EQ(17u, scout.GetProcessStatus());
    EXPECT_EQ(1, scout.GetCanceled());
    EXPECT_LT(scout.GetTotalFiles(), 50u);
}
