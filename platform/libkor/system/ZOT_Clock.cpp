#include "libkor/system/ZOT_Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace {

struct ClockOverride {
    std::atomic<bool> active{false};
    std::mutex lock; // guards the two values together
    uint64_t absTime = 0;
    int32_t offsetMinutes = 0;
};

ClockOverride& GetOverride() {
    static ClockOverride* state = new ClockOverride(); // never destroyed: used by threads during exit
    return *state;
}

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
    if (since1601 > (UINT64_MAX - 9999999) / ZOT_ABS_TIME_PER_SECOND) return UINT64_MAX;
    return since1601 * ZOT_ABS_TIME_PER_SECOND + nanoseconds / 100;
}

int64_t ZOT_UnixFromAbsTime(uint64_t absTime) {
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
    if (ReadOverride(nullptr, &offset)) {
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
    if (ReadOverride(nullptr, &offset)) {
        seconds = timegm(&parts);
        if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) return 0;
        seconds -= static_cast<time_t>(offset) * 60;
    } else {
        parts.tm_isdst = -1;
        seconds = mktime(&parts);
        if (seconds == static_cast<time_t>(-1) && parts.tm_year != 69) return 0;
    }
    uint32_t ms = time && time->millisecond < 1000 ? time->millisecond : 0;
    return ZOT_AbsTimeFromUnix(seconds, ms * 1000000U);
}

void ZOT_GetCurrentDate(tagZOT_DATE* date) {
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
