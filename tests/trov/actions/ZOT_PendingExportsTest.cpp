// The marks of database exports still to do: kept across a restart, found again by their report, and a
// damaged file never taken for an empty list without a word.
#include "libtrov/actions/ZOT_PendingExports.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Describe(ZOT_SearchReport* report, const char* time, uint64_t start) {
    report->SetDate("2026/12/17");
    report->SetTime(time);
    report->SetHostName("host");
    report->SetStartTime(start);
    report->SetStopTime(start + 1000);
}

std::vector<std::string> Commands(ZOT_PendingExports* pending) {
    std::vector<std::string> names;
    for (const ZOT_PendingExports::Mark& mark : pending->GetMarks())
        names.push_back(mark.commandName);
    return names;
}

TEST(ZOT_PendingExports, MarksLastUntilTheirReportIsDoneAndKeysAreNeverGivenTwice) {
    TempDir dir;
    const std::string path = dir.File(ZOT_PendingExports::FILE_NAME);
    ZOT_SearchReport first, second, sameSecond;
    Describe(&first, "10:00:00", 1000);
    Describe(&second, "10:00:05", 2000);
    // Another run stored within the same second: only its times tell it apart.
    Describe(&sameSecond, "10:00:05", 3000);
    uint64_t keys[3] = {};
    {
        ZOT_PendingExports pending;
        pending.SetPath(path);
        ASSERT_EQ(pending.Add(first, "One", 10, &keys[0]), 1);
        ASSERT_EQ(pending.Add(second, "Two", 20, &keys[1]), 1);
        ASSERT_EQ(pending.Add(sameSecond, "Three", 30, &keys[2]), 1);
        EXPECT_NE(keys[0], keys[1]);
        EXPECT_NE(keys[1], keys[2]);
        ASSERT_EQ(pending.Remove(second), 1);
    }
    ZOT_PendingExports reloaded;
    reloaded.SetPath(path);
    const std::vector<ZOT_PendingExports::Mark> marks = reloaded.GetMarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].key, keys[0]);
    EXPECT_EQ(marks[0].maxResult, 10u);
    EXPECT_EQ(marks[0].header.IsSameReport(&first), 1);
    EXPECT_EQ(marks[1].commandName, "Three");
    EXPECT_EQ(marks[1].header.IsSameReport(&sameSecond), 1);
    // A mark removed is not removed again by a later key, nor is a later mark given its key.
    uint64_t next = 0;
    ASSERT_EQ(reloaded.Add(second, "Four", 40, &next), 1);
    EXPECT_GT(next, keys[2]);
    ASSERT_EQ(reloaded.Remove(keys[0]), 1);
    ASSERT_EQ(reloaded.Remove(keys[0]), 1);
    ZOT_PendingExports again;
    again.SetPath(path);
    EXPECT_EQ(Commands(&again), (std::vector<std::string>{"Three", "Four"}));
}

TEST(ZOT_PendingExports, ADamagedFileIsKeptAsideAndSaidSo) {
    TempDir dir;
    const std::string path = dir.File(ZOT_PendingExports::FILE_NAME);
    std::ofstream(path) << "not a list of marks";
    ZOT_CaptureLogSink log;
    ZOT_PendingExports pending;
    pending.SetPath(path);
    EXPECT_TRUE(pending.GetMarks().empty());
    EXPECT_TRUE(log.Contains("cannot be read", 5));
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        kept = kept || entry.path().filename().string().rfind(
                           std::string(ZOT_PendingExports::FILE_NAME) + ".bad-", 0) == 0;
    EXPECT_TRUE(kept);
    // The next mark starts a sound file.
    ZOT_SearchReport report;
    Describe(&report, "11:00:00", 5000);
    ASSERT_EQ(pending.Add(report, "Docs", 1, nullptr), 1);
    ZOT_PendingExports reloaded;
    reloaded.SetPath(path);
    EXPECT_EQ(Commands(&reloaded), std::vector<std::string>{"Docs"});
}

} // namespace
