/*
 * Turns system or overridden time into 100-ns counts since 1601 and converts those to and from
 * local calendar fields. The readers of the current date and time fetch one count and split it
 * through ZOT_ConvertAbsTime; the day functions build on the same two conversions, so they follow
 * the same zone choice. That choice comes from one process-wide override record, which
 * ReadOverride copies out under a lock. With a fixed offset the shift is plain arithmetic around
 * the UTC library calls; otherwise the C library applies the process's zone.
 */
#include "libkor/system/ZOT_Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace {

struct ClockOverride {
    // Tested before the lock is taken, so that reading the clock without an override costs one
    // atomic load and no contention.
    std::atomic<bool> active{false};
    std::mutex lock; // guards the two values together
    uint64_t absTime = 0;
    int32_t offsetMinutes = 0;
};

ClockOverride& GetOverride() {
    static ClockOverride* state = new ClockOverride(); // never destroyed: used by threads during exit
    return *state;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969
    // with era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<uint32_t>(y - era * 400);
    const uint32_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, uint32_t* month, uint32_t* day) {
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative days, so doe stays
    // within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<uint32_t>(z - era * 146097);
    // Takes out the leap days before dividing by 365; the last day of an era, doe 146096, thus
    // gives year 399 and not 400.
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    *day = doy - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

// Either pointer may be null. On false the outputs stay untouched, so callers keep the values they
// set beforehand.
bool ReadOverride(uint64_t* absTime, int32_t* offsetMinutes) {
    ClockOverride& o = GetOverride();
    if (!o.active.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> guard(o.lock);
    if (absTime) *absTime = o.absTime;
    if (offsetMinutes) *offsetMinutes = o.offsetMinutes;
    return true;
}

} // namespace

uint64_t ZOT_AbsTimeFromUnix(int64_t seconds, uint32_t nanoseconds) {
    const int64_t epochSeconds = static_cast<int64_t>(ZOT_ABS_TIME_UNIX_EPOCH / ZOT_ABS_TIME_PER_SECOND);
    if (seconds < -epochSeconds) return 0;
    uint64_t since1601 = static_cast<uint64_t>(seconds + epochSeconds);
    // The 9999999 leaves room for the largest sub-second part added below, so the sum cannot wrap;
    // later times saturate.
    if (since1601 > (UINT64_MAX - 9999999) / ZOT_ABS_TIME_PER_SECOND) return UINT64_MAX;
    return since1601 * ZOT_ABS_TIME_PER_SECOND + nanoseconds / 100;
}

int64_t ZOT_UnixFromAbsTime(uint64_t absTime) {
    // Dividing before subtracting rounds down on both sides of 1970: one unit before the epoch
    // gives -1, not 0.
    return static_cast<int64_t>(absTime / ZOT_ABS_TIME_PER_SECOND) -
           static_cast<int64_t>(ZOT_ABS_TIME_UNIX_EPOCH / ZOT_ABS_TIME_PER_SECOND);
}

uint64_t ZOT_GetAbsTime() {
    uint64_t frozen;
    if (ReadOverride(&frozen, nullptr)) return frozen;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return ZOT_AbsTimeFromUnix(now.tv_sec, static_cast<uint32_t>(now.tv_nsec));
}

int ZOT_ConvertAbsTime(uint64_t absTime, tagZOT_DATE* date, tagZOT_TIME* time) {
    int64_t unixSeconds = ZOT_UnixFromAbsTime(absTime);
    int32_t offset = 0;
    struct tm parts {};
    if (ReadOverride(nullptr, &offset) && offset != ZOT_CLOCK_SYSTEM_ZONE) {
        // The offset is added first and the sum split as UTC, which keeps the process's zone out:
        // Unix second 0 with offset 120 reads 02:00.
        time_t shifted = static_cast<time_t>(unixSeconds + static_cast<int64_t>(offset) * 60);
        if (!gmtime_r(&shifted, &parts)) return 0;
    } else {
        time_t t = static_cast<time_t>(unixSeconds);
        if (!localtime_r(&t, &parts)) return 0;
    }
    if (date) {
        date->year = static_cast<uint32_t>(parts.tm_year + 1900);
        date->month = static_cast<uint32_t>(parts.tm_mon + 1);
        date->day = static_cast<uint32_t>(parts.tm_mday);
        date->dayOfWeek = static_cast<uint32_t>(parts.tm_wday);
    }
    if (time) {
        time->hour = static_cast<uint32_t>(parts.tm_hour);
        time->minute = static_cast<uint32_t>(parts.tm_min);
        time->second = static_cast<uint32_t>(parts.tm_sec);
        time->millisecond = static_cast<uint32_t>((absTime % ZOT_ABS_TIME_PER_SECOND) / 10000);
    }
    return 1;
}

uint64_t ZOT_MakeAbsTime(const tagZOT_DATE* date, const tagZOT_TIME* time) {
    if (!date || date->month < 1 || date->month > 12 || date->day < 1 || date->day > 31) return 0;
    struct tm parts {};
    parts.tm_year = static_cast<int>(date->year) - 1900;
    parts.tm_mon = static_cast<int>(date->month) - 1;
    parts.tm_mday = static_cast<int>(date->day);
    if (time) {
        parts.tm_hour = static_cast<int>(time->hour);
        parts.tm_min = static_cast<int>(time->minute);
        parts.tm_sec = static_cast<int>(time->second);
    }
    int32_t offset = 0;
    time_t seconds;
    if (ReadOverride(nullptr, &offset) && offset != ZOT_CLOCK_SYSTEM_ZONE) {
        seconds = timegm(&parts);
        // -1 is also the valid result for 1969-12-31 23:59:59, so a year of 1969 is not taken as a
        // failure.
        if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) return 0;
        seconds -= static_cast<time_t>(offset) * 60;
    } else {
        // Lets mktime decide whether daylight saving applies; the zero from initialisation would
        // declare standard time and shift summer dates by an hour.
        parts.tm_isdst = -1;
        seconds = mktime(&parts);
        if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) return 0;
    }
    // A millisecond value of 1000 or more counts as 0 and does not fail the conversion.
    uint32_t ms = time && time->millisecond < 1000 ? time->millisecond : 0;
    return ZOT_AbsTimeFromUnix(seconds, ms * 1000000U);
}

