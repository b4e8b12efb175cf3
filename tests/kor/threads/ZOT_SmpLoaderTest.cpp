#include "libkor/threads/ZOT_SmpLoader.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using test_wait::WaitFor;

bool WaitAllCompleted(const ZOT_SmpLoader& pool) {
    return WaitFor([&] { return pool.GetCompletedTasks() == pool.GetSubmittedTasks(); });
}

// The results taken from a pool's output queue, in the order they came.
struct Taken {
    std::vector<uint32_t> ids;
    std::vector<int> results;
    std::vector<void*> data;

    // Takes whatever is there now; with waitMs, waits that long for the first.
    void Drain(ZOT_SmpLoader& pool, uint32_t waitMs = 0) {
        tagZOT_SMP_TASK* task = nullptr;
        while (pool.TakeResult(waitMs, &task)) {
            std::unique_ptr<tagZOT_SMP_TASK> owned(task);
            ids.push_back(task->taskId);
            results.push_back(task->result);
            data.push_back(task->data);
            waitMs = 0;
        }
    }
    // Takes results until count have come; false after the time-out.
    bool DrainUntil(ZOT_SmpLoader& pool, size_t count) {
        const auto end = Clock::now() + test_wait::kPatience;
        while (ids.size() < count && Clock::now() < end)
            Drain(pool, 100);
        return ids.size() >= count;
    }
};

// Each task's data points at its slot; the slot is a plain byte, so two runs of one task show up as a
// count of 2 and, under ThreadSanitizer, as a race.
struct Tally {
    std::vector<uint8_t> runs;
    std::atomic<uint32_t> failures{0};
};

// Every third task fails; every 997th of the others throws.
int CountRun(tagZOT_SMP_TASK* task, void* context) {
    auto* tally = static_cast<Tally*>(context);
    uint8_t* slot = static_cast<uint8_t*>(task->data);
    ++*slot;
    const size_t index = static_cast<size_t>(slot - tally->runs.data());
    if (index % 3 == 0) {
        tally->failures.fetch_add(1);
        return 0;
    }
    if (index % 997 == 0) throw std::runtime_error("task failed");
    return 1;
}

int ExpectedResult(size_t index) {
    return index % 3 == 0 || index % 997 == 0 ? 0 : 1;
}

// Blocks its worker until the gate opens (bounded, so a broken test cannot hang).
struct Gate {
    ZOT_Event open{1, 0};
    std::atomic<uint32_t> entered{0};
    std::atomic<uint32_t> finished{0};
};

int WaitAtGate(tagZOT_SMP_TASK*, void* context) {
    auto* gate = static_cast<Gate*>(context);
    gate->entered.fetch_add(1);
    gate->open.Wait(2 * test_wait::kPatienceMs); // longer than the test waits for anything
    gate->finished.fetch_add(1);
    return 1;
}

// Adds a task the way the owner lookup does: the results are taken first (when taken is given), since
// the workers wait for room for them, and a full queue (error 15) is tried again.
int AddRetrying(ZOT_SmpLoader& pool, void* data, Taken* taken = nullptr) {
    for (;;) {
        if (taken) taken->Drain(pool);
        uint32_t error = 99;
        if (pool.AddTask(data, 100, &error)) return 1;
        if (error != 15) return 0;
    }
}

