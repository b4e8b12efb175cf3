/*
 * Checks the header record of a search report: its text form, its bounded text fields, the time
 * worked out from its date and time texts, and its comparing, copying and cloning. Each test
 * builds its own records, so no test relies on another. Expected times come from the Local helper,
 * so they are built from the same date parts that the record has to read out of its texts. Two
 * tests pin the clock for their own scope, which keeps their results independent of the day they
 * run.
 */
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "qel/QelRecordFields.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Parts left out default to 0, so Local(2024, 3, 5) is midnight at the start of 5 March 2024 and
// Local(2024, 3, 25, 10) is ten o'clock sharp.
uint64_t Local(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0, uint32_t minute = 0,
               uint32_t second = 0) {
    tagZOT_DATE date{year, month, day, 0};
    tagZOT_TIME time{hour, minute, second, 0};
    return ZOT_MakeAbsTime(&date, &time);
}

} // namespace

TEST(ZOT_SearchReportInfo, EveryFieldSurvivesSerialize) {
    ZOT_SearchReportInfo info;
    QelFillFields(info);
    ZOT_ConfigObj object("Info");
    ASSERT_EQ(info.Serialize(&object), 1);
    // The second record starts fresh, so a field that one of the two calls skips keeps its default
    // here and shows up as a difference between the dumps.
    ZOT_SearchReportInfo back;
    ASSERT_EQ(back.Deserialize(&object), 1);
    EXPECT_EQ(QelDumpFields(back), QelDumpFields(info));

    // A malformed number is refused, not read as 0.
    ZOT_ConfigObj bad("Info");
    bad.AddField("ResultCount", "12x");
    ZOT_SearchReportInfo other;
    // The count is preset to 5 so that the last check can tell a refused value from one read as 0
    // or cut to 12: a failed read must leave the field as it was.
    other.SetResultCount(5);
    EXPECT_EQ(other.Deserialize(&bad), 0);
    EXPECT_EQ(other.GetResultCount(), 5u);
}

TEST(ZOT_SearchReportInfo, TextSettersAreBounded) {
    const std::string longText(5000, 'x');
    // Each row pairs a setter with its getter through member pointers, so one loop covers the text
    // fields. The capacity includes the terminating zero: 260 leaves room for 259 characters.
    struct Case {
        const char* name;
        void (ZOT_SearchReportInfo::*set)(const char*);
        const char* (ZOT_SearchReportInfo::*get)() const;
        size_t capacity;
    } cases[] = {
        {"StatusString", &ZOT_SearchReportInfo::SetStatusString, &ZOT_SearchReportInfo::GetStatusString, 260},
        {"FileName", &ZOT_SearchReportInfo::SetFileName, &ZOT_SearchReportInfo::GetFileName, 260},
        {"Date", &ZOT_SearchReportInfo::SetDate, &ZOT_SearchReportInfo::GetDate, 64},
        {"Time", &ZOT_SearchReportInfo::SetTime, &ZOT_SearchReportInfo::GetTime, 64},
        {"GlobalId", &ZOT_SearchReportInfo::SetGlobalId, &ZOT_SearchReportInfo::GetGlobalId, 64},
        {"HostName", &ZOT_SearchReportInfo::SetHostName, &ZOT_SearchReportInfo::GetHostName, 260},
        {"UserName", &ZOT_SearchReportInfo::SetUserName, &ZOT_SearchReportInfo::GetUserName, 260},
        {"ReportTitle", &ZOT_SearchReportInfo::SetReportTitle, &ZOT_SearchReportInfo::GetReportTitle, 260},
        {"CommandName", &ZOT_SearchReportInfo::SetCommandName, &ZOT_SearchReportInfo::GetCommandName, 260},
        {"Label", &ZOT_SearchReportInfo::SetLabel, &ZOT_SearchReportInfo::GetLabel, 260},
        {"InputSignature", &ZOT_SearchReportInfo::SetInputSignature, &ZOT_SearchReportInfo::GetInputSignature,
         260},
        {"InputDescription", &ZOT_SearchReportInfo::SetInputDescription,
         &ZOT_SearchReportInfo::GetInputDescription, 260},
    };
    // 6000 bytes in all, more than the largest capacity. The capacities are even, so the last
    // usable byte falls in the middle of a two-byte character and forces the setter to step back.
    std::string accented;
    for (int i = 0; i < 3000; ++i)
        accented += "\xC3\xA9"; // two bytes a character
    for (const Case& c : cases) {
        ZOT_SearchReportInfo info;
        (info.*c.set)(longText.c_str());
        EXPECT_EQ(std::string((info.*c.get)()), std::string(c.capacity - 1, 'x')) << c.name;
        // Cut before the character that does not fit whole, never in its middle.
        (info.*c.set)(accented.c_str());
        // With 260 bytes, 259 / 2 * 2 gives 258, that is 129 whole characters; with 64 bytes it
        // gives 62. One byte of room stays unused.
        EXPECT_EQ(std::string((info.*c.get)()), accented.substr(0, (c.capacity - 1) / 2 * 2)) << c.name;
        (info.*c.set)(nullptr);
        // The field still holds the long text from the step before, so null has to clear it and
        // not just be ignored.
        EXPECT_STREQ((info.*c.get)(), "") << c.name;
    }
}

