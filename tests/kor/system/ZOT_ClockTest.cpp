/*
 * Checks the conversions between absolute time, Unix time and local date and time. Where a test
 * needs a known moment, a scoped override pins both the instant and the zone, so the result does
 * not depend on the machine. The override is state shared by the whole process and ends with its
 * guard, which is why tests check that none remains and the live-clock test refuses to run under
 * one.
 */
#include "libkor/system/ZOT_Clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// 2024-03-05 07:04:09.250 UTC, a Tuesday.
constexpr uint64_t kTuesday = 133540958492500000ULL;
// 2024-12-31 23:30:00 UTC.
constexpr uint64_t kNewYearsEve = 133801614000000000ULL;

} // namespace

TEST(ZOT_Clock, UnixConversionsAtTheEpochs) {
    EXPECT_EQ(ZOT_AbsTimeFromUnix(0, 0), ZOT_ABS_TIME_UNIX_EPOCH);
    // Absolute time counts units of 100 ns: one second is 10000000 of them and 999999999 ns
    // truncates to 9999999, together 19999999.
    EXPECT_EQ(ZOT_AbsTimeFromUnix(1, 999999999), ZOT_ABS_TIME_UNIX_EPOCH + 19999999);
    EXPECT_EQ(ZOT_AbsTimeFromUnix(-11644473600LL, 0), 0u);
    // One second below absolute zero clamps to 0 instead of wrapping the unsigned result.
    EXPECT_EQ(ZOT_AbsTimeFromUnix(-11644473601LL, 0), 0u); // before 1601
    EXPECT_EQ(ZOT_UnixFromAbsTime(ZOT_ABS_TIME_UNIX_EPOCH), 0);
    EXPECT_EQ(ZOT_UnixFromAbsTime(kTuesday), 1709622249);
}

TEST(ZOT_Clock, OverrideFreezesTimeAndFixesTheZone) {
    struct Case {
        uint64_t abs;
        // Minutes east of UTC; at -480, Tuesday 07:04 becomes Monday 23:04, so date and weekday
        // must move too.
        int32_t offsetMinutes;
        tagZOT_DATE date;
        tagZOT_TIME time;
    } cases[] = {
        {kTuesday, 0, {2024, 3, 5, 2}, {7, 4, 9, 250}},
        {kTuesday, 120, {2024, 3, 5, 2}, {9, 4, 9, 250}},
        {kTuesday, -480, {2024, 3, 4, 1}, {23, 4, 9, 250}},
        {kNewYearsEve, 60, {2025, 1, 1, 3}, {0, 30, 0, 0}},
        {kNewYearsEve, 330, {2025, 1, 1, 3}, {5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ZOT_ScopedClockOverride clock(c.abs, c.offsetMinutes);
        EXPECT_EQ(ZOT_IsClockOverridden(), 1);
        EXPECT_EQ(ZOT_GetAbsTime(), c.abs);
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        ZOT_GetCurrentDate(&date);
        ZOT_GetCurrentTime(&time);
        EXPECT_EQ(date.year, c.date.year);
        EXPECT_EQ(date.month, c.date.month);
        EXPECT_EQ(date.day, c.date.day);
        EXPECT_EQ(date.dayOfWeek, c.date.dayOfWeek);
        EXPECT_EQ(time.hour, c.time.hour);
        EXPECT_EQ(time.minute, c.time.minute);
        EXPECT_EQ(time.second, c.time.second);
        EXPECT_EQ(time.millisecond, c.time.millisecond);
        // Back to the same absolute time through the same zone.
        EXPECT_EQ(ZOT_MakeAbsTime(&date, &time), c.abs);
    }
    EXPECT_EQ(ZOT_IsClockOverridden(), 0);
}

// A helper that overrides the clock briefly inside a test (to compute a fixed time) hands the test's
// own override back instead of clearing it.
TEST(ZOT_Clock, NestedOverrideRestoresTheOuterOne) {
    {
        ZOT_ScopedClockOverride outer(kTuesday, 120);
        {
            ZOT_ScopedClockOverride inner(kNewYearsEve, 0);
            EXPECT_EQ(ZOT_GetAbsTime(), kNewYearsEve);
        }
        // The inner guard has to put back the offset as well as the instant: 07:04 UTC plus 120
        // minutes gives hour 9 below, while the inner offset of 0 would give 7.
        EXPECT_EQ(ZOT_IsClockOverridden(), 1);
        EXPECT_EQ(ZOT_GetAbsTime(), kTuesday);
        tagZOT_TIME time{};
        ZOT_GetCurrentTime(&time);
        EXPECT_EQ(time.hour, 9u); // still two hours east of UTC
    }
    EXPECT_EQ(ZOT_IsClockOverridden(), 0);
}

TEST(ZOT_Clock, RealClockIsNearTheSystemTime) {
    ASSERT_EQ(ZOT_IsClockOverridden(), 0);
    // time() reads the coarse clock, which can lag a tick behind at a second boundary.
    auto seconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec);
    };
    // All three readings are cut to whole seconds, so the order holds even if a second boundary
    // falls between them.
    int64_t before = seconds();
    int64_t now = ZOT_UnixFromAbsTime(ZOT_GetAbsTime());
    int64_t after = seconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(ZOT_Clock, MakeAbsTimeRefusesImpossibleDates) {
    tagZOT_DATE bad{2024, 13, 1, 0};
    EXPECT_EQ(ZOT_MakeAbsTime(&bad, nullptr), 0u);
    EXPECT_EQ(ZOT_MakeAbsTime(nullptr, nullptr), 0u);
    ZOT_ScopedClockOverride clock(kTuesday, 0);
    // The weekday is left at 0 although this day was a Tuesday (2), so it plays no part in the
    // conversion. The null time stands for midnight.
    tagZOT_DATE leap{2000, 2, 29, 0};
    EXPECT_EQ(ZOT_MakeAbsTime(&leap, nullptr), 125962560000000000ULL);
}
