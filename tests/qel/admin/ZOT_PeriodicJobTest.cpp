/*
 * Checks when periodic jobs run next, and how jobs and lists of them are edited, copied and
 * stored. The schedule tests build a job, give it a next run through its serialized form, call
 * Reset, RearmIfAhead or CalcTimeLeft with an explicit current time, and compare instants in UTC.
 * Days and weeks follow local wall time, so these tests fix the time zone first. Two tests replace
 * the process-wide clock instead and must set it back to null before they end, since later tests
 * share it.
 */
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "common/ScopedTimeZone.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// "YYYY-MM-DD HH:MM[:SS]" read as UTC.
int64_t Utc(const char* text) {
    struct tm tm {};
    // Stays 0 when the text has no seconds: sscanf then stops after five fields and leaves this
    // one untouched.
    int sec = 0;
    sscanf(text, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &sec);
    // struct tm counts years from 1900 and months from 0, so 2024-01 becomes 124 and 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_sec = sec;
    // timegm ignores the time zone in force; mktime would read the text as Berlin time and shift
    // each expected value by one or two hours.
    return static_cast<int64_t>(timegm(&tm));
}

// Used for failure messages. The zone name is included because in the repeated autumn hour 02:30
// CEST and 02:30 CET would otherwise look the same.
std::string LocalText(int64_t instant) {
    time_t t = static_cast<time_t>(instant);
    struct tm tm {};
    localtime_r(&t, &tm);
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M %Z", &tm);
    return text;
}

// Units 1 to 4 are minutes, hours, days and weeks; week days run from 1 for Sunday to 7 for
// Saturday. The job comes back without a next run, so a test that needs one calls Arm afterwards.
ZOT_PeriodicJob MakeJob(uint32_t units, uint32_t value, uint32_t day, const char* time) {
    ZOT_PeriodicJob job("Nightly");
    job.SetEnabled(1);
    job.SetTimeUnits(units);
    job.SetTimeValue(value);
    job.SetDayOfWeek(day);
    job.SetTimeOfDay(time);
    return job;
}

// Sets the schedule word through the serialized form (it has no setter).
void Arm(ZOT_PeriodicJob& job, int64_t nextRun) {
    // The object holds nothing but NextRun, and Deserialize leaves members without a field as they
    // are, so the schedule set by MakeJob survives. A failed ASSERT in here ends this helper, not
    // the test that called it.
    ZOT_ConfigObj obj("Job");
    obj.AddField("NextRun", static_cast<uint64_t>(nextRun));
    ASSERT_TRUE(job.Deserialize(&obj));
}

// Time in the clock tests stands still until a test assigns a new value here.
int64_t g_fakeNow = 0;
int64_t FakeClock() {
    return g_fakeNow;
}

} // namespace

