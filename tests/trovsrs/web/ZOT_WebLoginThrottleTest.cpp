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
        {"127.3.2.1", "127.0.0.1"}, // a peer of the machine whose user is unknown: one source for all
        {"local user 1000", "local user 1000"},
        {"::1", "127.0.0.1"},
        {"::ffff:127.0.0.9", "127.0.0.1"},
        {"::ffff:10.0.0.7", "10.0.0.7"},
        // The rest of ::/64 is no loopback, and the control port's name of it neither.
        {"::2", "::/64"},
        {"::10.9.9.9", "::/64"},
        {"::/64", "::/64"},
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

// Strangers who guess from many addresses lock the account, but not its owner: a source the account logged
// in from before, and the server machine itself, pass the account's lock with their own per-source limit.
TEST(WebCoreThrottle, TheOwnerPassesTheAccountLockFromKnownSources) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    throttle.AddSuccess("10.0.0.1:5000", "Admin");
    throttle.AddSuccess("10.0.0.2", "alice");
    throttle.AddSuccess("2001:db8:1:2::7", "admin");
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::ACCOUNT_FAILURE_LIMIT; ++k)
        ASSERT_EQ(throttle.BeginAttempt("10.1.0." + std::to_string(k), "admin"),
                  ZOT_WebLoginThrottle::ALLOWED);
    enum Step { TRY, OK };
    const struct {
        Step step;
        const char* address;
        const char* account;
        uint32_t expected; // TRY only
    } table[] = {
        {TRY, "10.9.9.9", "admin", ZOT_WebLoginThrottle::ACCOUNT_LOCKED},
        {TRY, "10.0.0.1", "ADMIN", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "2001:db8:1:2::99", "admin", ZOT_WebLoginThrottle::ALLOWED}, // the same /64
        {TRY, "127.0.0.1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "::1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "[::1]:4451", "admin", ZOT_WebLoginThrottle::ALLOWED},
        // The rest of ::/64 is no loopback: ::2 and ::10.9.9.9 as the control port names them.
        {TRY, "::/64", "admin", ZOT_WebLoginThrottle::ACCOUNT_LOCKED},
        {TRY, "::2", "admin", ZOT_WebLoginThrottle::ACCOUNT_LOCKED},
        {TRY, "::10.9.9.9", "admin", ZOT_WebLoginThrottle::ACCOUNT_LOCKED},
        {TRY, "::ffff:127.0.0.2", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "local user 1000", "admin", ZOT_WebLoginThrottle::ALLOWED}, // a user of the machine
        // The machine's own limit is one for all its addresses.
        {TRY, "127.0.0.3", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "127.0.0.4", "admin", ZOT_WebLoginThrottle::SOURCE_LOCKED},
        // Known to another account only.
        {TRY, "10.0.0.2", "admin", ZOT_WebLoginThrottle::ACCOUNT_LOCKED},
        // The owner gets in; the strangers' lock stays.
        {OK, "10.0.0.1", "admin", 0},
        {TRY, "10.9.9.8", "admin", ZOT_WebLoginThrottle::ACCOUNT_LOCKED},
        // A known source keeps its own limit: five failures lock it.
        {TRY, "10.0.0.1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "10.0.0.1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "10.0.0.1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "10.0.0.1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "10.0.0.1", "admin", ZOT_WebLoginThrottle::ALLOWED},
        {TRY, "10.0.0.1", "admin", ZOT_WebLoginThrottle::SOURCE_LOCKED},
    };
    int row = 0;
    for (const auto& r : table) {
        if (r.step == OK)
            throttle.AddSuccess(r.address, r.account);
        else
            EXPECT_EQ(throttle.BeginAttempt(r.address, r.account), r.expected) << "row " << row;
        ++row;
    }
}

// Another account logging in from more addresses than an account keeps does not push the owner's known
// source out: it still passes the account's lock.
TEST(WebCoreThrottle, AnotherAccountsLoginsKeepTheOwnersKnownSources) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    throttle.AddSuccess("10.0.0.1", "admin");
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::MAX_KNOWN + 100; ++k) {
        now += kThrottleSecond;
        throttle.AddSuccess("10.2." + std::to_string(k / 250) + "." + std::to_string(k % 250), "viewer");
    }
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::ACCOUNT_FAILURE_LIMIT + 2; ++k)
        throttle.BeginAttempt("10.1.0." + std::to_string(k), "admin");
    EXPECT_EQ(throttle.BeginAttempt("10.9.9.9", "admin"), ZOT_WebLoginThrottle::ACCOUNT_LOCKED);
    EXPECT_EQ(throttle.BeginAttempt("10.0.0.1", "admin"), ZOT_WebLoginThrottle::ALLOWED);
}

