// The display picks the shown results of a report on its own thread and hands their indexes over in
// order: deleted and nameless records, the filter and the display limit, stopping and draining.
#include "libqel/report/ZOT_SearchDisplay.h"
#include "common/WaitFor.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace search_display_test {

// A report of count files "f<i>.txt" in /data, size i.
std::unique_ptr<ZOT_SearchReport> MakeReport(uint32_t count) {
    // Records are added in number order, so the index of a record equals the number in its name
    // and its size. The tests use this to write expected results as plain indexes.
    auto report = std::make_unique<ZOT_SearchReport>();
    const uint32_t dir = report->GetPathHash()->GetPathId("/data");
    // Sized up front, so the strings do not move while records point at their characters.
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        names[i] = "f" + std::to_string(i) + ".txt";
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = names[i].c_str();
        record.pathId = dir;
        record.size = i;
        EXPECT_EQ(1, report->AddResultRecord(record, nullptr, nullptr));
    }
    return report;
}

// Runs a job to its end and takes everything it queued.
std::vector<uint32_t> RunToEnd(ZOT_SearchDisplay& display, ZOT_SearchReport* report, int filterActive = 0,
                               uint32_t maxDisplay = 0) {
    // A maxDisplay of 0 means no limit. The job runs on its own thread, so the helper waits until
    // the status is no longer running before it takes anything.
    EXPECT_EQ(1, display.StartProcess(report, filterActive, 100, maxDisplay));
    EXPECT_TRUE(test_wait::WaitFor([&] { return display.GetProcessStatus() != ZOT_THREAD_RUNNING; }))
        << "display job did not end";
    std::vector<uint32_t> taken;
    // TakeResults appends to the vector and returns how many it added, so the loop collects
    // batches of up to 1000 until the queue is empty.
    while (display.TakeResults(&taken, 1000) > 0) {
    }
    return taken;
}

TEST(ZOT_SearchDisplayThreads, QueuesShownRecordsInOrderAndSkipsDeletedAndNameless) {
    auto report = MakeReport(2500);
    ASSERT_EQ(1, report->DeleteResult(7));
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    ASSERT_EQ(1, report->GetResult(1200, &record));
    // The stored record is changed in place through the pointer, before the display starts reading
    // the report.
    record->fileName = "";
    ZOT_SearchDisplay display(nullptr, nullptr, nullptr);
    const std::vector<uint32_t> taken = RunToEnd(display, report.get());
    ASSERT_EQ(taken.size(), 2498u);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 2500; ++i)
        if (i != 7 && i != 1200) expected.push_back(i);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(display.GetProcessStatus(), 1u);
    // The ready count covers all 2500 records the job went through, skipped ones included; the
    // submitted count covers only the 2498 that were handed over.
    EXPECT_EQ(display.GetReadyResultCount(), 2500u);
    EXPECT_EQ(display.GetSubmittedResults(), 2498u);
}

TEST(ZOT_SearchDisplayThreads, TakesAtMostTheAskedCountPerCall) {
    auto report = MakeReport(2500);
    ZOT_SearchDisplay display(nullptr, nullptr, nullptr);
    ASSERT_EQ(1, display.StartProcess(report.get(), 0, 100, 0));
    // The job has to be finished first. While it still runs, the queue may hold fewer than 1000
    // results and the exact batch sizes below would not be certain.
    ASSERT_TRUE(test_wait::WaitFor([&] { return display.GetProcessStatus() == 1; }));
    std::vector<uint32_t> taken;
    EXPECT_EQ(display.TakeResults(&taken, 1000), 1000u);
    EXPECT_EQ(display.TakeResults(&taken, 1000), 1000u);
    EXPECT_EQ(display.TakeResults(&taken, 1000), 500u);
    EXPECT_EQ(display.TakeResults(&taken, 1000), 0u);
    EXPECT_EQ(taken.back(), 2499u);
    char text[260];
    ASSERT_EQ(1, display.BuildStatusString("Displayed: ", text, sizeof(text)));
    // Looking for the text at position 0 only is a test for how the string begins; what follows
    // the count is left open. The count is written with a thousands comma.
    EXPECT_EQ(std::string(text).rfind("Displayed: 2,500 Results, ", 0), 0u) << text;
}

TEST(ZOT_SearchDisplayThreads, FilterUserFilterAndLimit) {
    auto report = MakeReport(10);
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    // Marks are set on 2, 5 and 9 and owner 42 on 5 and 6, so only record 5 passes both filters.
    for (uint32_t i : {2u, 5u, 9u}) {
        ASSERT_EQ(1, report->GetResult(i, &record));
        record->filterMark = 1;
    }
    for (uint32_t i : {5u, 6u}) {
        ASSERT_EQ(1, report->GetResult(i, &record));
        record->ownerId = 42;
    }
    ZOT_SearchDisplay display(nullptr, nullptr, nullptr);
    EXPECT_EQ(RunToEnd(display, report.get(), 1), (std::vector<uint32_t>{2, 5, 9}));
    // The limit counts shown results, so a limit of 4 ends with the first four indexes.
    EXPECT_EQ(RunToEnd(display, report.get(), 0, 4), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The user filter belongs to the display and stays for later jobs. It works even with
    // filterActive 0, giving 5 and 6; with the mark filter on as well, a record must pass both,
    // which leaves 5.
    display.GetClsUserFilter()->push_back(42);
    EXPECT_EQ(RunToEnd(display, report.get(), 0), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(RunToEnd(display, report.get(), 1), (std::vector<uint32_t>{5}));
}

TEST(ZOT_SearchDisplayThreads, StopDrainsTheQueueSoNothingStaleIsTaken) {
    auto report = MakeReport(20000);
    ZOT_SearchDisplay display(nullptr, nullptr, nullptr);
    ASSERT_EQ(1, display.StartProcess(report.get(), 0, 100, 0));
    // Waiting for a first queued result makes sure that there is something to drain when the stop
    // comes.
    ASSERT_TRUE(test_wait::WaitFor([&] { return display.GetQueuedCount() > 0; }));
    ASSERT_EQ(1, display.StopProcess(0));
    EXPECT_FALSE(display.IsRunning());
    EXPECT_EQ(display.GetQueuedCount(), 0u);
    std::vector<uint32_t> taken;
    // Asking for the largest possible count shows that the stopped job left nothing behind.
    EXPECT_EQ(display.TakeResults(&taken, 0xFFFFFFFF), 0u);
}

TEST(ZOT_SearchDisplayThreads, EmptyReportEndsAtOnce) {
    ZOT_SearchReport report;
    ZOT_SearchDisplay display(nullptr, nullptr, nullptr);
    EXPECT_TRUE(RunToEnd(display, &report).empty());
    // An empty report is a normal end with status 1, not a failure, and it has its own status text
    // without a number. A null report is different: StartProcess refuses it with 0.
    EXPECT_EQ(display.GetProcessStatus(), 1u);
    char text[260];
    ASSERT_EQ(1, display.BuildStatusString("Displayed: ", text, sizeof(text)));
    EXPECT_STREQ(text, "Displayed: No Results");
    EXPECT_EQ(0, display.StartProcess(nullptr, 0, 100, 0));
}

} // namespace search_display_test
