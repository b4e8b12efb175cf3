// ZOT_Clock: the current time, absolute times (100-ns units since 1601-01-01 UTC) and their split into
// local date and time records, with an override that tests set to get reproducible outputs.
#pragma once

#include <cstdint>

// A calendar date: year (e.g. 2024), month 1-12, day 1-31, day of week 0 (Sunday) - 6.
struct tagZOT_DATE {
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t dayOfWeek;
};

// A time of day: hour 0-23, minute 0-59, second 0-60, millisecond 0-999.
struct tagZOT_TIME {
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t millisecond;
};

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t ZOT_ABS_TIME_UNIX_EPOCH = 116444736000000000ULL;
constexpr uint64_t ZOT_ABS_TIME_PER_SECOND = 10000000ULL;
constexpr uint64_t ZOT_ABS_TIME_PER_DAY = 864000000000ULL;

// Conversions between absolute times and Unix seconds and nanoseconds (times before 1601 give 0).
uint64_t ZOT_AbsTimeFromUnix(int64_t seconds, uint32_t nanoseconds);
int64_t ZOT_UnixFromAbsTime(uint64_t absTime);

// The current time as an absolute time (the override's when one is set).
uint64_t ZOT_GetAbsTime();

// Splits an absolute time into the local date and time (either pointer may be null). Local means the
// override's UTC offset when an override is set, else the system's time zone. Returns 1, or 0 when
// the time cannot be represented.
int ZOT_ConvertAbsTime(uint64_t absTime, tagZOT_DATE* date, tagZOT_TIME* time);

// The reverse: a local date and time (time may be null for midnight) to an absolute time; 0 on failure.
uint64_t ZOT_MakeAbsTime(const tagZOT_DATE* date, const tagZOT_TIME* time);

// Local calendar days, numbered from 1970-01-01 (negative before it): the day of the local date of an
// absolute time (1, or 0 when the time cannot be represented), and the absolute time at which a day
// begins — its local midnight, or the first moment after it where a clock change skips midnight (0
// before 1601, UINT64_MAX beyond the clock's range). A day is as long as the zone makes it: 23 or 25
// hours on the days its clocks change.
int ZOT_GetLocalDay(uint64_t absTime, int64_t* day);
uint64_t ZOT_GetLocalDayStart(int64_t day);

// The current local date and time.
void ZOT_GetCurrentDate(tagZOT_DATE* date);
void ZOT_GetCurrentTime(tagZOT_TIME* time);

// utcOffsetMinutes of an override that keeps the process's time zone (TZ) and freezes only the time.
constexpr int32_t ZOT_CLOCK_SYSTEM_ZONE = INT32_MIN;

// Test override: freezes the clock at absTime and fixes the local time zone to utcOffsetMinutes east
// of UTC (or keeps the process's zone: ZOT_CLOCK_SYSTEM_ZONE), for every thread, until cleared. Elapsed-time
// counters (ZOT_PerfCounter) are not affected.
void ZOT_SetClockOverride(uint64_t absTime, int32_t utcOffsetMinutes);
void ZOT_ClearClockOverride();
int ZOT_IsClockOverridden();
// 1 and the override's values when one is set; 0 otherwise.
int ZOT_GetClockOverride(uint64_t* absTime, int32_t* utcOffsetMinutes);

// Sets the clock override for the lifetime of the object (tests); the override that was set before, if
// any, comes back at the end, so a helper that overrides briefly inside a test keeps the test's own.
class ZOT_ScopedClockOverride {
public:
    ZOT_ScopedClockOverride(uint64_t absTime, int32_t utcOffsetMinutes)
        : m_hadPrevious(ZOT_GetClockOverride(&m_previousTime, &m_previousOffset) != 0) {
        ZOT_SetClockOverride(absTime, utcOffsetMinutes);
    }
    ~ZOT_ScopedClockOverride() {
        if (m_hadPrevious)
            ZOT_SetClockOverride(m_previousTime, m_previousOffset);
        else
            ZOT_ClearClockOverride();
    }
    ZOT_ScopedClockOverride(const ZOT_ScopedClockOverride&) = delete;
    ZOT_ScopedClockOverride& operator=(const ZOT_ScopedClockOverride&) = delete;

private:
    uint64_t m_previousTime = 0;
    int32_t m_previousOffset = 0;
    bool m_hadPrevious;
};
