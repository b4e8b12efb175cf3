// The row cursor and the date-time texts of exports.
#include "libqel/export/QEL_ExportRows.h"

#include "common/ScopedTimeZone.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Checks the export clock and the row cursor against sources outside them: the platform's time
// conversion, the C library's second count and fixed texts. Times are written as unix seconds and
// turned into the report's absolute time by one helper. A clock test puts its zone or clock
// override in place before it builds the clock, and the override outlives that clock, so both
// sides of a comparison see the same zone. The cursor test fills a small report, deletes one
// result and walks what is left.
uint64_t Abs(int64_t unixSecond) {
    return ZOT_AbsTimeFromUnix(unixSecond, 0);
}

} // namespace

// The day cache gives what the platform's conversion gives, also across changes of offset (whole
// and half hours) and far from today.
TEST(QEL_ExportClock, AgreesWithThePlatformConversion) {
    // Lord Howe moves its clocks by half an hour, St John's stands at a half-hour offset and
    // Kathmandu at a three-quarter one, so arithmetic in whole hours would fail here.
    for (const char* zone :
         {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/St_Johns", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone tz(zone);
        // A new clock for each zone, built after the zone is set: a day cached under the previous
        // zone would give wrong hours.
        QEL_ExportClock clock(0, "-");
        std::vector<uint64_t> times;
        // The fixed seed makes each run test the same times. The multiplication wraps modulo 2^64,
        // and the shift by 16 below drops the low bits, which repeat soonest in such a generator.
        uint64_t seed = 12345;
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // 1902 to 2100
            times.push_back(Abs(-2145916800 + static_cast<int64_t>((seed >> 16) % 6247036800ull)));
        }
        // Every 10 minutes through two years that hold changes of offset, in order and in reverse.
        for (int64_t t = 1700000000; t < 1700000000 + 2 * 366 * 86400; t += 600)
            times.push_back(Abs(t) + 1234567);
        // Going back by 3599 seconds, one short of an hour, shifts the minute and second at each
        // step and enters the days from their end.
        for (int64_t t = 1700000000 + 2 * 366 * 86400; t > 1700000000; t -= 3599)
            times.push_back(Abs(t));
        // Shared by both checks below: only the first five mismatches of a zone are reported, the
        // rest are just counted.
        int mismatches = 0;
        for (const uint64_t t : times) {
            tagZOT_DATE want{}, got{};
            tagZOT_TIME wantTime{}, gotTime{};
            ASSERT_EQ(ZOT_ConvertAbsTime(t, &want, &wantTime), 1);
            ASSERT_EQ(clock.Split(t, &got, &gotTime), 1);
            const bool same = want.year == got.year && want.month == got.month && want.day == got.day &&
                              want.dayOfWeek == got.dayOfWeek && wantTime.hour == gotTime.hour &&
                              wantTime.minute == gotTime.minute && wantTime.second == gotTime.second &&
                              wantTime.millisecond == gotTime.millisecond;
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << "time " << t << ": " << want.year << "-" << want.month << "-" << want.day
                              << " " << wantTime.hour << ":" << wantTime.minute << " vs " << got.year << "-"
                              << got.month << "-" << got.day << " " << gotTime.hour << ":" << gotTime.minute;
            // The same local time as a count of seconds, checked against the C library's count.
            struct tm fields {};
            // The C library counts years from 1900 and months from 0, so March 2024 becomes 124
            // and 2.
            fields.tm_year = static_cast<int>(want.year) - 1900;
            fields.tm_mon = static_cast<int>(want.month) - 1;
            fields.tm_mday = static_cast<int>(want.day);
            fields.tm_hour = static_cast<int>(wantTime.hour);
            fields.tm_min = static_cast<int>(wantTime.minute);
            fields.tm_sec = static_cast<int>(wantTime.second);
            int64_t local = 0;
            ASSERT_EQ(clock.LocalSeconds(t, &local), 1);
            if (local != static_cast<int64_t>(timegm(&fields)) && ++mismatches <= 5)
                ADD_FAILURE() << "time " << t << ": local seconds " << local << " vs " << timegm(&fields);
        }
        // Time 0 stands for not known: the call must refuse it, and the output value is not looked
        // at.
        int64_t unknown = 0;
        EXPECT_EQ(clock.LocalSeconds(0, &unknown), 0);
    }
}

