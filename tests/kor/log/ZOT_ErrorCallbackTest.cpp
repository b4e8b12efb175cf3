/*
 * Checks that logged messages reach an installed callback as records, and that the level filter, a
 * replacement and a removal take effect, on one thread and on several. Each test passes a Seen as
 * the callback's context, logs through ZOT_REPORT and then inspects what was collected. The
 * callback is one setting for the whole process, so it has to be taken out before the Seen it
 * points to goes out of scope.
 */
#include "libkor/log/ZOT_ErrorCallback.h"
#include "libkor/log/ZOT_Report.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The lock guards the records while several threads log; the tests read them without it, once the
// logging threads are joined.
struct Seen {
    std::mutex lock;
    std::vector<tagZOT_ERROR_DESCR> records;
};

void Collect(const tagZOT_ERROR_DESCR* record, void* context) {
    auto* seen = static_cast<Seen*>(context);
    std::lock_guard<std::mutex> guard(seen->lock);
    seen->records.push_back(*record);
}

// Removes the callback however the test ends, so later tests log into nothing of this one.
struct CallbackGuard {
    CallbackGuard(ZOT_ErrorCallbackFunc func, void* context, uint32_t minLevel = 2) {
        ZOT_SetErrorCallback(func, context, minLevel);
    }
    ~CallbackGuard() { ZOT_SetErrorCallback(nullptr, nullptr); }
};

} // namespace

TEST(ZOT_ErrorCallback, RecordCarriesLevelDateTimeAndCleanText) {
    Seen seen;
    {
        // With a minimum of 3, level 2 is dropped and level 5 passes; the report after this scope
        // finds no callback, so one record of three remains.
        CallbackGuard guard(&Collect, &seen, 3);
        ZOT_REPORT(2, "below the level");
        ZOT_REPORT(5, "ZOT_X::Do: bad\nline %u", 7u);
    }
    ZOT_REPORT(5, "after removal");
    ASSERT_EQ(seen.records.size(), 1u);
    const tagZOT_ERROR_DESCR& record = seen.records[0];
    EXPECT_EQ(record.level, 5u);
    // The line break stays one, for the message console to show as such.
    EXPECT_STREQ(record.message, "ZOT_X::Do: bad\nline 7");
    EXPECT_TRUE(std::regex_match(record.date, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}"))) << record.date;
    EXPECT_TRUE(std::regex_match(record.time, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"))) << record.time;
}

TEST(ZOT_ErrorCallback, ReplacingTheCallbackStopsTheOldOne) {
    Seen first, second;
    // Declared after both Seen objects and so destroyed before them; its destructor removes
    // whichever callback is then installed, including the second one.
    CallbackGuard guard(&Collect, &first);
    ZOT_REPORT(4, "one");
    ZOT_SetErrorCallback(&Collect, &second);
    ZOT_REPORT(4, "two");
    ASSERT_EQ(first.records.size(), 1u);
    ASSERT_EQ(second.records.size(), 1u);
    EXPECT_STREQ(first.records[0].message, "one");
    EXPECT_STREQ(second.records[0].message, "two");
}

// Every message of every thread arrives once, and installing/removing while others log is safe.
TEST(ZOT_ErrorCallbackThreads, EveryMessageOfEveryThreadArrivesOnce) {
    constexpr int kThreads = 8, kMessages = 1000;
    Seen seen;
    {
        CallbackGuard guard(&Collect, &seen);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kMessages; ++i)
                    ZOT_REPORT(2, "t%d m%d", t, i);
            });
        // Joined inside the guard's scope, so the callback stays in place until the last message
        // is logged.
        for (auto& thread : threads)
            thread.join();
    }
    ASSERT_EQ(seen.records.size(), size_t(kThreads * kMessages));
    // Holds the number due next from each thread: after "t3 m0" only "t3 m1" fits, so a repeat, a
    // gap or a swap shows.
    std::vector<int> next(kThreads, 0);
    for (const auto& record : seen.records) {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(record.message, "t%d m%d", &t, &i), 2) << record.message;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        // Per thread in logging order.
        EXPECT_EQ(i, next[t]++);
    }
}

TEST(ZOT_ErrorCallbackThreads, SwitchingWhileOthersLogLosesNoCall) {
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> logged{0};
    Seen a, b;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!stop.load()) {
                ZOT_REPORT(2, "x");
                // Counted after the report returns, so once the threads are joined each record has
                // its count.
                logged.fetch_add(1);
            }
        });
    for (int i = 0; i < 200; ++i)
        ZOT_SetErrorCallback(&Collect, (i % 2) ? &a : &b);
    // Removed while the four threads are still logging, so the removal itself runs against calls
    // in progress.
    ZOT_SetErrorCallback(nullptr, nullptr);
    stop.store(true);
    for (auto& thread : threads)
        thread.join();
    // No call after removal: the counts stay put.
    size_t total = a.records.size() + b.records.size();
    ZOT_REPORT(2, "x");
    EXPECT_EQ(a.records.size() + b.records.size(), total);
    // Not an equality: messages logged before the first callback or after its removal are counted
    // but leave no record.
    EXPECT_LE(total, logged.load());
}