// Every case runs in Europe/Berlin: CET (UTC+1) in winter, CEST (UTC+2) from the last Sunday of
// March 02:00 to the last Sunday of October 03:00.
TEST(ZOT_PeriodicJob, ResetFollowsEveryScheduleKind) {
    ScopedTimeZone zone("Europe/Berlin");
    // A run already past serves as the base of a grid: ten minutes armed at 09:00 and reset at
    // 09:35 give 09:40, not 09:45. Day steps use the calendar, so three days after 27 February is
    // 1 March in 2024 and 2 March in 2023.
    struct Case {
        const char* what;
        uint32_t units;
        uint32_t value;
        // The rows for minutes, hours and days carry a 2 here that has no effect; just the week
        // rows (units 4) depend on it.
        uint32_t day;
        // Local wall time, unlike the three UTC columns below. 09:00 in Berlin is 08:00 UTC on 30
        // March 2024 and 07:00 UTC a day later, so a daily job moves by 23 hours there and by 25
        // in autumn.
        const char* time;
        const char* armedUtc; // null: not armed
        const char* nowUtc;
        // 02:30 does not exist on 31 March 2024, so that run falls on 01:30 UTC, which is 03:30
        // local time. On 27 October 02:30 comes twice; the first, 00:30 UTC, is used, and a Reset
        // at that instant goes on to 28 October instead of the second one an hour later.
        const char* expectedUtc;
    } const cases[] = {
        {"minutes from now", 1, 15, 2, "00:00", nullptr, "2024-01-10 09:00", "2024-01-10 09:15"},
        {"minutes keep their grid", 1, 10, 2, "00:00", "2024-01-10 09:00", "2024-01-10 09:35",
         "2024-01-10 09:40"},
        {"hours when due", 2, 2, 2, "00:00", "2024-01-10 09:00", "2024-01-10 09:00:30", "2024-01-10 11:00"},
        {"hours are elapsed time over the spring change", 2, 1, 2, "00:00", "2024-03-31 00:30",
         "2024-03-31 00:30:05", "2024-03-31 01:30"},
        {"day: today when still ahead", 3, 1, 2, "09:00", nullptr, "2024-01-31 07:00", "2024-01-31 08:00"},
        {"day: strictly after now", 3, 1, 2, "09:00", nullptr, "2024-01-31 08:00", "2024-02-01 08:00"},
        {"day over a month end", 3, 1, 2, "23:30", "2024-01-31 22:30", "2024-01-31 22:30",
         "2024-02-01 22:30"},
        {"day onto a leap day", 3, 1, 2, "09:00", "2024-02-28 08:00", "2024-02-28 08:00", "2024-02-29 08:00"},
        {"day in a common year", 3, 1, 2, "09:00", "2023-02-28 08:00", "2023-02-28 08:00",
         "2023-03-01 08:00"},
        {"three days over a leap day", 3, 3, 2, "09:00", "2024-02-27 08:00", "2024-02-27 08:01",
         "2024-03-01 08:00"},
        {"three days in a common year", 3, 3, 2, "09:00", "2023-02-27 08:00", "2023-02-27 08:01",
         "2023-03-02 08:00"},
        {"day over the year end", 3, 1, 2, "00:15", "2024-12-30 23:15", "2024-12-30 23:15",
         "2024-12-31 23:15"},
        {"day keeps the wall time in spring (23 h)", 3, 1, 2, "09:00", "2024-03-30 08:00", "2024-03-30 08:00",
         "2024-03-31 07:00"},
        {"day keeps the wall time in autumn (25 h)", 3, 1, 2, "09:00", "2024-10-26 07:00", "2024-10-26 07:00",
         "2024-10-27 08:00"},
        {"time in the spring gap runs after it", 3, 1, 2, "02:30", "2024-03-30 01:30", "2024-03-30 01:30",
         "2024-03-31 01:30"},
        {"day after the gap is normal again", 3, 1, 2, "02:30", "2024-03-31 01:30", "2024-03-31 01:30",
         "2024-04-01 00:30"},
        {"repeated hour runs at its first occurrence", 3, 1, 2, "02:30", "2024-10-26 00:30",
         "2024-10-26 00:30", "2024-10-27 00:30"},
        {"and once only", 3, 1, 2, "02:30", "2024-10-27 00:30", "2024-10-27 00:30", "2024-10-28 01:30"},
        {"missed runs are skipped", 3, 1, 2, "09:00", "2024-01-01 08:00", "2024-01-10 11:00",
         "2024-01-11 08:00"},
        {"edited schedule starts from now", 3, 1, 2, "18:00", "2024-01-11 08:00", "2024-01-10 11:00",
         "2024-01-10 17:00"},
        {"week: next Monday", 4, 1, 2, "08:00", nullptr, "2024-01-07 11:00", "2024-01-08 07:00"},
        {"week: same day while ahead", 4, 1, 4, "08:00", nullptr, "2024-01-10 06:00", "2024-01-10 07:00"},
        {"week: same day once past", 4, 1, 4, "08:00", nullptr, "2024-01-10 07:00", "2024-01-17 07:00"},
        {"two weeks", 4, 2, 4, "08:00", "2024-01-10 07:00", "2024-01-10 07:00", "2024-01-24 07:00"},
        {"week over the spring change", 4, 1, 1, "10:00", "2024-03-24 09:00", "2024-03-24 09:00",
         "2024-03-31 08:00"},
        {"Saturday late in a leap February", 4, 1, 7, "23:59", nullptr, "2024-02-26 12:00",
         "2024-03-02 22:59"},
    };
    for (const Case& c : cases) {
        ZOT_PeriodicJob job = MakeJob(c.units, c.value, c.day, c.time);
        if (c.armedUtc) Arm(job, Utc(c.armedUtc));
        // The result must lie strictly after now: a daily 09:00 job reset at exactly 09:00 gets
        // the next day, otherwise it would be due again at once.
        ASSERT_TRUE(job.Reset(Utc(c.nowUtc))) << c.what;
        EXPECT_EQ(job.GetNextRun(), Utc(c.expectedUtc)) << c.what << ": got " << LocalText(job.GetNextRun())
                                                        << ", expected " << LocalText(Utc(c.expectedUtc));
    }
}

