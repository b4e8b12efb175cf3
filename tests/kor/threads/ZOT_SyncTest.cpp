/*
 * Checks how ZOT_Event, ZOT_Semaphore and ZOT_Mutex are waited on and released, through their own
 * methods and through the SyncWait and SyncRelease calls they share as ZOT_SyncObject. The
 * ZOT_Sync tests stay on one thread and look at results, counts, limits and failure values. The
 * ZOT_SyncThreads tests add other threads to show ownership, blocking and wake-up. Tables of cases
 * hold base pointers to objects on the test's stack, so one loop body runs against different kinds
 * of object.
 */
#include "libkor/threads/ZOT_Sync.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libkor/threads/ZOT_Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    // The cast drops the fraction: 99.9 ms comes back as 99, which is why the lower bounds below
    // ask for 99 after a wait of 100.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs fn on another thread and returns its result (fails loudly when it does not finish within the test
// patience).
uint32_t OnOtherThread(std::function<uint32_t()> fn) {
    auto result = std::async(std::launch::async, std::move(fn));
    if (result.wait_for(test_wait::kPatience) != std::future_status::ready) {
        ADD_FAILURE() << "other thread did not finish";
        // Returning is no way out here: the destructor of a future from std::async waits for its
        // thread, so the test would hang on the same stuck call.
        std::abort();
    }
    return result.get();
}

} // namespace

TEST(ZOT_Sync, TimedWaitsOnUnavailableObjectsTimeOutAfterTheirTimeOut) {
    ZOT_Event event;
    ZOT_Semaphore semaphore(0, 4);
    // A mutex has no row because a free one is obtained at once; HeldMutexTimesOutForOtherThreads
    // covers its time-out.
    struct Case {
        const char* name;
        ZOT_SyncObject* object;
    } cases[] = {{"event", &event}, {"semaphore", &semaphore}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.object->SyncWait(0), ZOT_WAIT_TIMEOUT) << c.name;
        auto start = Clock::now();
        EXPECT_EQ(c.object->SyncWait(100), ZOT_WAIT_TIMEOUT) << c.name;
        int64_t elapsed = MsSince(start);
        EXPECT_GE(elapsed, 99) << c.name;
        // Ended by its time-out, not by one a thousand times longer; half the patience leaves room for a
        // loaded machine that wakes the thread late.
        EXPECT_LT(elapsed, test_wait::kPatience.count() / 2) << c.name;
        // The release operation lets the next wait through at once.
        EXPECT_EQ(c.object->SyncRelease(), 1) << c.name;
        EXPECT_EQ(c.object->SyncWait(ZOT_INFINITE), ZOT_WAIT_OBTAINED) << c.name;
    }
}

// The rows with manualReset 0 carry the point: an event that reset itself would let the first wait
// after Set through and time out on the second.
TEST(ZOT_Sync, EventIsManualResetWhateverTheFlags) {
    struct Case {
        int manualReset, initialState;
        uint32_t firstWait;
    } cases[] = {{0, 0, ZOT_WAIT_TIMEOUT},
                 {1, 0, ZOT_WAIT_TIMEOUT},
                 {1, 1, ZOT_WAIT_OBTAINED},
                 {0, 1, ZOT_WAIT_OBTAINED}};
    for (const Case& c : cases) {
        ZOT_Event event(c.manualReset, c.initialState);
        ASSERT_EQ(event.IsValid(), 1u);
        EXPECT_EQ(event.Wait(0), c.firstWait) << c.manualReset << c.initialState;
        EXPECT_EQ(event.Set(), 1);
        // Stays signalled for every waiter until Reset.
        EXPECT_EQ(event.Wait(0), ZOT_WAIT_OBTAINED);
        EXPECT_EQ(event.Wait(10), ZOT_WAIT_OBTAINED);
        EXPECT_EQ(event.IsSet(), 1);
        EXPECT_EQ(event.Reset(), 1);
        EXPECT_EQ(event.Wait(0), ZOT_WAIT_TIMEOUT);
        EXPECT_EQ(event.IsSet(), 0);
    }
}

