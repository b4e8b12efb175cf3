/*
 * Turns dates, times, sizes, counts and durations into text in a caller's buffer, and appends
 * printf-style text of any length to a std::string. The buffer formatters write through Print,
 * which terminates the text and turns its length into the 1 or 0 they return. Texts joined from a
 * date and a time are first built as parts in local buffers, so a part that fails empties the
 * output instead of leaving half a text.
 */
#include "libkor/text/ZOT_Format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

bool ZOT_AppendFormatV(std::string& out, const char* format, va_list args) {
    if (!format) return false;
    va_list copy;
    // vsnprintf uses up the va_list it is given, so the first pass works on a copy and args stays
    // fresh for a second pass.
    va_copy(copy, args);
    char small[512];
    const int n = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (n < 0) return false;
    // n excludes the NUL, so 511 characters still fit the stack buffer while 512 need the second
    // pass.
    if (static_cast<size_t>(n) < sizeof(small)) {
        out.append(small, static_cast<size_t>(n));
        return true;
    }
    const size_t at = out.size();
    // The extra byte gives vsnprintf room for its NUL; the second resize drops it again, so the
    // string grows by exactly n characters.
    out.resize(at + static_cast<size_t>(n) + 1);
    vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, args);
    out.resize(at + static_cast<size_t>(n));
    return true;
}

bool ZOT_AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = ZOT_AppendFormatV(out, format, args);
    va_end(args);
    return ok;
}

namespace {

int Print(char* out, uint32_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));

int Print(char* out, uint32_t capacity, const char* format, ...) {
    if (!out || capacity == 0) return 0;
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, capacity, format, args);
    va_end(args);
    if (n < 0) {
        out[0] = '\0';
        return 0;
    }
    // n is the length the full text needs, so n equal to capacity already means a lost character:
    // "07:04:09" with capacity 8 leaves "07:04:0" and returns 0.
    return static_cast<uint32_t>(n) < capacity ? 1 : 0;
}

const char* Sep(const char* s) {
    return s ? s : "";
}

} // namespace

int ZOT_FormatDateString(const tagZOT_DATE* date, uint32_t format, const char* separator, char* out,
                         uint32_t capacity) {
    if (!date) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    const char* s = Sep(separator);
    switch (format) {
    case 1:
        return Print(out, capacity, "%02" PRIu32 "%s%02" PRIu32 "%s%04" PRIu32, date->day, s, date->month, s,
                     date->year);
    case 2:
        return Print(out, capacity, "%02" PRIu32 "%s%02" PRIu32 "%s%04" PRIu32, date->month, s, date->day, s,
                     date->year);
    default:
        return Print(out, capacity, "%04" PRIu32 "%s%02" PRIu32 "%s%02" PRIu32, date->year, s, date->month, s,
                     date->day);
    }
}

int ZOT_FormatTimeString(const tagZOT_TIME* time, char* out, uint32_t capacity) {
    if (!time) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return Print(out, capacity, "%02" PRIu32 ":%02" PRIu32 ":%02" PRIu32, time->hour, time->minute,
                 time->second);
}

int ZOT_FormatDateTimeString(const tagZOT_DATE* date, const tagZOT_TIME* time, char* out, uint32_t capacity) {
    char d[64], t[64];
    if (!ZOT_FormatDateString(date, 0, "-", d, sizeof(d)) || !ZOT_FormatTimeString(time, t, sizeof(t))) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return Print(out, capacity, "%s %s", d, t);
}

int ZOT_FormatAbsTimeEx(uint64_t absTime, uint32_t format, const char* separator, char* out,
                        uint32_t capacity) {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    char d[64], t[64];
    // The order matters: date and time are filled by the conversion before the two formatters read
    // them. A separator too long for the 64-byte part also ends here, with an empty output.
    if (!ZOT_ConvertAbsTime(absTime, &date, &time) ||
        !ZOT_FormatDateString(&date, format, separator, d, sizeof(d)) ||
        !ZOT_FormatTimeString(&time, t, sizeof(t))) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return Print(out, capacity, "%s %s", d, t);
}

