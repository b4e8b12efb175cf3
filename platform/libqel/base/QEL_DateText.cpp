/*
 * Formats dates and times into caller buffers and parses them back from fixed-width text. Each
 * builder returns 1 even when snprintf had to cut the text, so the result does not reveal
 * truncation. The parsers check the whole text before writing, so a failed parse leaves the output
 * untouched, and a null output turns them into plain validity checks.
 */
#include "libqel/base/QEL_DateText.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

int QEL_BuildDateStringND(const tagZOT_DATE* date, uint32_t format, const char* separator, char* out,
                          uint32_t capacity) {
    if (!date || !out || capacity == 0) return 0;
    const char* sep = separator ? separator : "-";
    switch (format) {
    case QEL_DATE_MDY:
        snprintf(out, capacity, "%02" PRIu32 "%s%02" PRIu32 "%s%04" PRIu32, date->month, sep, date->day, sep,
                 date->year);
        break;
    case QEL_DATE_DMY:
        snprintf(out, capacity, "%02" PRIu32 "%s%02" PRIu32 "%s%04" PRIu32, date->day, sep, date->month, sep,
                 date->year);
        break;
    // QEL_DATE_YMD and QEL_DATE_ISO have no case of their own and arrive here together with
    // unknown values.
    default:
        snprintf(out, capacity, "%04" PRIu32 "%s%02" PRIu32 "%s%02" PRIu32, date->year, sep, date->month, sep,
                 date->day);
        break;
    }
    return 1;
}

int QEL_BuildDateString(const tagZOT_DATE* date, uint32_t format, const char* separator, char* out,
                        uint32_t capacity) {
    return QEL_BuildDateStringND(date, format, separator, out, capacity);
}

int QEL_BuildTimeString(const tagZOT_TIME* time, char* out, uint32_t capacity) {
    if (!time || !out || capacity == 0) return 0;
    snprintf(out, capacity, "%02" PRIu32 ":%02" PRIu32 ":%02" PRIu32, time->hour, time->minute, time->second);
    return 1;
}

int QEL_BuildDateTimeString(const tagZOT_DATE* date, const tagZOT_TIME* time, char* out, uint32_t capacity) {
    if (!date || !time || !out || capacity == 0) return 0;
    char day[32];
    char clock[32];
    // Both results can be ignored, because the arguments that could make these calls fail were
    // checked above.
    QEL_BuildDateStringND(date, QEL_DATE_ISO, "-", day, sizeof(day));
    QEL_BuildTimeString(time, clock, sizeof(clock));
    snprintf(out, capacity, "%s %s", day, clock);
    return 1;
}

namespace {

// Reads exactly `digits` decimal digits.
bool ReadNumber(const char*& p, int digits, uint32_t* value) {
    uint32_t v = 0;
    // The terminator is not a digit, so a short text ends the loop before p can run past it. On
    // failure the value is not written.
    for (int i = 0; i < digits; ++i, ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint32_t>(*p - '0');
    }
    *value = v;
    return true;
}

} // namespace

int QEL_ParseDateString(const char* text, tagZOT_DATE* date) {
    if (!text) return 0;
    const char* p = text;
    uint32_t year = 0, month = 0, day = 0;
    // Testing each separator for non-zero stops at a text that ends early, such as "2024". The
    // separators need not match, so "2024-03/31" reads, while the last test refuses anything after
    // the day.
    if (!ReadNumber(p, 4, &year) || !*p++ || !ReadNumber(p, 2, &month) || !*p++ || !ReadNumber(p, 2, &day) ||
        *p)
        return 0;
    if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
    if (date) {
        date->year = year;
        date->month = month;
        date->day = day;
        // Day of week (0 Sunday) by Sakamoto's method.
        static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        // January and February count as months of the previous year, which puts the leap day at
        // the end. For 2024-03-31: 2024 + 506 - 20 + 5 + 2 + 31 = 2548, and 2548 % 7 = 0, a
        // Sunday.
        uint32_t y = month < 3 ? year - 1 : year;
        date->dayOfWeek = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + day) % 7;
    }
    return 1;
}

int QEL_ParseTimeString(const char* text, tagZOT_TIME* time) {
    if (!text) return 0;
    const char* p = text;
    uint32_t hour = 0, minute = 0, second = 0;
    if (!ReadNumber(p, 2, &hour) || *p++ != ':' || !ReadNumber(p, 2, &minute)) return 0;
    // Seconds are optional: "09:30" keeps the 0 set above, but a second colon must be followed by
    // two digits.
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, 2, &second)) return 0;
    }
    // A second of 60 is accepted, so the leap second "23:59:60" reads.
    if (*p || hour > 23 || minute > 59 || second > 60) return 0;
    if (time) {
        time->hour = hour;
        time->minute = minute;
        time->second = second;
        time->millisecond = 0;
    }
    return 1;
}
