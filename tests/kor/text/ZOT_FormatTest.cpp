/*
 * Feeds tables of values to the size, count, time span and date formatters and compares the exact
 * text left in a caller's buffer. A result of 1 means that the whole text fitted, and 0 reports a
 * buffer that is too small or a null date. The last test pins the clock first, because the
 * functions it calls for the current date and time take no time argument.
 */
#include "libkor/text/ZOT_Format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counted in 100-nanosecond steps since 1601 in UTC, so the closing 2500000 is the quarter second.
constexpr uint64_t kTuesday = 133540958492500000ULL; // 2024-03-05 07:04:09.250 UTC

} // namespace

// Units step by 1024 and show two rounded decimals. UINT64_MAX is one byte short of 16 EB, so
// rounding up must not overflow.
TEST(ZOT_Format, SizeTexts) {
    struct Case {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {1, "1 Byte"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1.00 MB"}, // 1023.999 KB rounds up into the next unit
        {1048576, "1.00 MB"},
        {10 * 1048576 + 1048576 / 4, "10.25 MB"},
        {5ULL << 30, "5.00 GB"},
        {(1ULL << 40) + (1ULL << 40) / 100, "1.01 TB"},
        {(1ULL << 40) + (1ULL << 40) / 200 + 1, "1.01 TB"}, // half a hundredth rounds up
        {1ULL << 50, "1.00 PB"},
        {UINT64_MAX, "16.00 EB"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(ZOT_FormatSize(c.bytes, out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.text) << c.bytes;
    }
    // Five bytes hold "1.50" and the terminator, so the unit is lost and the result is 0, but the
    // text stays terminated.
    char small[5];
    EXPECT_EQ(ZOT_FormatSize(1536, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "1.50");
}

// A null unit and an empty one both leave the number without a trailing space.
TEST(ZOT_Format, CountTexts) {
    struct Case {
        uint64_t count;
        const char* unit;
        const char* text;
    } cases[] = {
        {0, nullptr, "0"},
        {999, nullptr, "999"},
        {1000, nullptr, "1,000"},
        {1234567, nullptr, "1,234,567"},
        {100000, "Files", "100,000 Files"},
        {UINT64_MAX, nullptr, "18,446,744,073,709,551,615"},
        {12, "", "12"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(ZOT_FormatCount(c.count, out, sizeof(out), c.unit), 1);
        EXPECT_STREQ(out, c.text);
    }
}

// Hours never roll over into days: 93600000 ms is 26 hours, and the hour field grows past two
// digits when needed.
TEST(ZOT_Format, TimeSpanTexts) {
    struct Case {
        uint64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},       {250, "00:00:00.250"},      {65250, "00:01:05.250"},
        {3600000, "01:00:00.000"}, {93600000, "26:00:00.000"}, {360000000000ULL, "100000:00:00.000"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(ZOT_FormatTime(c.ms, out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.text);
    }
}

// Formats 0 and 3 put the year first, 1 the day and 2 the month; the unknown 99 falls back to year
// first.
TEST(ZOT_Format, DateTexts) {
    tagZOT_DATE date{2024, 3, 5, 2};
    struct Case {
        uint32_t format;
        const char* separator;
        const char* text;
    } cases[] = {
        {0, "-", "2024-03-05"}, {3, "/", "2024/03/05"},   {1, ".", "05.03.2024"},  {2, "/", "03/05/2024"},
        {0, "", "20240305"},    {0, nullptr, "20240305"}, {99, "-", "2024-03-05"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(ZOT_FormatDateString(&date, c.format, c.separator, out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.text);
    }
    tagZOT_TIME time{7, 4, 9, 250};
    char out[64];
    EXPECT_EQ(ZOT_FormatTimeString(&time, out, sizeof(out)), 1);
    EXPECT_STREQ(out, "07:04:09");
    EXPECT_EQ(ZOT_FormatDateTimeString(&date, &time, out, sizeof(out)), 1);
    EXPECT_STREQ(out, "2024-03-05 07:04:09");
    // The buffer still holds the previous text here, so the empty string proves that the failing
    // call clears it.
    EXPECT_EQ(ZOT_FormatDateString(nullptr, 0, "-", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
}

TEST(ZOT_Format, CurrentDateAndTimeFollowTheClockOverride) {
    // The 60 is an offset in minutes: 07:04:09 UTC reads as 08:04:09 below.
    ZOT_ScopedClockOverride clock(kTuesday, 60);
    char out[64];
    ZOT_GetDateString(out, sizeof(out));
    EXPECT_STREQ(out, "2024-03-05");
    ZOT_GetDateStringEx(out, sizeof(out), "/");
    EXPECT_STREQ(out, "2024/03/05");
    ZOT_GetTimeString(out, sizeof(out));
    EXPECT_STREQ(out, "08:04:09");
    ZOT_GetDateTimeStringEx(out, sizeof(out), "-", ":");
    EXPECT_STREQ(out, "2024-03-05 08:04:09");
    ZOT_GetDateTimeStringEx(out, sizeof(out), "-", "");
    EXPECT_STREQ(out, "2024-03-05 080409");
    // Eight hours earlier is 23:04:09 UTC on 4 March; the 60 minutes carry it to 00:04:09 on 5
    // March, so the offset must be applied before the date is worked out.
    ZOT_FormatAbsTimeEx(kTuesday - 8 * 3600 * ZOT_ABS_TIME_PER_SECOND, 3, "/", out, sizeof(out));
    EXPECT_STREQ(out, "2024/03/05 00:04:09");
}