int ZOT_GetDateString(char* out, uint32_t capacity) {
    return ZOT_GetDateStringEx(out, capacity, "-");
}

int ZOT_GetDateStringEx(char* out, uint32_t capacity, const char* separator) {
    tagZOT_DATE date{};
    ZOT_GetCurrentDate(&date);
    return ZOT_FormatDateString(&date, 0, separator, out, capacity);
}

int ZOT_GetTimeString(char* out, uint32_t capacity) {
    tagZOT_TIME time{};
    ZOT_GetCurrentTime(&time);
    return ZOT_FormatTimeString(&time, out, capacity);
}

int ZOT_GetDateTimeStringEx(char* out, uint32_t capacity, const char* dateSeparator,
                            const char* timeSeparator) {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    // One reading of the clock for both halves, so a date never pairs with the next day's time.
    if (!ZOT_ConvertAbsTime(ZOT_GetAbsTime(), &date, &time)) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    const char* d = Sep(dateSeparator);
    const char* t = Sep(timeSeparator);
    return Print(out, capacity,
                 "%04" PRIu32 "%s%02" PRIu32 "%s%02" PRIu32 " %02" PRIu32 "%s%02" PRIu32 "%s%02" PRIu32,
                 date.year, d, date.month, d, date.day, time.hour, t, time.minute, t, time.second);
}

int ZOT_FormatSize(uint64_t bytes, char* out, uint32_t capacity) {
    if (bytes < 1024) return Print(out, capacity, "%" PRIu64 " %s", bytes, bytes == 1 ? "Byte" : "Bytes");
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Hundredths of the unit, rounded half up, in 128-bit so that no size overflows.
    unsigned unit = 0;
    unsigned __int128 divisor = 1024;
    // divisor stays the number of bytes in units[unit]. The bound on unit stops at "EB", so the
    // largest sizes never index past the table.
    while (unit + 1 < sizeof(units) / sizeof(units[0]) && bytes >= divisor * 1024) {
        divisor *= 1024;
        ++unit;
    }
    unsigned __int128 hundredths = (static_cast<unsigned __int128>(bytes) * 100 + divisor / 2) / divisor;
    // Rounding may reach the next unit ("1024.00 KB" reads as "1.00 MB").
    if (hundredths >= 102400 && unit + 1 < sizeof(units) / sizeof(units[0])) {
        divisor *= 1024;
        ++unit;
        // Recomputed from bytes, not from the rounded value. For 1048575 bytes the first pass
        // gives 102400 hundredths of a KB; with the divisor now 1048576 the result is 100, printed
        // as "1.00 MB".
        hundredths = (static_cast<unsigned __int128>(bytes) * 100 + divisor / 2) / divisor;
    }
    uint64_t h = static_cast<uint64_t>(hundredths);
    return Print(out, capacity, "%" PRIu64 ".%02" PRIu64 " %s", h / 100, h % 100, units[unit]);
}

int ZOT_FormatCount(uint64_t count, char* out, uint32_t capacity, const char* unit) {
    char digits[32];
    snprintf(digits, sizeof(digits), "%" PRIu64, count);
    char grouped[40];
    int len = 0;
    int n = 0;
    while (digits[n])
        ++n;
    for (int i = 0; i < n; ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: for 1234567 that is at i = 1 and i = 4. The longest 64-bit count has 20 digits
        // and 6 commas, which fits grouped.
        if (i > 0 && (n - i) % 3 == 0) grouped[len++] = ',';
        grouped[len++] = digits[i];
    }
    grouped[len] = '\0';
    if (unit && *unit) return Print(out, capacity, "%s %s", grouped, unit);
    return Print(out, capacity, "%s", grouped);
}

int ZOT_FormatTime(uint64_t milliseconds, char* out, uint32_t capacity) {
    uint64_t totalSeconds = milliseconds / 1000;
    // Hours are not wrapped at 24: 93784005 ms is 93784 s, giving 26 hours, 3 minutes, 4 seconds
    // and 5 ms, so "26:03:04.005".
    return Print(out, capacity, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, totalSeconds / 3600,
                 (totalSeconds / 60) % 60, totalSeconds % 60, milliseconds % 1000);
}
