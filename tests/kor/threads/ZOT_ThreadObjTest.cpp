/*
 * Exercises the life of a ZOT_ThreadObj: Lock starts a thread that runs ThreadFunc, and Unlock,
 * StopThread or destruction sets the stop event and joins it. Small subclasses play the different
 * bodies: one that polls the stop event, one that ignores it, one that stops itself, one that
 * throws and one that leaves stopping to the base destructor. Events tell the test when a body has
 * been entered, so checks on a running thread don't depend on timing. Exit codes and captured log
 * messages show how each thread ended.
 */
#include "libkor/threads/ZOT_ThreadObj.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Follows the thread body convention: one short step at a time, never blocking longer than 100 ms.
class Worker : public ZOT_ThreadObj {
public:
    // Stops the thread while the members still exist. By the time the base destructor runs,
    // started, wake and steps are already destroyed, and ThreadFunc would be using them.
    ~Worker() override { StopThread(); }

    uint32_t ThreadFunc() override {
        SetThreadStatus(ZOT_THREAD_RUNNING);
        // Set after the status, so a test that has waited for started can rely on reading
        // ZOT_THREAD_RUNNING.
        started.Set();
        while (GetStopEvent()->Wait(0) == ZOT_WAIT_TIMEOUT) {
            steps.push_back(1); // a member the destructor would free
            // Nothing sets wake, so this is a pause of up to 100 ms between looks at the stop
            // event, and that pause is the longest delay before a stop is noticed.
            wake.Wait(100);
        }
        SetThreadStatus(ZOT_THREAD_IDLE);
        return 7;
    }

    ZOT_Event started;
    ZOT_Event wake;
    std::vector<int> steps;
};

// Waits for the test to let it go, whatever the stop event says.
class Stubborn : public ZOT_ThreadObj {
public:
    ~Stubborn() override { StopThread(); }
    uint32_t ThreadFunc() override {
        started.Set();
        // The stop event is not looked at, so a stop request alone can't end this body; the limit
        // ends it if the test never sets release.
        release.Wait(2 * test_wait::kPatienceMs); // longer than the test waits for anything
        return 0;
    }
    ZOT_Event started;
    ZOT_Event release;
};

bool WaitForLog(const ZOT_CaptureLogSink& capture, const char* text, uint32_t level) {
    return test_wait::WaitFor([&] { return capture.Contains(text, level); });
}

} // namespace