// One wrong guess every 20 s, each from a new address, for an hour, after 12 that locked the account: the
// owner, logging in 13 times in the first 150 s from the address they used before, gets in every time,
// and their logins give the guessers no more checks than they get without them.
TEST(WebCoreThrottle, ARotatingFloodDoesNotKeepTheOwnerOut) {
    struct Outcome {
        int ownerIn = 0;
        int guessesChecked = 0;
    };
    const auto flood = [](bool owner) {
        uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
        ZOT_WebLoginThrottle throttle([&now] { return now; });
        throttle.AddSuccess("192.168.1.10", "admin");
        Outcome outcome;
        int stranger = 0;
        for (int k = 0; k < 12; ++k)
            outcome.guessesChecked += throttle.BeginAttempt("10.2.0." + std::to_string(stranger++ % 250),
                                                            "admin") == ZOT_WebLoginThrottle::ALLOWED;
        for (int second = 0, tries = 0; second < 3600; ++second, now += kThrottleSecond) {
            if (second % 20 == 0)
                outcome.guessesChecked += throttle.BeginAttempt("10.3." + std::to_string(stranger / 250) +
                                                                    "." + std::to_string(stranger % 250),
                                                                "admin") == ZOT_WebLoginThrottle::ALLOWED;
            ++stranger;
            if (!owner || second % 11 != 5 || tries == 13) continue;
            ++tries;
            if (throttle.BeginAttempt("192.168.1.10", "admin") != ZOT_WebLoginThrottle::ALLOWED) continue;
            throttle.AddSuccess("192.168.1.10", "admin");
            ++outcome.ownerIn;
        }
        return outcome;
    };
    const Outcome with = flood(true);
    const Outcome without = flood(false);
    EXPECT_EQ(with.ownerIn, 13);
    EXPECT_EQ(with.guessesChecked, without.guessesChecked);
    EXPECT_LE(without.guessesChecked, 30); // 10 before the first lock, then one per lock, doubling to 300 s
}

// A table full of other keys never pushes a lock out: the unlocked go first, and while only locks are
// left a new key is refused (a source known to the account still gets in).
TEST(WebCoreThrottle, AFloodOfKeysNeverFlushesALock) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    throttle.AddSuccess("192.168.1.10", "admin");
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::ACCOUNT_FAILURE_LIMIT; ++k)
        throttle.BeginAttempt("10.1.0." + std::to_string(k), "admin");
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::FAILURE_LIMIT; ++k)
        throttle.BeginAttempt("10.0.0.1", "");
    // 1,100 failed logins under other names from 1,100 addresses.
    for (uint32_t k = 0; k < 1100; ++k) {
        now += 1;
        throttle.BeginAttempt("10.4." + std::to_string(k / 250) + "." + std::to_string(k % 250),
                              "name" + std::to_string(k));
    }
    EXPECT_EQ(throttle.BeginAttempt("10.9.9.9", "admin"), ZOT_WebLoginThrottle::ACCOUNT_LOCKED);
    EXPECT_EQ(throttle.IsLockedOut("10.0.0.1"), 1);

    // A table of nothing but locked sources: a new source waits, a known one does not.
    uint32_t sources = 0;
    for (; sources < ZOT_WebLoginThrottle::MAX_ADDRESSES; ++sources)
        for (uint32_t k = 0; k < ZOT_WebLoginThrottle::FAILURE_LIMIT; ++k)
            throttle.BeginAttempt(
                "10.5." + std::to_string(sources / 250) + "." + std::to_string(sources % 250), "");
    int first = 0;
    EXPECT_EQ(throttle.BeginAttempt("10.6.0.1", "", &first), ZOT_WebLoginThrottle::SOURCE_LOCKED);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(throttle.BeginAttempt("10.6.0.2", "", &first), ZOT_WebLoginThrottle::SOURCE_LOCKED);
    EXPECT_EQ(first, 0); // one line a minute
    EXPECT_EQ(throttle.IsLockedOut("10.0.0.1"), 1);
    EXPECT_EQ(throttle.BeginAttempt("192.168.1.10", "admin"), ZOT_WebLoginThrottle::ALLOWED);
    // Once the locks end, new sources are counted again.
    now += ZOT_WebLoginThrottle::LOCKOUT_SECONDS * kThrottleSecond;
    EXPECT_EQ(throttle.BeginAttempt("10.6.0.1", ""), ZOT_WebLoginThrottle::ALLOWED);
}