// A clock set back (here from 2026-12-20 02:59:50 local, the runs of that night already made, to an
// earlier time) leaves the next run late by the jump: it is pulled back to the first run of its grid
// after the new time. A next run within one period of now is no jump and stays.
TEST(ZOT_PeriodicJob, RearmIfAheadPullsBackARunLeftLateByAClockSetBack) {
    ScopedTimeZone zone("Europe/Berlin");
    // Stepping back keeps the grid. Every 15 minutes armed for 02:05 has points at :05, :20, :35
    // and :50, so at 11:00 the answer is 11:05; armed for 02:00, 11:00 itself is a point but not
    // after now, which gives 11:15. Three days armed for 30 December passes the 27th, 24th and
    // 21st.
    struct Case {
        const char* what;
        uint32_t units;
        uint32_t value;
        uint32_t day;
        const char* time;
        const char* armedUtc; // null: not armed
        const char* nowUtc;
        // The limit is one full period of the job: 15 minutes ahead is left alone for a 15-minute
        // job, as are 13 days for a job that runs every two weeks.
        const char* expectedUtc; // null: unchanged
    } const cases[] = {
        {"every minute", 1, 1, 2, "00:00", "2026-12-20 02:00", "2026-12-18 11:00", "2026-12-18 11:01"},
        {"minutes keep their grid", 1, 15, 2, "00:00", "2026-12-20 02:05", "2026-12-18 11:00",
         "2026-12-18 11:05"},
        {"a run exactly at now is not after it", 1, 15, 2, "00:00", "2026-12-20 02:00", "2026-12-18 11:00",
         "2026-12-18 11:15"},
        {"hours keep their grid", 2, 2, 2, "00:00", "2026-12-20 03:00", "2026-12-18 11:00",
         "2026-12-18 13:00"},
        {"a year back", 1, 1, 2, "00:00", "2027-01-01 00:00", "2026-01-01 00:00:30", "2026-01-01 00:01"},
        {"daily", 3, 1, 2, "02:00", "2026-12-21 01:00", "2026-12-18 11:00", "2026-12-19 01:00"},
        {"daily back over the autumn change", 3, 1, 2, "09:00", "2026-11-02 08:00", "2026-10-20 10:00",
         "2026-10-21 07:00"},
        {"three days keep their grid", 3, 3, 2, "09:00", "2026-12-30 08:00", "2026-12-18 12:00",
         "2026-12-21 08:00"},
        {"weekly on Monday", 4, 1, 2, "08:00", "2026-12-28 07:00", "2026-12-18 11:00", "2026-12-21 07:00"},
        {"daily ten years back", 3, 1, 2, "09:00", "2036-12-20 08:00", "2026-12-18 12:00",
         "2026-12-19 08:00"},
        {"minutes one period ahead", 1, 15, 2, "00:00", "2026-12-18 11:15", "2026-12-18 11:00", nullptr},
        {"daily one day ahead", 3, 1, 2, "09:00", "2026-12-19 08:00", "2026-12-18 08:00", nullptr},
        {"two weeks within their period", 4, 2, 2, "08:00", "2026-12-28 07:00", "2026-12-15 07:00", nullptr},
        {"due", 3, 1, 2, "09:00", "2026-12-18 08:00", "2026-12-18 12:00", nullptr},
        {"not armed", 3, 1, 2, "09:00", nullptr, "2026-12-18 12:00", nullptr},
        {"invalid schedule", 3, 1, 2, "25:00", "2026-12-30 08:00", "2026-12-18 12:00", nullptr},
    };
    for (const Case& c : cases) {
        ZOT_PeriodicJob job = MakeJob(c.units, c.value, c.day, c.time);
        if (c.armedUtc) Arm(job, Utc(c.armedUtc));
        // Kept because the rows without an expected time demand that the next run is left exactly
        // as it was.
        const int64_t before = job.GetNextRun();
        // Returns 1 when the run was moved. A due, unarmed or invalid job gives 0 and is not
        // changed, so an invalid schedule keeps its next run here, whereas the failing calls in
        // InvalidSchedulesFailToArm end with it at 0.
        EXPECT_EQ(job.RearmIfAhead(Utc(c.nowUtc)), c.expectedUtc ? 1 : 0) << c.what;
        const int64_t expected = c.expectedUtc ? Utc(c.expectedUtc) : before;
        EXPECT_EQ(job.GetNextRun(), expected)
            << c.what << ": got " << LocalText(job.GetNextRun()) << ", expected " << LocalText(expected);
    }
}