TEST(ZOT_ThreadObjThreads, StartsAndStopsWithinPollingLatency) {
    Worker worker;
    // A stop that waited for the exit time-out would take far longer than any bound below.
    worker.SetThreadExitTimeout(2 * test_wait::kPatienceMs);
    EXPECT_EQ(worker.Wait(0), 0u) << "no thread yet";
    EXPECT_EQ(worker.GetThreadStatus(), ZOT_THREAD_IDLE);
    uint32_t error = 99;
    ASSERT_EQ(worker.Lock(&error), 1);
    EXPECT_EQ(error, 0u);
    ASSERT_EQ(worker.started.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(worker.GetThreadStatus(), ZOT_THREAD_RUNNING);
    EXPECT_EQ(worker.IsRunning(), 1);
    EXPECT_EQ(worker.Wait(20), ZOT_WAIT_TIMEOUT);

    auto start = Clock::now();
    EXPECT_EQ(worker.Unlock("test"), 1);
    auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // One polling step of 100 ms; half the patience is what a machine far slower than a loaded one needs.
    EXPECT_LT(stopMs, test_wait::kPatience.count() / 2) << "a stop is noticed within one polling step";
    EXPECT_EQ(worker.IsRunning(), 0);
    // The same call gave 0 before the first start. Once a thread has run and ended, it reports
    // obtained without waiting.
    EXPECT_EQ(worker.Wait(0), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(worker.GetThreadExitCode(), 7u);
    EXPECT_EQ(worker.GetThreadStatus(), ZOT_THREAD_IDLE);
    EXPECT_EQ(worker.IsStopRequested(), true);
}

TEST(ZOT_ThreadObjThreads, SecondStartIsRefusedWhileRunningAndRestartWorksAfterStop) {
    Worker worker;
    ASSERT_EQ(worker.Lock(), 1);
    uint32_t error = 0;
    EXPECT_EQ(worker.Lock(&error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EBUSY));
    worker.Unlock();

    // The event is manual-reset and still set from the first run, so without this the wait below
    // would pass before the new thread had run. Unlock has joined the old thread, so it can't set
    // the event again afterwards.
    worker.started.Reset();
    ASSERT_EQ(worker.Lock(&error), 1) << "the stop event is cleared for the new thread";
    ASSERT_EQ(worker.started.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    EXPECT_EQ(worker.IsStopRequested(), false);
    EXPECT_EQ(worker.IsRunning(), 1);
    worker.Unlock();
    EXPECT_EQ(worker.IsRunning(), 0);
}

TEST(ZOT_ThreadObjThreads, StopKeepsWaitingPastTheExitTimeoutAndWarns) {
    ZOT_CaptureLogSink capture;
    Stubborn stubborn;
    stubborn.SetThreadExitTimeout(30);
    ASSERT_EQ(stubborn.Lock(), 1);
    ASSERT_EQ(stubborn.started.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    std::atomic<bool> returned{false};
    // Unlock blocks until the body ends, and the body ends only when this test sets release, so
    // the call needs a thread of its own.
    std::thread stopper([&] {
        stubborn.Unlock("StopTest");
        returned = true;
    });
    // Once the warning is there, the 30 ms have passed. That returned is still false then shows
    // the time-out leads to a message and not to giving up the join.
    ASSERT_TRUE(WaitForLog(capture, "did not end within 30 ms (StopTest)", 4));
    EXPECT_FALSE(returned.load()) << "Unlock returned while the thread still ran";
    EXPECT_EQ(stubborn.IsRunning(), 1);
    stubborn.release.Set();
    stopper.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(stubborn.IsRunning(), 0);
}

TEST(ZOT_ThreadObjThreads, DestroyingARunningObjectStopsAndJoinsItsThread) {
    auto worker = std::make_unique<Worker>();
    worker->SetThreadExitTimeout(2 * test_wait::kPatienceMs);
    ASSERT_EQ(worker->Lock(), 1);
    ASSERT_EQ(worker->started.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    // Under AddressSanitizer a thread still touching the freed members would be reported here.
    auto start = Clock::now();
    worker.reset();
    // Far from the exit time-out a stop that waited it out would take (see above).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(),
              test_wait::kPatience.count() / 2);
}

// There is deliberately no wait on started. Over 50 rounds the stop request can arrive before,
// during or after the entry into ThreadFunc.
TEST(ZOT_ThreadObjThreads, DestroyingRightAfterTheStartIsSafe) {
    // The thread may not have entered its body yet when the object goes.
    for (int i = 0; i < 50; ++i) {
        auto worker = std::make_unique<Worker>();
        ASSERT_EQ(worker->Lock(), 1);
        worker.reset();
    }
}

namespace {

// Stops through the base destructor only; its body uses nothing of its own after a stop request.
class BaseStopped : public ZOT_ThreadObj {
public:
    explicit BaseStopped(std::atomic<bool>* finished, ZOT_Event* started)
        : m_finished(finished), m_started(started) {}
    uint32_t ThreadFunc() override {
        // Copied to a local because the member is gone once this class's part of the object is
        // destroyed, while the thread still runs until the base destructor has joined it. After
        // Set, the loop needs only the stop event, which belongs to the base.
        std::atomic<bool>* finished = m_finished;
        m_started->Set();
        while (GetStopEvent()->Wait(100) == ZOT_WAIT_TIMEOUT) {
        }
        finished->store(true);
        return 0;
    }

private:
    std::atomic<bool>* m_finished;
    ZOT_Event* m_started;
};

// Calls Unlock from its own thread, where a join would wait for itself for ever. Exit code 3 means
// the stop event was set by that call, 4 that it was not.
class SelfStopping : public ZOT_ThreadObj {
public:
    ~SelfStopping() override { StopThread(); }
    uint32_t ThreadFunc() override {
        selfUnlock = Unlock("self");
        return GetStopEvent()->Wait(0) == ZOT_WAIT_OBTAINED ? 3 : 4;
    }
    std::atomic<int> selfUnlock{0};
};

class Throwing : public ZOT_ThreadObj {
public:
    ~Throwing() override { StopThread(); }
    uint32_t ThreadFunc() override { throw std::runtime_error("boom"); }
};

} // namespace

TEST(ZOT_ThreadObjThreads, BaseDestructorJoinsAThreadLeftRunning) {
    ZOT_CaptureLogSink capture;
    // The flag and the event are declared before the object and so outlive it; the thread writes
    // the flag while the object is being destroyed.
    std::atomic<bool> finished{false};
    ZOT_Event started;
    auto object = std::make_unique<BaseStopped>(&finished, &started);
    ASSERT_EQ(object->Lock(), 1);
    // The body must have been entered before the reset: ThreadFunc is virtual, and a call made
    // after the derived part is destroyed would no longer reach BaseStopped.
    ASSERT_EQ(started.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    object.reset();
    EXPECT_TRUE(finished.load()) << "joined before the object went";
    EXPECT_TRUE(capture.Contains("thread still running", 4));
}

TEST(ZOT_ThreadObjThreads, ThreadCanAskItselfToStop) {
    SelfStopping object;
    ASSERT_EQ(object.Lock(), 1);
    ASSERT_EQ(object.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED) << "no self-join deadlock";
    EXPECT_EQ(object.selfUnlock.load(), 1);
    EXPECT_EQ(object.GetThreadExitCode(), 3u);
}

TEST(ZOT_ThreadObjThreads, ExceptionLeavingTheBodyIsLoggedAndEndsTheThread) {
    ZOT_CaptureLogSink capture;
    Throwing object;
    ASSERT_EQ(object.Lock(), 1);
    ASSERT_EQ(object.Wait(test_wait::kPatienceMs), ZOT_WAIT_OBTAINED);
    // The exception replaces the normal return value with this code. Had it left the thread
    // itself, std::terminate would have ended the whole test program.
    EXPECT_EQ(object.GetThreadExitCode(), 0xFFFFFFFFu);
    EXPECT_TRUE(capture.Contains("boom", 5));
}

TEST(ZOT_ThreadObj, AccessorsKeepWhatIsSet) {
    Worker worker;
    EXPECT_EQ(worker.IsValid(), 1u);
    EXPECT_EQ(worker.NeedWindowsCOM(), 0u);
    worker.SetReportThreadErrors(1);
    worker.SetThreadExitTimeout(1234);
    // No thread is started in this test, so no body can overwrite the status before it is read
    // back.
    worker.SetThreadStatus(11);
    EXPECT_EQ(worker.GetReportThreadErrors(), 1u);
    EXPECT_EQ(worker.GetThreadExitTimeout(), 1234u);
    EXPECT_EQ(worker.GetThreadStatus(), 11u);
    EXPECT_NE(worker.GetStopEvent(), nullptr);
    EXPECT_EQ(worker.StopThread(), 1) << "stopping a never started object is harmless";
    EXPECT_EQ(worker.Wait(0), 0u);
}
