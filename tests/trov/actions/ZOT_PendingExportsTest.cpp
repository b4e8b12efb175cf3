// The marks of database exports still to do: kept across a restart, found again by their report, and a
// damaged file never taken for an empty list without a word.
#include "libtrov/actions/ZOT_PendingExports.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <functional>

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

// A save that a kill cut short left its temporary file (a whole copy of the marks) beside the marks: the
// first read of the marks removes it.
TEST(ZOT_PendingExports, TemporaryFilesOfACutSaveAreRemovedAtTheFirstRead) {
    TempDir dir;
    const std::string path = dir.File(ZOT_PendingExports::FILE_NAME);
    const std::string left = path + ".tmp-Ab12Cd";
    ASSERT_TRUE(test_files::WriteAll(left, "marks of a save cut short"));
    ZOT_PendingExports pending;
    pending.SetPath(path);
    EXPECT_TRUE(pending.GetMarks().empty());
    EXPECT_FALSE(std::filesystem::exists(left));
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
    // Not even one mark to name: said so, not passed over.
    EXPECT_TRUE(log.Contains("none of the marks in", 5));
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

// A mark dropped while the file cannot be written is gone from the list at once; the file keeps it only
// until its next write, which any later change (or Flush) makes.
TEST(ZOT_PendingExports, ADroppedMarkStaysGoneWhenTheFileCannotBeWritten) {
    ZOT_SearchReport first, second, third;
    Describe(&first, "10:00:00", 1000);
    Describe(&second, "10:00:05", 2000);
    Describe(&third, "10:00:09", 3000);
    struct Case {
        const char* name;
        std::function<int(ZOT_PendingExports&, const uint64_t* keys, std::string* why)> drop;
        std::vector<std::string> left;
    };
    const ZOT_SearchReportInfo secondHeader(second);
    const Case cases[] = {
        {"by report",
         [&](ZOT_PendingExports& p, const uint64_t*, std::string* why) {
             return p.Remove(secondHeader, why);
         },
         {"One", "Three"}},
        {"by key",
         [](ZOT_PendingExports& p, const uint64_t* keys, std::string* why) { return p.Remove(keys[0], why); },
         {"Two", "Three"}},
        {"several keys",
         [](ZOT_PendingExports& p, const uint64_t* keys, std::string* why) {
             return p.Remove(std::vector<uint64_t>{keys[0], keys[2]}, why);
         },
         {"Two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File(ZOT_PendingExports::FILE_NAME);
        ZOT_PendingExports pending;
        pending.SetPath(path);
        uint64_t keys[3] = {};
        ASSERT_EQ(pending.Add(first, "One", 10, &keys[0]), 1);
        ASSERT_EQ(pending.Add(second, "Two", 20, &keys[1]), 1);
        ASSERT_EQ(pending.Add(third, "Three", 30, &keys[2]), 1);
        ZOT_CaptureLogSink log;
        std::string why;
        ZOT_ReportStoreFault::SetFailPoint("marks.write", EIO);
        const int dropped = c.drop(pending, keys, &why);
        // A mark that cannot be written is no mark, and the caller is told why.
        std::string addWhy;
        const int added = pending.Add(first, "Four", 40, nullptr, &addWhy);
        ZOT_ReportStoreFault::SetFailPoint(nullptr, 0);
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(why, path + ": Input/output error");
        EXPECT_EQ(added, 0);
        EXPECT_EQ(addWhy, why);
        EXPECT_EQ(Commands(&pending), c.left);
        ZOT_PendingExports onDisk;
        onDisk.SetPath(path);
        EXPECT_EQ(Commands(&onDisk), (std::vector<std::string>{"One", "Two", "Three"}));

        ASSERT_EQ(pending.Flush(), 1);
        ZOT_PendingExports reloaded;
        reloaded.SetPath(path);
        EXPECT_EQ(Commands(&reloaded), c.left);
    }
}

// A file cut short (a write the disk lost) is kept aside, and the log names the reports of the marks
// still readable in it, and says that the others are not known.
TEST(ZOT_PendingExports, ADamagedFileNamesTheReportsOfItsMarks) {
    TempDir dir;
    const std::string path = dir.File(ZOT_PendingExports::FILE_NAME);
    {
        ZOT_SearchReport first, second, third;
        Describe(&first, "10:00:00", 1000);
        Describe(&second, "10:00:05", 2000);
        Describe(&third, "10:00:09", 3000);
        ZOT_PendingExports pending;
        pending.SetPath(path);
        uint64_t key = 0;
        ASSERT_EQ(pending.Add(first, "One", 10, nullptr), 1);
        ASSERT_EQ(pending.Add(second, "Two", 20, &key), 1);
        ASSERT_EQ(pending.SetReportId(key, 7), 1);
        ASSERT_EQ(pending.Add(third, "Three", 30, nullptr), 1);
    }
    const std::string bytes = test_files::ReadAll(path);
    ASSERT_GT(bytes.size(), 200u);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() - 120)), 0);
    ZOT_CaptureLogSink log;
    ZOT_PendingExports reloaded;
    reloaded.SetPath(path);
    EXPECT_TRUE(reloaded.GetMarks().empty());
    EXPECT_TRUE(
        log.Contains("the database export of One - the report of 2026/12/17 10:00:00 is not done again", 5));
    EXPECT_TRUE(log.Contains(
        "the database export of Two - the report of 2026/12/17 10:00:05, report 7 is not done again", 5));
    EXPECT_FALSE(log.Contains("Three"));
    EXPECT_TRUE(log.Contains("the rest of the marks in " + path + ".bad-", 5));
}

} // namespace