// Numbers the local date itself instead of dividing elapsed time, so days of 23 or 25 hours still
// count as one. day must not be null and is left unwritten on failure.
int ZOT_GetLocalDay(uint64_t absTime, int64_t* day) {
    tagZOT_DATE date{};
    if (!ZOT_ConvertAbsTime(absTime, &date, nullptr)) return 0;
    *day = DaysFromCivil(date.year, date.month, date.day);
    return 1;
}

uint64_t ZOT_GetLocalDayStart(int64_t day) {
    // Days beyond years 1601 and 9999 need no calendar: nothing of them can be shown.
    constexpr int64_t kFirst = -134774; // 1601-01-01
    constexpr int64_t kLast = 2932896;  // 9999-12-31
    if (day < kFirst) return 0;
    if (day > kLast) return UINT64_MAX;
    int64_t year = 0;
    tagZOT_DATE date{};
    CivilFromDays(day, &year, &date.month, &date.day);
    date.year = static_cast<uint32_t>(year);
    const uint64_t start = ZOT_MakeAbsTime(&date, nullptr);
    // A 0 from the conversion is mapped to the nearer end of the range, so day starts stay in
    // order for comparisons.
    return start ? start : (day > 0 ? UINT64_MAX : 0);
}

void ZOT_GetCurrentDate(tagZOT_DATE* date) {
    // The clock is read anew here and in ZOT_GetCurrentTime, so two calls can straddle midnight; a
    // matching pair needs one ZOT_GetAbsTime value split by ZOT_ConvertAbsTime.
    if (date && !ZOT_ConvertAbsTime(ZOT_GetAbsTime(), date, nullptr)) *date = tagZOT_DATE{1601, 1, 1, 1};
}

void ZOT_GetCurrentTime(tagZOT_TIME* time) {
    if (time && !ZOT_ConvertAbsTime(ZOT_GetAbsTime(), nullptr, time)) *time = tagZOT_TIME{0, 0, 0, 0};
}

void ZOT_SetClockOverride(uint64_t absTime, int32_t utcOffsetMinutes) {
    ClockOverride& o = GetOverride();
    std::lock_guard<std::mutex> guard(o.lock);
    o.absTime = absTime;
    o.offsetMinutes = utcOffsetMinutes;
    // Published last, so a thread that sees the flag set finds both values already written.
    o.active.store(true, std::memory_order_release);
}

void ZOT_ClearClockOverride() {
    ClockOverride& o = GetOverride();
    std::lock_guard<std::mutex> guard(o.lock);
    o.active.store(false, std::memory_order_release);
}

int ZOT_GetClockOverride(uint64_t* absTime, int32_t* utcOffsetMinutes) {
    return ReadOverride(absTime, utcOffsetMinutes) ? 1 : 0;
}

int ZOT_IsClockOverridden() {
    return GetOverride().active.load(std::memory_order_acquire) ? 1 : 0;
}