TEST(ZOT_PeriodicJob, CalcTimeLeftCountsDownToZero) {
    ScopedTimeZone zone("Europe/Berlin");
    ZOT_PeriodicJob job = MakeJob(3, 1, 2, "09:00");
    // Starts at a value that no case expects, so a call that did not write its result would be
    // noticed.
    uint64_t left = 123;
    // Not armed: the first call arms it (today 09:00 CET = 08:00 UTC).
    ASSERT_TRUE(job.CalcTimeLeft(&left, Utc("2024-01-10 07:00")));
    EXPECT_EQ(left, 3600u);
    // Once the run is due the answer stays 0, even two days later: the unsigned difference must
    // not wrap around, and CalcTimeLeft does not move an overdue run on. That is left to Reset.
    struct Case {
        const char* nowUtc;
        uint64_t left;
    } const cases[] = {{"2024-01-10 07:59:59", 1}, {"2024-01-10 08:00", 0}, {"2024-01-12 08:00", 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(job.CalcTimeLeft(&left, Utc(c.nowUtc)));
        EXPECT_EQ(left, c.left) << c.nowUtc;
    }
}

TEST(ZOT_PeriodicJob, InvalidSchedulesFailToArm) {
    // The hour may have one digit but the minute needs two, so "9:5" fails while "9:05" is
    // accepted further down. The limit of 100 years applies to the whole period: 40000 days are
    // about 109 years.
    struct Case {
        const char* what;
        uint32_t units;
        uint32_t value;
        uint32_t day;
        const char* time;
    } const cases[] = {
        {"period 0", 1, 0, 2, "09:00"},
        {"units 0", 0, 1, 2, "09:00"},
        {"units 5", 5, 1, 2, "09:00"},
        {"hour 24", 3, 1, 2, "24:00"},
        {"minute 60", 3, 1, 2, "09:60"},
        {"one minute digit", 3, 1, 2, "9:5"},
        {"seconds", 3, 1, 2, "09:00:00"},
        {"letters", 3, 1, 2, "ab:cd"},
        {"empty time", 3, 1, 2, ""},
        {"three hour digits", 3, 1, 2, "009:00"},
        {"week day 0", 4, 1, 0, "09:00"},
        {"week day 8", 4, 1, 8, "09:00"},
        {"beyond 100 years", 1, 0xFFFFFFFF, 2, "09:00"},
        {"days beyond 100 years", 3, 40000, 2, "09:00"},
    };
    for (const Case& c : cases) {
        ZOT_PeriodicJob job = MakeJob(c.units, c.value, c.day, c.time);
        // Armed for 1000 and asked at 5000, the job would be due if its schedule were valid. The
        // nonzero start also shows that the next run is really cleared to 0 by the failing calls.
        Arm(job, 1000);
        uint64_t left = 77;
        EXPECT_FALSE(job.IsScheduleValid()) << c.what;
        EXPECT_FALSE(job.CalcTimeLeft(&left, 5000)) << c.what;
        // A failed call leaves the caller's variable alone, so the return value has to be checked
        // before the time is used.
        EXPECT_EQ(left, 77u) << c.what;
        EXPECT_FALSE(job.Reset(5000)) << c.what;
        EXPECT_EQ(job.GetNextRun(), 0) << c.what;
    }
    // The units decide which fields count: a day job ignores the week day, minutes ignore the time.
    EXPECT_TRUE(MakeJob(3, 1, 0, "9:05").IsScheduleValid());
    EXPECT_TRUE(MakeJob(1, 5, 99, "garbage").IsScheduleValid());
}

TEST(ZOT_PeriodicJob, IsReadyUsesTheProcessClock) {
    ScopedTimeZone zone("UTC");
    ZOT_PeriodicJob::SetClock(FakeClock);
    ZOT_PeriodicJob job = MakeJob(2, 1, 2, "00:00");
    g_fakeNow = Utc("2024-05-01 10:00");
    EXPECT_FALSE(job.IsReady()); // arms for 11:00
    g_fakeNow = Utc("2024-05-01 10:59:59");
    EXPECT_FALSE(job.IsReady());
    // Ready at the very second of the run, because the time left is then 0.
    g_fakeNow = Utc("2024-05-01 11:00");
    EXPECT_TRUE(job.IsReady());
    // IsReady does not advance the schedule, so the caller has to call Reset after a run;
    // otherwise the job would stay ready. The new run is one hour after the old one.
    ASSERT_TRUE(job.Reset());
    EXPECT_EQ(job.GetNextRun(), Utc("2024-05-01 12:00"));
    EXPECT_FALSE(job.IsReady());
    job.SetTimeValue(0);
    EXPECT_FALSE(job.IsReady()); // CalcTimeLeft fails
    // Null brings back the real clock, which the next line confirms by a time later than the start
    // of 2024. Left in place, FakeClock would freeze time for the tests that follow.
    ZOT_PeriodicJob::SetClock(nullptr);
    EXPECT_GT(ZOT_PeriodicJob::Now(), Utc("2024-01-01 00:00"));
}

TEST(ZOT_PeriodicJob, StatusStringNamesTheStateOrTheNextRun) {
    ScopedTimeZone zone("Europe/Berlin");
    ZOT_PeriodicJob::SetClock(FakeClock);
    g_fakeNow = Utc("2024-07-01 10:00");
    ZOT_PeriodicJob job = MakeJob(3, 1, 2, "18:30");
    char text[260];
    ASSERT_TRUE(job.BuildStatusString(text, sizeof(text)));
    // The job was never armed, so the next run is worked out from the clock: 10:00 UTC is 12:00 in
    // Berlin, and 18:30 is still ahead that day. The text shows local time.
    EXPECT_STREQ(text, "2024-07-01 18:30");
    job.SetRunning(1);
    job.BuildStatusString(text, sizeof(text));
    EXPECT_STREQ(text, "Running");
    // The job is still marked as running at this point, which proves that Disabled takes
    // precedence over Running.
    job.SetEnabled(0);
    job.BuildStatusString(text, sizeof(text));
    EXPECT_STREQ(text, "Disabled");
    job.SetEnabled(1);
    job.SetRunning(0);
    job.SetTimeOfDay("99:99");
    job.BuildStatusString(text, sizeof(text));
    EXPECT_STREQ(text, "Invalid Schedule");
    // Room for four characters and the terminating zero: a text that is too long is cut and still
    // terminated.
    char small[5];
    job.SetEnabled(0);
    job.BuildStatusString(small, sizeof(small));
    EXPECT_STREQ(small, "Disa");
    ZOT_PeriodicJob::SetClock(nullptr);
}

TEST(ZOT_PeriodicJob, ScheduledCommandsAreASetOfIds) {
    ZOT_PeriodicJob job;
    EXPECT_TRUE(job.AddCommand(7));
    // Adding an id twice succeeds without a second item, and deleting an absent one further down
    // succeeds too, so callers need not check first.
    EXPECT_TRUE(job.AddCommand(7));
    EXPECT_EQ(job.GetScheduledCommands()->Count(), 1u);
    EXPECT_TRUE(job.IsCommandScheduled(7));
    EXPECT_FALSE(job.IsCommandScheduled(8));
    EXPECT_TRUE(job.DeleteCommand(7));
    EXPECT_EQ(job.GetScheduledCommands()->Count(), 0u);
    EXPECT_TRUE(job.DeleteCommand(7));
    // An item whose value differs from its id does not count as scheduled, and AddCommand appends a
    // proper one after it.
    job.GetScheduledCommands()->AddItemToTail(uint32_t(99), uint32_t(3));
    EXPECT_FALSE(job.IsCommandScheduled(3));
    EXPECT_TRUE(job.AddCommand(3));
    // Both items have the id 3, with the values 99 and 3. The lookup after the deletion finds
    // value 3, so the one with 99 was removed.
    EXPECT_EQ(job.GetScheduledCommands()->Count(), 2u);
    EXPECT_TRUE(job.DeleteCommand(3)); // the first item with the id, whatever its value
    uint32_t value = 0;
    ASSERT_TRUE(job.GetScheduledCommands()->GetItem(3u, &value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(job.DeleteAllCommands());
    EXPECT_EQ(job.GetScheduledCommands()->Count(), 0u);
    // Clearing restarts the numbering of items as well as removing them.
    EXPECT_EQ(job.GetScheduledCommands()->GetNextItemId(), 0u);
}

TEST(ZOT_PeriodicJob, CopiesAndRoundTripCarryEveryField) {
    // A quote, a semicolon and a two-byte UTF-8 letter test that the name is neither cut nor
    // altered on its way through the config tree.
    ZOT_PeriodicJob job("Weekly \"report\"; \xC3\xBC");
    job.SetEnabled(1);
    job.SetRunning(1);
    job.SetStartNow(1);
    job.SetJobId(41);
    job.SetTimeUnits(4);
    job.SetTimeValue(3);
    job.SetDayOfWeek(6);
    job.SetTimeOfDay("07:45");
    job.SetStartMode(1);
    // Added out of numeric order, so a copy that sorted its commands would fail the item-by-item
    // comparison.
    job.AddCommand(5);
    job.AddCommand(2);
    Arm(job, 1700000000);

    auto expectSame = [](const ZOT_PeriodicJob& a, const ZOT_PeriodicJob& b) {
        EXPECT_EQ(a.IsEnabled(), b.IsEnabled());
        EXPECT_EQ(a.IsRunning(), b.IsRunning());
        EXPECT_EQ(a.GetStartNow(), b.GetStartNow());
        EXPECT_EQ(a.GetJobId(), b.GetJobId());
        EXPECT_STREQ(a.GetJobName(), b.GetJobName());
        EXPECT_EQ(a.GetTimeUnits(), b.GetTimeUnits());
        EXPECT_EQ(a.GetTimeValue(), b.GetTimeValue());
        EXPECT_EQ(a.GetDayOfWeek(), b.GetDayOfWeek());
        EXPECT_STREQ(a.GetTimeOfDay(), b.GetTimeOfDay());
        EXPECT_EQ(a.GetStartMode(), b.GetStartMode());
        EXPECT_EQ(a.GetNextRun(), b.GetNextRun());
        // The equal count is checked first because the loop below stops at the end of the shorter
        // list and would miss extra items.
        ASSERT_EQ(a.GetScheduledCommands()->Count(), b.GetScheduledCommands()->Count());
        auto* x = a.GetScheduledCommands()->GetHead();
        auto* y = b.GetScheduledCommands()->GetHead();
        for (; x && y; x = x->GetNext(), y = y->GetNext()) {
            EXPECT_EQ(x->GetId(), y->GetId());
            EXPECT_EQ(x->GetData(), y->GetData());
        }
    };
    ZOT_PeriodicJob copy(job);
    expectSame(job, copy);
    // Emptying the copy must leave the original's two commands in place; a shared list would lose
    // them for both.
    copy.DeleteAllCommands(); // the copy owns its own items
    EXPECT_EQ(job.GetScheduledCommands()->Count(), 2u);
    ZOT_PeriodicJob content;
    ASSERT_TRUE(content.SetContent(&job));
    expectSame(job, content);
    EXPECT_FALSE(content.SetContent(nullptr));

    ZOT_ConfigObj tree("Job");
    ASSERT_TRUE(job.Serialize(&tree));
    ZOT_PeriodicJob read;
    ASSERT_TRUE(read.Deserialize(&tree));
    expectSame(job, read);
}

TEST(ZOT_PeriodicJobs, LookupsAndIds) {
    ZOT_PeriodicJobs jobs;
    ZOT_PeriodicJob* first = nullptr;
    ZOT_PeriodicJob* second = nullptr;
    ASSERT_TRUE(jobs.AddJobA("daily", &first));
    ASSERT_TRUE(jobs.AddJobA("weekly", &second));
    EXPECT_FALSE(jobs.AddJobA("", nullptr));
    EXPECT_FALSE(jobs.AddJobA(nullptr, nullptr));
    EXPECT_EQ(first->GetJobId(), 0u);
    // Ids are handed out in order of adding, starting from 0, so 0 is a valid job id and can't
    // serve as a mark for "none".
    EXPECT_EQ(second->GetJobId(), 1u);
    // An unnamed item is never found by name.
    jobs.AddItemToTail(new ZOT_PeriodicJob(), uint32_t(9));
    ZOT_PeriodicJob* found = nullptr;
    EXPECT_TRUE(jobs.GetJob("weekly", &found));
    EXPECT_EQ(found, second);
    // The unsigned literal selects the lookup by id; the string calls around it search by name.
    EXPECT_TRUE(jobs.GetJob(9u, &found));
    // A marker address that is compared but never dereferenced. It shows that a failed lookup
    // leaves the caller's pointer unchanged, so an old pointer must not be mistaken for a hit. The
    // name search also distinguishes upper and lower case.
    found = reinterpret_cast<ZOT_PeriodicJob*>(0x1);
    EXPECT_FALSE(jobs.GetJob("Weekly", &found));
    EXPECT_EQ(found, reinterpret_cast<ZOT_PeriodicJob*>(0x1));
    EXPECT_FALSE(jobs.GetJob(nullptr, &found));
    EXPECT_FALSE(jobs.IsJobExists(""));
    EXPECT_TRUE(jobs.IsJobExists("daily"));
    EXPECT_TRUE(jobs.DeleteJob(0));
    // Unlike DeleteCommand, deleting a job that is no longer there is reported as a failure.
    EXPECT_FALSE(jobs.DeleteJob(0));
    EXPECT_TRUE(jobs.ClearAll());
    EXPECT_EQ(jobs.Count(), 0u);
    EXPECT_EQ(jobs.GetNextItemId(), 0u);
}

TEST(ZOT_PeriodicJobs, RoundTripKeepsIdsNamesAndTheNextId) {
    ZOT_PeriodicJobs jobs;
    ZOT_PeriodicJob* job = nullptr;
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(jobs.AddJobA(name, &job));
    // After the loop the pointer refers to the job added last, "c" with id 2.
    job->AddCommand(12);
    // Removing "b" leaves a gap between the ids 0 and 2. The ids must come back with that gap, not
    // renumbered, as other data may refer to a job by its id.
    jobs.DeleteJob(1);
    ZOT_ConfigObj tree("PeriodicJobs");
    ASSERT_TRUE(jobs.Serialize(&tree));
    ZOT_PeriodicJobs read;
    ASSERT_TRUE(read.Deserialize(&tree));
    ASSERT_EQ(read.Count(), 2u);
    ZOT_PeriodicJob* c = nullptr;
    ASSERT_TRUE(read.GetJob("c", &c));
    EXPECT_EQ(c->GetJobId(), 2u);
    EXPECT_TRUE(c->IsCommandScheduled(12));
    // One above the highest id in use, so a job added after loading can't collide with "c".
    EXPECT_EQ(read.GetNextItemId(), 3u);

    // Two jobs with one id are refused and leave the list empty.
    ZOT_ConfigObj twice("PeriodicJobs");
    twice.AddConfigObj("x")->AddField("JobId", uint32_t(4));
    twice.AddConfigObj("y")->AddField("JobId", uint32_t(4));
    ZOT_CaptureLogSink log;
    // The list still holds the two jobs read above; the failed read discards these as well, so a
    // caller can't go on with a mixture of old and new jobs.
    EXPECT_FALSE(read.Deserialize(&twice));
    EXPECT_EQ(read.Count(), 0u);
    EXPECT_TRUE(log.Contains("invalid periodic job", 5));
}

// The count of saved edits travels with the job; an object without it (an older peer's) leaves it as it
// was, a field of a later version is passed over, and a job listed or loaded without one starts at 1 so
// that its first edit is checked.
TEST(ZOT_PeriodicJob, TheRevisionTravelsAndOtherPeersObjectsStillRead) {
    ZOT_PeriodicJob sent("nightly");
    sent.SetJobId(4);
    sent.SetRevision(7);
    sent.SetTimeValue(5);
    ZOT_ConfigObj obj("PeriodicJob");
    ASSERT_EQ(sent.Serialize(&obj), 1);
    ZOT_PeriodicJob read;
    ASSERT_EQ(read.Deserialize(&obj), 1);
    EXPECT_EQ(read.GetRevision(), 7u);

    // RemoveField detaches the field and hands it to the caller, who has to delete it.
    delete obj.RemoveField("Revision");
    ASSERT_EQ(obj.AddField("FieldOfALaterVersion", "x"), 1);
    ZOT_PeriodicJob older;
    // Neither the 7 that was sent nor the 1 that a list assigns, so the check below can tell a
    // kept value from a replaced one.
    older.SetRevision(3);
    ASSERT_EQ(older.Deserialize(&obj), 1);
    EXPECT_EQ(older.GetRevision(), 3u);
    // The time value was read although the object contains an unknown field, so such a field is
    // skipped without ending the read.
    EXPECT_EQ(older.GetTimeValue(), 5u);

    ZOT_PeriodicJobs jobs;
    ZOT_PeriodicJob* added = nullptr;
    ASSERT_EQ(jobs.AddJobA("added", &added), 1);
    EXPECT_EQ(added->GetRevision(), 1u);
    ZOT_ConfigObj list("PeriodicJobs");
    ZOT_ConfigObj* child = list.AddConfigObj("Job");
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(older.Serialize(child), 1);
    // Serialize has just written the 3 of this job; it is taken out so that the list has to supply
    // the starting value itself.
    delete child->RemoveField("Revision");
    ZOT_PeriodicJobs loaded;
    ASSERT_EQ(loaded.Deserialize(&list), 1);
    ZOT_PeriodicJob* stored = nullptr;
    ASSERT_EQ(loaded.GetJob("nightly", &stored), 1);
    EXPECT_EQ(stored->GetRevision(), 1u);

    // One that does not read (a hand-edited file) is not known: the job and the list stay.
    ASSERT_EQ(child->AddField("Revision", "seven"), 1);
    ZOT_PeriodicJobs handEdited;
    ASSERT_EQ(handEdited.Deserialize(&list), 1);
    ASSERT_EQ(handEdited.GetJob("nightly", &stored), 1);
    // The pointer now refers to the job in the second list. An unreadable revision is treated like
    // an absent one and gives 1 again.
    EXPECT_EQ(stored->GetRevision(), 1u);
}