TEST(ZOT_SearchReportInfo, AbsTimeIsComputedOnceAndCanBeReset) {
    // The pinned day differs from the dates used below, so a time taken from the clock instead of
    // the texts would fail the checks.
    ZOT_ScopedClockOverride clock(Local(2024, 6, 1), 0);
    ZOT_SearchReportInfo info;
    info.SetDate("2024-03-05");
    info.SetTime("07:04:09");
    const uint64_t expected = Local(2024, 3, 5, 7, 4, 9);
    EXPECT_EQ(info.GetAbsTime(), expected);
    // Stored: a later change of the texts is not seen until the time is reset.
    info.SetDate("2025-01-01");
    EXPECT_EQ(info.GetAbsTime(), expected);
    // 0 stands for "not computed yet", so the next GetAbsTime reads the texts again. Only the date
    // was changed, which is why the old time of day, 07:04:09, comes back with the new date.
    info.SetAbsTime(0);
    EXPECT_EQ(info.GetAbsTime(), Local(2025, 1, 1, 7, 4, 9));
}

TEST(ZOT_SearchReportInfo, CalcAbsTimeReadsTheDateOrders) {
    ZOT_ScopedClockOverride clock(Local(2024, 6, 1), 0);
    // An expected 0 means the date was refused. A missing or unreadable time refuses nothing and
    // counts as midnight. The start time only settles which of two possible orders is meant: with
    // 5 March as start, "03-05-2024" is read month first and "05-03-2024" day first. Its own hour,
    // 9, does not get into the result.
    struct Case {
        const char* date;
        const char* time;
        uint64_t startTime;
        uint64_t expected;
    } cases[] = {
        {"2024-03-05", "07:04:09", 0, Local(2024, 3, 5, 7, 4, 9)},
        {"2024/03/05", "07:04", 0, Local(2024, 3, 5, 7, 4)},
        {"25-03-2024", "10:00:00", 0, Local(2024, 3, 25, 10)},       // day first: 25 is no month
        {"03-25-2024", "10:00:00", 0, Local(2024, 3, 25, 10)},       // month first: 25 is no month
        {"05-03-2024", "", 0, Local(2024, 3, 5)},                    // ambiguous, no start time: day first
        {"03-05-2024", "", Local(2024, 3, 5, 9), Local(2024, 3, 5)}, // the start time decides
        {"05-03-2024", "bad", Local(2024, 3, 5, 9), Local(2024, 3, 5)},
        {"2024-13-05", "", 0, 0},
        {"2024-03-32", "", 0, 0},
        {"13-13-2024", "", 0, 0},
        {"", "07:04:09", 0, 0},
        {"20240305", "", 0, 0},
        {"2024-03-05x", "", 0, 0},
    };
    for (const Case& c : cases) {
        ZOT_SearchReportInfo info;
        info.SetDate(c.date);
        info.SetTime(c.time);
        // Has to be set before the calculation, since it is the tie-breaker for dates such as
        // "03-05-2024" that are valid in both orders.
        info.SetStartTime(c.startTime);
        EXPECT_EQ(info.CalcAbsTime(), c.expected) << c.date << " " << c.time;
    }
}

TEST(ZOT_SearchReportInfo, GlobalIdSetOnlyWhenNotEmpty) {
    ZOT_SearchReportInfo info;
    EXPECT_EQ(info.IsGlobalIdSet(), 0);
    info.SetGlobalId("a");
    EXPECT_EQ(info.IsGlobalIdSet(), 1);
    // The answer follows the text itself, so storing an empty id undoes an earlier one.
    info.SetGlobalId("");
    EXPECT_EQ(info.IsGlobalIdSet(), 0);
}

