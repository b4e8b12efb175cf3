// The Excel writer's cell values: texts made valid for the workbook, date serial numbers, and the
// date cells of a workbook read back in a zone with changes of offset.
#include "libqel/export/QEL_ExportExcel.h"

#include "common/ScopedTimeZone.h"
#include "common/TempDir.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/QEL_ReportExport.h"
#include "qel/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

using namespace export_test;

namespace {

// A civil date and time counted as seconds since 1970-01-01 as if it were UTC (the C library's
// count, not ours).
int64_t CivilSeconds(int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

} // namespace

TEST(QEL_ExportExcel, SanitizeKeepsTextAndReplacesWhatAWorkbookCannotHold) {
    struct Case {
        const char* in;
        const char* want;
    };
    const Case cases[] = {
        {"", ""},
        {"/srv/data/file name (1).txt", "/srv/data/file name (1).txt"},
        {"tab\there\nline", "tab\there\nline"},
        {"\x01start", "\xEF\xBF\xBDstart"},
        {"end\r", "end\xEF\xBF\xBD"},
        {"del\x7f~", "del\xEF\xBF\xBD~"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x81"},
        {"bad\xff\xfe.bin", "bad\xEF\xBF\xBD\xEF\xBF\xBD.bin"},
        {"cut\xe2\x82", "cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xc3\xa9\x02\xc3\xa9", "\xc3\xa9\xEF\xBF\xBD\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.in));
        std::string out = "kept|";
        QEL_ExportExcel::Sanitize(out, c.in);
        EXPECT_EQ(out, std::string("kept|") + c.want);
    }
}

// Serial numbers as the workbook counts them: day 1 is 1900-01-01, a 29 February 1900 that never was
// is day 60, and the last day a workbook shows is 9999-12-31.
TEST(QEL_ExportExcel, DateSerialCountsTheWorkbookCalendar) {
    struct Case {
        int64_t local;
        int ok;
        double serial;
    };
    const Case cases[] = {
        {CivilSeconds(1900, 1, 1, 0, 0, 0), 1, 1.0},
        {CivilSeconds(1900, 2, 28, 12, 0, 0), 1, 59.5},
        {CivilSeconds(1900, 3, 1, 0, 0, 0), 1, 61.0},
        {CivilSeconds(1969, 12, 31, 18, 0, 0), 1, 25568.75},
        {CivilSeconds(1970, 1, 1, 0, 0, 0), 1, 25569.0},
        {CivilSeconds(2013, 1, 1, 12, 0, 0), 1, 41275.5},
        {CivilSeconds(9999, 12, 31, 6, 0, 0), 1, 2958465.25},
        {CivilSeconds(1899, 12, 31, 23, 59, 59), 0, 0},
        {CivilSeconds(10000, 1, 1, 0, 0, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local);
        double serial = -1;
        ASSERT_EQ(QEL_ExportExcel::DateSerial(c.local, &serial), c.ok);
        if (c.ok) {
            EXPECT_EQ(serial, c.serial);
        }
    }
    // Every second of a day comes back from the serial's fraction, before and after 1970.
    for (const int64_t midnight : {CivilSeconds(1900, 2, 28, 0, 0, 0), CivilSeconds(1969, 12, 31, 0, 0, 0),
                                   CivilSeconds(2024, 3, 5, 0, 0, 0)}) {
        double first = 0;
        ASSERT_EQ(QEL_ExportExcel::DateSerial(midnight, &first), 1);
        for (int64_t second = 0; second < 86400; ++second) {
            double serial = 0;
            ASSERT_EQ(QEL_ExportExcel::DateSerial(midnight + second, &serial), 1);
            ASSERT_EQ(std::floor(serial), first) << second;
            ASSERT_EQ(std::llround((serial - first) * 86400), second) << midnight;
        }
    }
}

// Date cells read back as the local times the platform gives, also on the days the offset changes
// (the hour that repeats included); times before 1900 or unknown leave the cell empty.
TEST(QEL_ExportExcel, DateCellsAreTheLocalTimes) {
    ScopedTimeZone zone("Europe/Berlin");
    struct Times {
        int64_t created;
        int64_t modified;
        int64_t accessed; // INT64_MIN: not known (0)
    };
    const Times times[] = {
        // 2024-03-31 01:30 UTC is 03:30 just after clocks go forward; the day before has one offset.
        {1711848600, 1711800000, 1711800001},
        // 2024-10-27 00:30 and 01:30 UTC are both 02:30 local.
        {1729989000, 1729992600, INT64_MIN},
        // 1900-02-28 and 1900-03-01 (local time was UTC+1), and a time before 1900.
        {CivilSeconds(1900, 2, 28, 22, 59, 59), CivilSeconds(1900, 2, 28, 23, 0, 0),
         CivilSeconds(1850, 6, 1, 12, 0, 0)},
    };
    ZOT_SearchReport report;
    report.SetReportTitle("Dates");
    const uint32_t dir = report.GetPathHash()->GetPathId("/d");
    auto abs = [](int64_t unix) { return unix == INT64_MIN ? 0 : ZOT_AbsTimeFromUnix(unix, 0); };
    for (const Times& t : times) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = "f";
        record.pathId = dir;
        record.fileDate.creationTime = abs(t.created);
        record.fileDate.lastWriteTime = abs(t.modified);
        record.fileDate.lastAccessTime = abs(t.accessed);
        ASSERT_EQ(report.AddResultRecord(record, nullptr, nullptr), 1);
    }
    TempDir dir2;
    const std::string path = dir2.Path() + "/dates.xlsx";
    QEL_ExportSettings settings;
    settings.format = QEL_FORMAT_EXCEL;
    settings.mode = QEL_REPORT_FULL;
    QEL_ReportExport exporter(&report, settings);
    uint32_t error = 0;
    ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;
    const std::string out = PythonCheck("xlsx", path);

    // The cell the platform's conversion says: a date cell, or empty before 1900 and for time 0.
    auto cell = [](uint64_t absTime) -> std::string {
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        if (absTime == 0 || !ZOT_ConvertAbsTime(absTime, &date, &time) || date.year < 1900) return "null";
        char text[64];
        snprintf(text, sizeof(text), "{\"d\": \"%04u-%02u-%02uT%02u:%02u:%02u\"}", date.year, date.month,
                 date.day, time.hour, time.minute, time.second);
        return text;
    };
    // Columns: name, size, type, modified, created, accessed.
    for (const Times& t : times) {
        const std::string want = "[{\"s\": \"/d/f\"}, {\"n\": 0}, {\"s\": \"File\"}, " +
                                 cell(abs(t.modified)) + ", " + cell(abs(t.created)) + ", " +
                                 cell(abs(t.accessed)) + ",";
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
    }
    // The oracle is not blind to the cases above.
    EXPECT_NE(out.find("\"1900-03-01T00:00:00\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"2024-03-31T03:30:00\""), std::string::npos) << out;
    EXPECT_EQ(cell(abs(1729989000)), cell(abs(1729992600)));
}
