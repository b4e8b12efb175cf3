#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include "libkor/system/ZOT_Clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WebCoreThrottle, FiveFailuresInARowLockTheAddressOutForAMinute) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    // (step, address, expected lock-out after the step)
    enum Step { FAIL, OK, WAIT_59, WAIT_1 };
    const struct {
        Step step;
        const char* address;
        int lockedOut;
    } table[] = {
        {FAIL, "a", 0}, {FAIL, "a", 0},    {FAIL, "a", 0},
        {FAIL, "a", 0}, {OK, "a", 0}, // a success starts the count again
        {FAIL, "a", 0}, {FAIL, "a", 0},    {FAIL, "a", 0},
        {FAIL, "a", 0}, {FAIL, "b", 0}, // another address counts on its own
        {FAIL, "a", 1}, {WAIT_59, "a", 1}, {WAIT_1, "a", 0},
        {FAIL, "a", 0}, // the minute over, the count starts at 0
    };
    int row = 0;
    for (const auto& r : table) {
        switch (r.step) {
        case FAIL:
            throttle.AddFailure(r.address);
            break;
        case OK:
            throttle.AddSuccess(r.address);
            break;
        case WAIT_59:
            now += 59 * ZOT_ABS_TIME_PER_SECOND;
            break;
        case WAIT_1:
            now += 1 * ZOT_ABS_TIME_PER_SECOND;
            break;
        }
        EXPECT_EQ(throttle.IsLockedOut(r.address), r.lockedOut) << "row " << row;
        ++row;
    }
    EXPECT_EQ(throttle.IsLockedOut("b"), 0);
}

TEST(WebCoreThrottle, AFloodOfAddressesKeepsTheTableBoundedAndTheNewestCounted) {
    uint64_t now = 500 * ZOT_ABS_TIME_PER_DAY;
    ZOT_WebLoginThrottle throttle([&now] { return now; });
    for (int k = 0; k < 4; ++k)
        throttle.AddFailure("victim");
    for (uint32_t k = 0; k < ZOT_WebLoginThrottle::MAX_ADDRESSES + 10; ++k) {
        now += 1;
        throttle.AddFailure("flood-" + std::to_string(k));
    }
    // The oldest entries went; the newest still count toward a lock-out.
    const std::string last = "flood-" + std::to_string(ZOT_WebLoginThrottle::MAX_ADDRESSES + 9);
    for (int k = 0; k < 4; ++k)
        throttle.AddFailure(last);
    EXPECT_EQ(throttle.IsLockedOut(last), 1);
    // The victim's four went with its entry: a fifth failure starts a new count.
    throttle.AddFailure("victim");
    EXPECT_EQ(throttle.IsLockedOut("victim"), 0);
}