// Every result arrives once, with its task's data and the callback's answer.
void ExpectEachResultOnce(const Taken& taken, const Tally& tally, uint32_t tasks) {
    ASSERT_EQ(taken.ids.size(), tasks);
    std::vector<uint8_t> seen(tasks, 0);
    uint32_t wrong = 0;
    for (size_t i = 0; i < taken.ids.size(); ++i) {
        const size_t index = static_cast<const uint8_t*>(taken.data[i]) - tally.runs.data();
        ASSERT_LT(index, tasks);
        wrong += ++seen[index] != 1 || taken.results[i] != ExpectedResult(index) || tally.runs[index] != 1;
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace

TEST(ZOT_SmpLoaderThreads, EveryResultComesBackOnceWithItsAnswer) {
    constexpr uint32_t kTasks = 100000;
    Tally tally;
    tally.runs.assign(kTasks, 0);
    ZOT_SmpLoader pool;
    ASSERT_EQ(pool.GetOutputQueue(), nullptr);
    pool.SetWorkerCount(8);
    pool.SetTaskQueueLength(256); // small, so the feeder meets full queues often
    ASSERT_EQ(pool.StartProcess(CountRun, &tally), 1);
    EXPECT_EQ(pool.GetProcessStatus(), 11u);
    ASSERT_NE(pool.GetOutputQueue(), nullptr);
    Taken taken;
    for (uint32_t i = 0; i < kTasks; ++i)
        ASSERT_EQ(AddRetrying(pool, &tally.runs[i], &taken), 1) << i;
    ASSERT_TRUE(taken.DrainUntil(pool, kTasks)) << taken.ids.size() << " of " << kTasks;
    EXPECT_EQ(pool.GetSubmittedTasks(), kTasks);
    EXPECT_EQ(pool.GetCompletedTasks(), kTasks);
    ExpectEachResultOnce(taken, tally, kTasks);
    EXPECT_EQ(pool.GetOutputQueue()->Count(), 0u) << "nothing beyond one result per task";
}

TEST(ZOT_SmpLoaderThreads, OneWorkerHandsResultsBackInSubmissionOrder) {
    constexpr uint32_t kTasks = 3000;
    Tally tally;
    tally.runs.assign(kTasks, 0);
    ZOT_CaptureLogSink capture;
    ZOT_SmpLoader pool;
    pool.SetWorkerCount(1);
    pool.SetTaskQueueLength(8);
    ASSERT_EQ(pool.StartProcess(CountRun, &tally), 1);
    Taken taken;
    for (uint32_t i = 0; i < kTasks; ++i)
        ASSERT_EQ(AddRetrying(pool, &tally.runs[i], &taken), 1) << i;
    ASSERT_TRUE(taken.DrainUntil(pool, kTasks));
    ExpectEachResultOnce(taken, tally, kTasks);
    uint32_t outOfOrder = 0;
    for (uint32_t i = 0; i < kTasks; ++i)
        outOfOrder += taken.ids[i] != i || taken.data[i] != &tally.runs[i];
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_TRUE(capture.Contains("ZOT_SmpLoader::DoTask: task 997 failed with an exception.", 5));
}

TEST(ZOT_SmpLoaderThreads, TasksFromSeveralFeedersAllComplete) {
    constexpr uint32_t kFeeders = 4, kPerFeeder = 5000;
    Tally tally;
    tally.runs.assign(kFeeders * kPerFeeder, 0);
    ZOT_SmpLoader pool;
    pool.SetWorkerCount(3);
    pool.SetTaskQueueLength(16);
    ASSERT_EQ(pool.StartProcess(CountRun, &tally), 1);
    std::vector<std::thread> feeders;
    std::atomic<uint32_t> refused{0};
    for (uint32_t f = 0; f < kFeeders; ++f)
        feeders.emplace_back([&, f] {
            for (uint32_t i = 0; i < kPerFeeder; ++i)
                if (!AddRetrying(pool, &tally.runs[f * kPerFeeder + i])) refused.fetch_add(1);
        });
    // One taker for all feeders.
    Taken taken;
    const bool all = taken.DrainUntil(pool, kFeeders * kPerFeeder);
    for (std::thread& t : feeders)
        t.join();
    EXPECT_EQ(refused.load(), 0u);
    ASSERT_TRUE(all) << taken.ids.size();
    EXPECT_EQ(pool.GetCompletedTasks(), kFeeders * kPerFeeder);
    ExpectEachResultOnce(taken, tally, kFeeders * kPerFeeder);
}

TEST(ZOT_SmpLoaderThreads, FullQueueRefusesWithError15AfterTheWait) {
    Gate gate;
    ZOT_SmpLoader pool;
    pool.SetWorkerCount(1);
    pool.SetTaskQueueLength(4);
    ASSERT_EQ(pool.StartProcess(WaitAtGate, &gate), 1);
    // One task held by the blocked worker, four in the queue.
    uint32_t error = 99;
    ASSERT_EQ(pool.AddTask(nullptr, test_wait::kPatienceMs, &error), 1);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load() == 1; }));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(pool.AddTask(nullptr, test_wait::kPatienceMs, &error), 1) << i;

    struct Case {
        uint32_t waitMs;
    } cases[] = {{0}, {100}, {250}};
    for (const Case& c : cases) {
        error = 99;
        auto start = Clock::now();
        EXPECT_EQ(pool.AddTask(nullptr, c.waitMs, &error), 0) << c.waitMs;
        auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_EQ(error, 15u) << c.waitMs;
        EXPECT_GE(elapsedMs, static_cast<long long>(c.waitMs));
        // Ended by its wait, not by one far longer: a bound a loaded machine meets with room to spare.
        EXPECT_LT(elapsedMs, static_cast<long long>(c.waitMs) + test_wait::kPatience.count() / 2);
    }
    EXPECT_EQ(pool.GetSubmittedTasks(), 5u) << "a refused task is not counted";

    // Once the worker moves on, the caller's next try succeeds.
    gate.open.Set();
    error = 99;
    EXPECT_EQ(pool.AddTask(nullptr, test_wait::kPatienceMs, &error), 1);
    // Six results and an output queue of four: the worker waits until results are taken.
    Taken taken;
    ASSERT_TRUE(taken.DrainUntil(pool, 6)) << taken.ids.size();
    EXPECT_EQ(pool.GetCompletedTasks(), 6u);
    EXPECT_EQ(gate.finished.load(), 6u);
}