TEST(ZOT_SearchReportInfo, SameDataNeedsHostCommandAndSignature) {
    auto make = [](const char* host, const char* command, const char* signature) {
        ZOT_SearchReportInfo info;
        info.SetHostName(host);
        info.SetCommandName(command);
        info.SetInputSignature(signature);
        return info;
    };
    const ZOT_SearchReportInfo base = make("alpha", "Logs", "abc");
    // Each row after the first changes exactly one of the three texts, so a comparison that
    // forgets one of them fails on a row of its own.
    struct Case {
        ZOT_SearchReportInfo other;
        int expected;
    } cases[] = {
        {make("alpha", "Logs", "abc"), 1},
        {make("beta", "Logs", "abc"), 0},
        {make("alpha", "Mail", "abc"), 0},
        {make("alpha", "Logs", "abd"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(base.IsSameDataProcessed(&c.other), c.expected);
    EXPECT_EQ(base.IsSameDataProcessed(nullptr), 0);
    // Without a signature nothing is known about the data.
    const ZOT_SearchReportInfo none = make("alpha", "Logs", "");
    // The record is compared with itself, so even equal host, command and signature give 0 while
    // the signature is empty.
    EXPECT_EQ(none.IsSameDataProcessed(&none), 0);
}

TEST(ZOT_SearchReportInfo, StatusStringCountsResults) {
    // No results means no size part either. One result takes the singular, larger counts get
    // thousands separators, and the size is scaled by 1024: 3 << 20 bytes is 3.00 MB. A null
    // prefix adds nothing.
    struct Case {
        uint32_t count;
        uint64_t space;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {0, 0, "Results: ", "Results: No Results"},
        {1, 2048, nullptr, "1 Result, 2.00 KB"},
        {1234567, 3u << 20, "Results: ", "Results: 1,234,567 Results, 3.00 MB"},
    };
    for (const Case& c : cases) {
        ZOT_SearchReportInfo info;
        info.SetResultCount(c.count);
        info.SetResultSpace(c.space);
        char text[260];
        EXPECT_EQ(info.BuildStatusString(c.prefix, text, sizeof(text)), 1);
        EXPECT_STREQ(text, c.expected);
    }
    ZOT_SearchReportInfo info;
    info.SetResultCount(10);
    // Room for five characters and the terminator. The text is cut to "10 Re", still terminated,
    // and the return value 0 reports the cut.
    char small[6];
    EXPECT_EQ(info.BuildStatusString(nullptr, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "10 Re");
    EXPECT_EQ(info.BuildStatusString(nullptr, nullptr, 10), 0);
}

TEST(ZOT_SearchReportInfo, SetReportDataKeepsIdentityOfTheRecord) {
    ZOT_SearchReport report;
    // The cast selects the base part of the report, so the helper fills the header fields, which
    // are what SetReportData copies.
    QelFillFields(static_cast<ZOT_SearchReportInfo&>(report));

    ZOT_SearchReportInfo info;
    // These three fields belong to the record and not to the search, so they are set first and
    // must come through the copy unchanged.
    info.SetReportId(7);
    info.SetCommandId(9);
    info.SetFileName("7.qvr");
    ASSERT_EQ(info.SetReportData(&report), 1);
    EXPECT_EQ(info.GetReportId(), 7u);
    EXPECT_EQ(info.GetCommandId(), 9u);
    EXPECT_STREQ(info.GetFileName(), "7.qvr");
    EXPECT_EQ(info.GetResultCount(), report.GetResultCount());
    EXPECT_STREQ(info.GetHostName(), report.GetHostName());
    EXPECT_STREQ(info.GetInputDescription(), report.GetInputDescription());
    EXPECT_EQ(info.GetFilesPerSec(), report.GetFilesPerSec());
    EXPECT_EQ(info.SetReportData(nullptr), 0);
}

TEST(ZOT_SearchReportInfo, CloneIsIndependent) {
    auto info = std::make_unique<ZOT_SearchReportInfo>();
    QelFillFields(*info);
    std::unique_ptr<ZOT_SearchReportInfo> copy(info->Clone());
    ASSERT_TRUE(copy);
    // The dump is taken before the source is destroyed. The clone is read only afterwards, so it
    // cannot lean on memory of the source.
    const QelFieldList expected = QelDumpFields(*info);
    info.reset();
    EXPECT_EQ(QelDumpFields(*copy), expected);
}