TEST(QEL_ExportClock, TextsFollowTheDateOrder) {
    ZOT_ScopedClockOverride utc(0, 0);
    const uint64_t t = Abs(1709622249); // 2024-03-05 07:04:09 UTC
    struct Case {
        uint32_t format;
        const char* separator;
        const char* text;
    };
    // Orders 0 and 3 both put the year first and differ here only in the separator; 1 puts the
    // month first and 2 the day.
    for (const Case& c : {Case{0, "-", "2024-03-05 07:04:09"}, Case{1, "/", "03/05/2024 07:04:09"},
                          Case{2, ".", "05.03.2024 07:04:09"}, Case{3, "/", "2024/03/05 07:04:09"}}) {
        QEL_ExportClock clock(c.format, c.separator);
        EXPECT_EQ(clock.Text(0, t), c.text);
        EXPECT_EQ(clock.IsoText(1, t), "2024-03-05T07:04:09+00:00");
        // A slot asked again for the other form gives it, not the cached text.
        EXPECT_EQ(clock.IsoText(0, t), "2024-03-05T07:04:09+00:00");
        EXPECT_EQ(clock.Text(0, t), c.text);
        // A time that is not known gives an empty text, also from a slot not used before.
        EXPECT_EQ(clock.Text(2, 0), "");
    }
}

// The ISO form (JSON and XML) says which local time it is: its offset from UTC, also on the day the offset
// changes and for zones of half and three-quarter hours.
TEST(QEL_ExportClock, IsoTextsCarryTheirOffsetFromUtc) {
    struct Case {
        const char* zone;
        int64_t unixSecond;
        const char* iso;
    };
    // One instant, 07:04:09 UTC, reads 02:04:09 at -05:00 and 12:49:09 at +05:45. The two Berlin
    // times are 3600 seconds apart but read 01:30 and 03:30, since the hour from 02:00 is skipped.
    const Case cases[] = {
        {"UTC", 1709622249, "2024-03-05T07:04:09+00:00"},
        {"America/New_York", 1709622249, "2024-03-05T02:04:09-05:00"},
        {"America/New_York", 1720000000, "2024-07-03T05:46:40-04:00"},
        {"Asia/Kathmandu", 1709622249, "2024-03-05T12:49:09+05:45"},
        {"America/St_Johns", 1709622249, "2024-03-05T03:34:09-03:30"},
        {"Europe/Berlin", 1711845000, "2024-03-31T01:30:00+01:00"},
        {"Europe/Berlin", 1711848600, "2024-03-31T03:30:00+02:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unixSecond));
        ScopedTimeZone tz(c.zone);
        QEL_ExportClock clock(0, "-");
        EXPECT_EQ(clock.IsoText(0, Abs(c.unixSecond)), c.iso);
    }
}

TEST(QEL_ExportRows, FullNamesOwnersAndVisibleRows) {
    ZOT_SearchReport report;
    const uint32_t root = report.GetPathHash()->GetPathId("/");
    const uint32_t dir = report.GetPathHash()->GetPathId("/srv/a");
    struct Case {
        uint32_t pathId;
        const char* name;
        const char* owner;
        const char* fullName;
    };
    // The root folder already ends in a slash, so its file must read "/top" and not "//top".
    const Case cases[] = {{root, "top", "alice", "/top"},
                          {dir, "x", nullptr, "/srv/a/x"},
                          {dir, "gone", "bob", nullptr}, // deleted below
                          {dir, "y", "bob", "/srv/a/y"}};
    for (const Case& c : cases) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = c.name;
        record.pathId = c.pathId;
        ASSERT_EQ(report.AddResultRecord(record, c.owner, nullptr), 1);
    }
    ASSERT_EQ(report.DeleteResult(2), 1);
    QEL_ExportRows rows(&report, 0, 0);
    // The deleted result is still counted, so this is an upper bound and not the number of rows
    // that follow.
    EXPECT_EQ(rows.GetExpectedRows(), 4u);
    QEL_ExportRow row;
    std::vector<std::string> names;
    std::vector<std::string> owners;
    // The same row object is filled again by each call, so its texts are copied out at once.
    // Numbers count the rows handed out, from 1, without a gap where the deleted result was.
    while (rows.Next(&row)) {
        names.emplace_back(row.fullName);
        owners.emplace_back(row.owner);
        EXPECT_EQ(row.number, names.size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"/top", "/srv/a/x", "/srv/a/y"}));
    // The owner added as null comes back as an empty text.
    EXPECT_EQ(owners, (std::vector<std::string>{"alice", "", "bob"}));
    EXPECT_EQ(rows.GetProgress(), 100u);
}