// Counts 0 to 3 by releases; the fourth is refused and must leave the count at 3. Three waits then
// bring it back to 0, so the fourth wait times out.
TEST(ZOT_Sync, SemaphoreCountsUpToItsMaximum) {
    ZOT_Semaphore semaphore(0, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(semaphore.Release(), 1);
    EXPECT_EQ(semaphore.Release(), 0) << "at the maximum";
    EXPECT_EQ(semaphore.GetCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(semaphore.Wait(0), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(semaphore.Wait(0), ZOT_WAIT_TIMEOUT);

    ZOT_Semaphore capped(9, 2);
    EXPECT_EQ(capped.GetCount(), 2u) << "initial count is cut to the maximum";
}

TEST(ZOT_Sync, MutexIsRecursiveAndOnlyItsOwnerUnlocks) {
    ZOT_Mutex mutex;
    EXPECT_EQ(mutex.Unlock(), 0) << "not held";
    EXPECT_EQ(mutex.Lock(ZOT_INFINITE), ZOT_WAIT_OBTAINED);
    // With a time-out of 0 this succeeds only if the holding thread may take the mutex again. The
    // depth is now 2, so two unlocks succeed and a third is refused.
    EXPECT_EQ(mutex.Lock(0), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_EQ(mutex.Unlock(), 0) << "released as often as taken";
}

TEST(ZOT_Sync, WrapperWithoutPlatformObjectIsInvalidAndLogged) {
    // Must exist before the wrappers, since their messages are logged while they are constructed.
    ZOT_CaptureLogSink capture;
    ZOT_Mutex mutex(static_cast<ZOT_VirtualMutex*>(nullptr));
    ZOT_Event event(static_cast<ZOT_VirtualEvent*>(nullptr));
    ZOT_Semaphore semaphore(static_cast<ZOT_VirtualSemaphore*>(nullptr));
    // Each row points at one wrapper twice, because IsValid is asked through ZOT_Object and the
    // waits through ZOT_SyncObject.
    struct Case {
        const char* message;
        ZOT_Object* object;
        ZOT_SyncObject* sync;
    } cases[] = {{"Cannot create ZOT_VirtualMutex", &mutex, &mutex},
                 {"Cannot create ZOT_VirtualEvent", &event, &event},
                 {"Cannot create ZOT_VirtualSemaphore", &semaphore, &semaphore}};
    for (const Case& c : cases) {
        EXPECT_TRUE(capture.Contains(c.message, 5)) << c.message;
        EXPECT_EQ(c.object->IsValid(), 0u) << c.message;
        // Neither obtained nor timed out: the caller sees a failure.
        EXPECT_EQ(c.sync->SyncWait(0), 0u) << c.message;
        EXPECT_EQ(c.sync->SyncRelease(), 0) << c.message;
    }
    ZOT_Mutex fine;
    EXPECT_EQ(fine.IsValid(), 1u);
}

TEST(ZOT_SyncThreads, HeldMutexTimesOutForOtherThreads) {
    ZOT_Mutex mutex;
    ASSERT_EQ(mutex.Lock(ZOT_INFINITE), ZOT_WAIT_OBTAINED);
    // The attempt has to come from another thread: the mutex is recursive, so this thread would
    // simply obtain it again.
    EXPECT_EQ(OnOtherThread([&] { return mutex.Lock(0); }), ZOT_WAIT_TIMEOUT);
    EXPECT_EQ(OnOtherThread([&] {
                  auto start = Clock::now();
                  uint32_t r = mutex.Lock(100);
                  return r == ZOT_WAIT_TIMEOUT && MsSince(start) >= 99 ? 1u : 0u;
              }),
              1u);
    // The refused unlock must also leave the mutex with its owner, which the successful Unlock on
    // this thread then confirms.
    EXPECT_EQ(OnOtherThread([&] { return static_cast<uint32_t>(mutex.Unlock()); }), 0u) << "not the owner";
    EXPECT_EQ(mutex.Unlock(), 1);
    EXPECT_EQ(OnOtherThread([&] {
                  uint32_t r = mutex.Lock(100);
                  // Only the owner can unlock, so the helper gives the mutex back before its
                  // thread ends; nobody else could do it afterwards.
                  mutex.Unlock();
                  return r;
              }),
              ZOT_WAIT_OBTAINED);
}

TEST(ZOT_SyncThreads, MutexLockGuardHoldsForItsScope) {
    ZOT_Mutex mutex;
    {
        ZOT_MutexLock lock(mutex);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_EQ(OnOtherThread([&] { return mutex.Lock(0); }), ZOT_WAIT_TIMEOUT);
    }
    EXPECT_EQ(OnOtherThread([&] {
                  // A time-out of 0 allows no waiting, so success means the guard had already
                  // released the mutex when its scope closed.
                  uint32_t r = mutex.Lock(0);
                  mutex.Unlock();
                  return r;
              }),
              ZOT_WAIT_OBTAINED);
}

TEST(ZOT_SyncThreads, InfiniteWaitWakesWhenSignalled) {
    ZOT_Mutex mutex;
    ZOT_Event event;
    ZOT_Semaphore semaphore(0, 1);
    struct Case {
        const char* name;
        ZOT_SyncObject* object;
        // Makes the object unavailable before the waiter starts. The mutex has to be taken by this
        // thread; the event starts unsignalled and the semaphore starts at 0, so they need
        // nothing.
        std::function<void()> hold;
    } cases[] = {
        {"mutex", &mutex, [&] { mutex.Lock(ZOT_INFINITE); }},
        {"event", &event, [] {}},
        {"semaphore", &semaphore, [] {}},
    };
    for (const Case& c : cases) {
        c.hold();
        std::atomic<bool> waiting{false};
        auto result = std::async(std::launch::async, [&] {
            waiting = true;
            uint32_t r = c.object->SyncWait(ZOT_INFINITE);
            // The waiter now owns the mutex and is the only thread that may unlock it. Left
            // locked, it would still be held when the test destroys it.
            if (c.object == &mutex) mutex.Unlock();
            return r;
        });
        // The flag is set just before SyncWait, so it shows only that the thread has got that far;
        // the 20 ms that follow give it time to enter the wait.
        while (!waiting)
            std::this_thread::yield();
        // The waiter must still be blocked; then one release lets it through.
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout) << c.name;
        // For the mutex this works because the test thread took it in hold and is therefore its
        // owner.
        EXPECT_EQ(c.object->SyncRelease(), 1) << c.name;
        ASSERT_EQ(result.wait_for(test_wait::kPatience), std::future_status::ready) << c.name;
        EXPECT_EQ(result.get(), ZOT_WAIT_OBTAINED) << c.name;
    }
}

TEST(ZOT_SyncThreads, OneEventSetReleasesEveryWaiter) {
    ZOT_Event event(0, 0);
    std::vector<std::future<uint32_t>> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.push_back(std::async(std::launch::async, [&] { return event.Wait(test_wait::kPatienceMs); }));
    // Some waiters may not have reached Wait yet. They still pass, since the event stays signalled
    // and is not reset here.
    event.Set();
    for (auto& w : waiters) {
        ASSERT_EQ(w.wait_for(test_wait::kPatience), std::future_status::ready);
        EXPECT_EQ(w.get(), ZOT_WAIT_OBTAINED);
    }
}

TEST(ZOT_SyncThreads, SemaphoreHandsEachCountToOneWaiter) {
    constexpr int kWaiters = 4, kCounts = 400;
    // The maximum equals the number of releases, so no Release is refused even if all 400 come
    // before a waiter runs.
    ZOT_Semaphore semaphore(0, kCounts);
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    // The waiters take counts until all were taken (or the patience ran out), however long the releases
    // take to come.
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            // The short wait lets each thread look at the total again. With an unlimited one,
            // threads left over after the last count was taken would never return.
            while (taken.load() < kCounts && std::chrono::steady_clock::now() < end)
                if (semaphore.Wait(10) == ZOT_WAIT_OBTAINED) ++taken;
        });
    for (int i = 0; i < kCounts; ++i)
        ASSERT_EQ(semaphore.Release(), 1);
    for (auto& t : threads)
        t.join();
    // A lost count would leave the total below 400, and one handed to two waiters would push it
    // above or leave counts in the semaphore.
    EXPECT_EQ(taken.load(), kCounts);
    EXPECT_EQ(semaphore.GetCount(), 0u);
}
