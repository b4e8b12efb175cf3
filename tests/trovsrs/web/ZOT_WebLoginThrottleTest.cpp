#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include "libkor/system/ZOT_Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kThrottleSecond = ZOT_ABS_TIME_PER_SECOND;

} // namespace

TEST(WebCoreThrottle, FailuresLockTheSourceOutForGrowingTimes) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    // (step, address, expected lock-out after the step)
    enum Step { TRY, OK, WAIT };
    const struct {
        Step step;
        const char* address;
        uint64_t seconds; // WAIT only
        int lockedOut;
    } table[] = {
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.1", 0, 0},
        {OK, "10.0.0.1", 0, 0}, // a success starts the count again
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.1", 0, 0},
        {TRY, "10.0.0.2", 0, 0},      // another address counts on its own
        {TRY, "10.0.0.1:4711", 0, 1}, // the port does not make another source
        {WAIT, "10.0.0.1", 59, 1},
        {WAIT, "10.0.0.1", 1, 0},
        // After a lock-out one more failure locks again, twice as long.
        {TRY, "10.0.0.1", 0, 1},
        {WAIT, "10.0.0.1", 119, 1},
        {WAIT, "10.0.0.1", 1, 0},
        {TRY, "10.0.0.1", 0, 1},
        {WAIT, "10.0.0.1", 239, 1},
        {WAIT, "10.0.0.1", 1, 0},
        // An hour without a failure forgets the source.
        {WAIT, "10.0.0.1", 3600, 0},
        {TRY, "10.0.0.1", 0, 0},
    };
    int row = 0;
    for (const auto& r : table) {
        switch (r.step) {
        case TRY:
            EXPECT_EQ(throttle.BeginAttempt(r.address, ""), ZOT_WebLoginThrottle::ALLOWED) << "row " << row;
            break;
        case OK:
            throttle.AddSuccess(r.address, "");
            break;
        case WAIT:
            now += r.seconds * kThrottleSecond;
            break;
        }
        EXPECT_EQ(throttle.IsLockedOut(r.address), r.lockedOut) << "row " << row;
        ++row;
    }
    EXPECT_EQ(throttle.IsLockedOut("10.0.0.2"), 0);
}

TEST(WebCoreThrottle, AnAccountTriedFromManySourcesIsLockedEverywhere) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::ACCOUNT_FAILURE_LIMIT; ++k)
        EXPECT_EQ(throttle.BeginAttempt("10.1.0." + std::to_string(k), "Admin"),
                  ZOT_WebLoginThrottle::ALLOWED);
    int first = 0;
    EXPECT_EQ(throttle.BeginAttempt("10.9.9.9", "admin", &first), ZOT_WebLoginThrottle::ACCOUNT_LOCKED);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(throttle.BeginAttempt("10.9.9.8", "ADMIN", &first), ZOT_WebLoginThrottle::ACCOUNT_LOCKED);
    EXPECT_EQ(first, 0); // logged once per lock-out
    // Another account from the same sources is not locked.
    EXPECT_EQ(throttle.BeginAttempt("10.9.9.9", "alice"), ZOT_WebLoginThrottle::ALLOWED);
    now += ZOT_WebLoginThrottle::ACCOUNT_LOCKOUT_SECONDS * kThrottleSecond;
    EXPECT_EQ(throttle.BeginAttempt("10.9.9.7", "admin"), ZOT_WebLoginThrottle::ALLOWED);
}

TEST(WebCoreThrottle, SourcesAreAddressesAndIpv6Networks) {
    const struct {
        const char* address;
        const char* source;
    } table[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.1:5000", "127.0.0.1"},
        {"::ffff:10.0.0.7", "10.0.0.7"},
        {"[2001:db8:1:2:aaaa::1]:443", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:bbbb::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"2001:db8:1:2::/64", "2001:db8:1:2::/64"},
    };
    for (const auto& r : table)
        EXPECT_EQ(ZOT_WebLoginThrottle::SourceOf(r.address), r.source) << r.address;
    // So the hosts of one /64 share their count.
    ZOT_WebLoginThrottle throttle;
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::FAILURE_LIMIT; ++k)
        throttle.BeginAttempt("2001:db8:1:2::" + std::to_string(k + 1), "");
    EXPECT_EQ(throttle.IsLockedOut("2001:db8:1:2:ffff::1"), 1);
    EXPECT_EQ(throttle.IsLockedOut("2001:db8:1:3::1"), 0);
}

// Attempts count before their check: side by side, no more pass than the limit.
TEST(WebCoreThrottle, ParallelAttemptsPassNoMoreThanTheLimit) {
    ZOT_WebLoginThrottle throttle;
    std::atomic<int> allowed{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 64; ++k)
        threads.emplace_back([&, k] {
            if (throttle.BeginAttempt("10.0.0.1", "user" + std::to_string(k)) ==
                ZOT_WebLoginThrottle::ALLOWED)
                ++allowed;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(allowed.load(), static_cast<int>(ZOT_WebLoginThrottle::FAILURE_LIMIT));
}

TEST(WebCoreThrottle, AFloodOfAddressesKeepsTheTableBoundedAndTheNewestCounted) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    for (int k = 0; k < 4; ++k)
        throttle.BeginAttempt("victim", "");
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::MAX_ADDRESSES + 10; ++k) {
        now += 1;
        throttle.BeginAttempt("flood-" + std::to_string(k), "");
    }
    // The oldest entries went; the newest still count toward a lock-out.
    const std::string last = "flood-" + std::to_string(ZOT_WebLoginThrottle::MAX_ADDRESSES + 9);
    for (int k = 0; k < 4; ++k)
        throttle.BeginAttempt(last, "");
    EXPECT_EQ(throttle.IsLockedOut(last), 1);
    // The victim's four went with its entry: a fifth failure starts a new count.
    throttle.BeginAttempt("victim", "");
    EXPECT_EQ(throttle.IsLockedOut("victim"), 0);
}