TEST(ZOT_SmpLoaderThreads, WaitingAddTaskEndsWhenThePoolStops) {
    Gate gate;
    ZOT_SmpLoader pool;
    pool.SetWorkerCount(1);
    pool.SetTaskQueueLength(1);
    ASSERT_EQ(pool.StartProcess(WaitAtGate, &gate), 1);
    uint32_t error = 99;
    ASSERT_EQ(pool.AddTask(nullptr, test_wait::kPatienceMs, &error), 1);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load() == 1; }));
    ASSERT_EQ(pool.AddTask(nullptr, test_wait::kPatienceMs, &error), 1); // the queue is now full

    std::atomic<int> result{-1};
    std::atomic<uint32_t> feederError{99};
    std::thread feeder([&] {
        uint32_t e = 99;
        result = pool.AddTask(nullptr, 0xFFFFFFFF, &e); // no limit: only a stop ends it
        feederError = e;
    });
    pool.SetProcessStatus(10);
    EXPECT_TRUE(WaitFor([&] { return result.load() != -1; })) << "the wait must notice the stop";
    gate.open.Set();
    feeder.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(feederError.load(), 0u);
}

TEST(ZOT_SmpLoaderThreads, StopJoinsWorkersAndDropsQueuedTasks) {
    Gate gate;
    auto pool = std::make_unique<ZOT_SmpLoader>();
    pool->SetWorkerCount(2);
    pool->SetTaskQueueLength(64);
    ASSERT_EQ(pool->StartProcess(WaitAtGate, &gate), 1);
    uint32_t error = 0;
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(pool->AddTask(nullptr, test_wait::kPatienceMs, &error), 1);
    ASSERT_TRUE(WaitFor([&] { return gate.entered.load() == 2; }));
    gate.open.Set();
    ASSERT_EQ(pool->StopProcess(), 1);
    // Joined: whatever ran has finished, and nothing runs any more.
    uint32_t completed = pool->GetCompletedTasks();
    EXPECT_EQ(gate.finished.load(), completed);
    EXPECT_EQ(gate.entered.load(), completed);
    EXPECT_GE(completed, 2u);
    EXPECT_LE(completed, 20u);
    EXPECT_EQ(pool->GetProcessStatus(), 10u);
    error = 99;
    EXPECT_EQ(pool->AddTask(nullptr, 100, &error), 0);
    EXPECT_EQ(error, 0u);

    // A stopped pool starts again with fresh counters, and destruction stops it.
    ASSERT_EQ(pool->StartProcess(WaitAtGate, &gate), 1);
    EXPECT_EQ(pool->GetSubmittedTasks(), 0u);
    EXPECT_EQ(pool->GetCompletedTasks(), 0u);
    ASSERT_EQ(pool->AddTask(nullptr, test_wait::kPatienceMs, &error), 1);
    ASSERT_TRUE(WaitAllCompleted(*pool));
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(pool->AddTask(nullptr, test_wait::kPatienceMs, &error), 1);
    pool.reset();
    EXPECT_EQ(gate.entered.load(), gate.finished.load());
}

TEST(ZOT_SmpLoaderThreads, StartRefusals) {
    struct Case {
        const char* name;
        ZOT_SmpTaskCallback callback;
        uint32_t workers;
        uint32_t queueLength;
        const char* message;
    } cases[] = {
        {"no callback", nullptr, 2, 16, "ZOT_SmpLoader::StartProcess: no task callback."},
        {"no workers", CountRun, 0, 16, "ZOT_SmpLoader::StartProcess: unsupported worker count - 0"},
        {"too many workers", CountRun, 257, 16,
         "ZOT_SmpLoader::StartProcess: unsupported worker count - 257"},
        {"no queue", CountRun, 2, 0, "ZOT_SmpLoader::StartProcess: unsupported task queue length - 0"},
    };
    Tally tally;
    for (const Case& c : cases) {
        ZOT_CaptureLogSink capture;
        ZOT_SmpLoader pool;
        pool.SetWorkerCount(c.workers);
        pool.SetTaskQueueLength(c.queueLength);
        EXPECT_EQ(pool.StartProcess(c.callback, &tally), 0) << c.name;
        EXPECT_TRUE(capture.Contains(c.message, 5)) << c.name;
        EXPECT_EQ(pool.GetProcessStatus(), 10u) << c.name;
        uint32_t error = 99;
        EXPECT_EQ(pool.AddTask(nullptr, 0, &error), 0) << c.name;
        EXPECT_EQ(error, 0u) << c.name;
    }
    ZOT_CaptureLogSink capture;
    ZOT_SmpLoader pool;
    pool.SetWorkerCount(1);
    ASSERT_EQ(pool.StartProcess(CountRun, &tally), 1);
    EXPECT_EQ(pool.StartProcess(CountRun, &tally), 0);
    EXPECT_TRUE(capture.Contains("ZOT_SmpLoader::StartProcess: the pool is already running.", 5));
}
