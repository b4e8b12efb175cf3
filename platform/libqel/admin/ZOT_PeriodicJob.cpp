/*
 * Computes when a recurring job next runs, and copies and serializes the job's fields. The result
 * sits in m_nextRun, which Reset moves forward and RearmIfAhead moves back; CalcTimeLeft, IsReady
 * and BuildStatusString read it, arming it through Reset when it is 0. A due job stays due until
 * Reset moves it on. Minute and hour periods are plain arithmetic on seconds, while day and week
 * periods go through calendar dates, which LocalInstant turns back into instants.
 */
#include "libqel/admin/ZOT_PeriodicJob.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_Fields.h"
#include "libqel/base/QEL_ValueList.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr int64_t kMaxPeriodDays = 36525; // 100 years

int64_t RealClock() {
    return static_cast<int64_t>(time(nullptr));
}

std::atomic<ZOT_PeriodicJob::ClockFunc> g_clock{nullptr};

struct CivilDate {
    int year;
    int month; // 1-12
    int day;   // 1-31
};

// Date of a UTC instant read in the process time zone.
bool LocalDate(int64_t instant, CivilDate* date, int* weekDay = nullptr) {
    time_t t = static_cast<time_t>(instant);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return false;
    *date = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
    if (weekDay) *weekDay = tm.tm_wday;
    return true;
}

// The calendar date days after date (any sign); month ends and leap days as the calendar has them.
CivilDate AddDays(const CivilDate& date, int64_t days) {
    // Counts from noon UTC on the first of the month, as UTC days are all 86400 seconds here. Jan
    // 31 plus 1 becomes Jan 1 plus 31 days, read back as Feb 1.
    struct tm tm {};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    time_t base = timegm(&tm) + static_cast<time_t>((date.day - 1 + days) * kDay);
    struct tm out {};
    gmtime_r(&base, &out);
    return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday};
}

// 0 for Sunday to 6 for Saturday, one less than the job's m_dayOfWeek.
int WeekDay(const CivilDate& date) {
    struct tm tm {};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = 12;
    time_t t = timegm(&tm);
    struct tm out {};
    gmtime_r(&t, &out);
    return out.tm_wday;
}

int64_t UtcOffsetAt(int64_t instant) {
    time_t t = static_cast<time_t>(instant);
    struct tm tm {};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

// The instant at which the local clock shows date hh:mm. The offsets in force around the date are
// tried; of those that give back the same wall time the earliest wins (a repeated hour runs once, at
// its first occurrence). When none does, the time lies in a gap and is read with the offset in force
// before the change, which lands after the gap.
int64_t LocalInstant(const CivilDate& date, int hour, int minute) {
    struct tm tm {};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    const int64_t wall = static_cast<int64_t>(timegm(&tm));
    const int64_t before = UtcOffsetAt(wall - 2 * kDay);
    const int64_t offsets[3] = {before, UtcOffsetAt(wall), UtcOffsetAt(wall + 2 * kDay)};
    bool found = false;
    int64_t best = 0;
    for (int64_t offset : offsets) {
        int64_t candidate = wall - offset;
        // An offset counts only if it is in force at the instant it yields. If clocks go from
        // UTC+2 back to UTC+1 at 03:00, 02:30 passes with both, as 00:30 and 01:30 UTC, and 00:30
        // is kept.
        if (UtcOffsetAt(candidate) == offset && (!found || candidate < best)) {
            best = candidate;
            found = true;
        }
    }
    // If clocks go from UTC+1 to UTC+2 at 02:00, 02:30 fits neither offset; wall - before is 01:30
    // UTC, which the local clock shows as 03:30.
    return found ? best : wall - before;
}

} // namespace

ZOT_PeriodicJob::ZOT_PeriodicJob(const char* name) {
    SetJobName(name);
}

ZOT_PeriodicJob::~ZOT_PeriodicJob() = default;

ZOT_PeriodicJob::ZOT_PeriodicJob(const ZOT_PeriodicJob& other) : ZOT_Object(other) {
    CopyFields(other);
}

ZOT_PeriodicJob& ZOT_PeriodicJob::operator=(const ZOT_PeriodicJob& other) {
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFields(other);
    }
    return *this;
}

// Shared by the copy constructor, operator= and SetContent, so a new member has to be added here
// or copies lose it.
void ZOT_PeriodicJob::CopyFields(const ZOT_PeriodicJob& other) {
    m_enabled = other.m_enabled;
    m_running = other.m_running;
    m_startNow = other.m_startNow;
    m_jobId = other.m_jobId;
    memcpy(m_jobName, other.m_jobName, sizeof(m_jobName));
    m_timeUnits = other.m_timeUnits;
    m_timeValue = other.m_timeValue;
    m_dayOfWeek = other.m_dayOfWeek;
    memcpy(m_timeOfDay, other.m_timeOfDay, sizeof(m_timeOfDay));
    m_startMode = other.m_startMode;
    m_nextRun = other.m_nextRun;
    m_revision = other.m_revision;
    if (!QEL_CopyValueList(&m_commands, other.m_commands))
        SetValid(0); // out of memory: the copy is incomplete
}

// CopyFields returns nothing, so a command list cut short by lack of memory is detected by
// comparing the item counts.
int ZOT_PeriodicJob::SetContent(const ZOT_PeriodicJob* job) {
    if (!job) return 0;
    if (job != this) CopyFields(*job);
    return m_commands.Count() == job->m_commands.Count();
}

// ---- Scheduled commands -------------------------------------------------------------------------

int ZOT_PeriodicJob::IsCommandScheduled(uint32_t commandId) const {
    uint32_t value = 0;
    if (!m_commands.GetItem(commandId, &value)) return 0;
    return value == commandId;
}

int ZOT_PeriodicJob::AddCommand(uint32_t commandId) {
    if (IsCommandScheduled(commandId)) return 1;
    return m_commands.AddItemToTail(commandId, commandId);
}

int ZOT_PeriodicJob::DeleteCommand(uint32_t commandId) {
    m_commands.DeleteItem(commandId);
    return 1;
}

int ZOT_PeriodicJob::DeleteAllCommands() {
    return m_commands.Clear();
}

// ---- Schedule -----------------------------------------------------------------------------------

void ZOT_PeriodicJob::SetClock(ClockFunc clock) {
    g_clock.store(clock);
}

int64_t ZOT_PeriodicJob::Now() {
    ClockFunc clock = g_clock.load();
    return clock ? clock() : RealClock();
}

const char* ZOT_PeriodicJob::NameRefusal(std::string_view name) {
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would
    // otherwise be negative and count as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "The periodic job name contains one or more special characters.";
    // >= leaves room for the terminating zero: 259 bytes pass, 260 do not. An empty name is not
    // refused here.
    if (name.size() >= sizeof(m_jobName)) return "The periodic job name is too long (at most 259 bytes).";
    return nullptr;
}

int ZOT_PeriodicJob::ParseTimeOfDay(const char* text, int* hour, int* minute) {
    if (!text) return 0;
    int h = 0;
    int digits = 0;
    const char* p = text;
    // At most two digits are taken, so "123:00" stops at the 3, which is not a colon, and fails.
    while (*p >= '0' && *p <= '9' && digits < 2) {
        h = h * 10 + (*p++ - '0');
        ++digits;
    }
    if (digits == 0 || *p++ != ':') return 0;
    if (!(p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9') || p[2] != 0) return 0;
    int m = (p[0] - '0') * 10 + (p[1] - '0');
    if (h > 23 || m > 59) return 0;
    if (hour) *hour = h;
    if (minute) *minute = m;
    return 1;
}

int ZOT_PeriodicJob::IsScheduleValid() const {
    // A zero period would also be a division by zero in Reset and RearmIfAhead.
    if (m_timeValue == 0) return 0;
    switch (m_timeUnits) {
    case ZOT_JOB_UNITS_MINUTES:
        // Widened to 64 bits before multiplying, as a large m_timeValue could wrap in 32 bits and
        // pass. The limit allows 52596000 minutes, 876600 hours or 5217 weeks.
        return int64_t(m_timeValue) * kMinute <= kMaxPeriodDays * kDay;
    case ZOT_JOB_UNITS_HOURS:
        return int64_t(m_timeValue) * kHour <= kMaxPeriodDays * kDay;
    case ZOT_JOB_UNITS_DAYS:
        return int64_t(m_timeValue) <= kMaxPeriodDays && ParseTimeOfDay(m_timeOfDay, nullptr, nullptr);
    case ZOT_JOB_UNITS_WEEKS:
        return int64_t(m_timeValue) * 7 <= kMaxPeriodDays && ParseTimeOfDay(m_timeOfDay, nullptr, nullptr) &&
               m_dayOfWeek >= 1 && m_dayOfWeek <= 7;
    default:
        return 0;
    }
}

// First local hour:minute strictly after now (on the job's week day for weeks).
int64_t ZOT_PeriodicJob::FirstRunAfter(int64_t now, int hour, int minute) const {
    CivilDate today{};
    LocalDate(now, &today);
    // Starting a day early covers a time zone whose date differs from the instant's in a gap.
    for (int offset = -1; offset <= 8; ++offset) {
        // A weekly job may need offset 7: on Monday at 10:00, a job for Mondays at 09:00 gets a
        // past run from offset 0 and its next one from offset 7.
        CivilDate date = AddDays(today, offset);
        if (m_timeUnits == ZOT_JOB_UNITS_WEEKS && WeekDay(date) != int(m_dayOfWeek) - 1) continue;
        int64_t run = LocalInstant(date, hour, minute);
        if (run > now) return run;
    }
    return 0; // not reached for a valid schedule
}

int ZOT_PeriodicJob::Reset() {
    return Reset(Now());
}

int ZOT_PeriodicJob::Reset(int64_t now) {
    if (!IsScheduleValid()) {
        m_nextRun = 0;
        return 0;
    }
    // Read before m_nextRun is overwritten. A run exactly at now counts as due, as it does in
    // CalcTimeLeft.
    const bool due = m_nextRun != 0 && m_nextRun <= now;
    if (m_timeUnits == ZOT_JOB_UNITS_MINUTES || m_timeUnits == ZOT_JOB_UNITS_HOURS) {
        const int64_t period =
            int64_t(m_timeValue) * (m_timeUnits == ZOT_JOB_UNITS_MINUTES ? kMinute : kHour);
        // With a next run of 1000, a period of 600 and now = 2500, 1500 / 600 + 1 = 3 periods are
        // added, giving 2800. The + 1 keeps the result after now even when now is the run itself.
        m_nextRun = due ? m_nextRun + period * ((now - m_nextRun) / period + 1) : now + period;
        return 1;
    }
    int hour = 0;
    int minute = 0;
    ParseTimeOfDay(m_timeOfDay, &hour, &minute);
    if (!due) {
        m_nextRun = FirstRunAfter(now, hour, minute);
        return m_nextRun != 0;
    }
    const int64_t stepDays = int64_t(m_timeValue) * (m_timeUnits == ZOT_JOB_UNITS_WEEKS ? 7 : 1);
    CivilDate last{};
    if (!LocalDate(m_nextRun, &last)) {
        m_nextRun = 0;
        return 0;
    }
    // Jump close to now in whole steps without passing it (a local day lasts at most 25 hours, so
    // dividing by that never counts a step too many), then step past it.
    int64_t steps = (now - m_nextRun) / (stepDays * 25 * kHour);
    int64_t run = 0;
    // For a daily job exactly 10 days late, with no clock change between, steps is 864000 / 90000
    // = 9; the loop starts at 10, which lands on now and is not later, and ends at 11.
    for (++steps;; ++steps) {
        run = LocalInstant(AddDays(last, steps * stepDays), hour, minute);
        if (run > now) break;
    }
    m_nextRun = run;
    return 1;
}

int ZOT_PeriodicJob::RearmIfAhead(int64_t now) {
    if (m_nextRun <= now || !IsScheduleValid()) return 0;
    if (m_timeUnits == ZOT_JOB_UNITS_MINUTES || m_timeUnits == ZOT_JOB_UNITS_HOURS) {
        const int64_t period =
            int64_t(m_timeValue) * (m_timeUnits == ZOT_JOB_UNITS_MINUTES ? kMinute : kHour);
        if (m_nextRun - period <= now) return 0;
        // The - 1 keeps the result after now when the distance is a whole number of periods. With
        // a next run of 4000, now = 1000 and a period of 600, 2999 / 600 = 4 periods come off,
        // giving 1600; 5 would land on now.
        m_nextRun -= period * ((m_nextRun - now - 1) / period);
        return 1;
    }
    int hour = 0;
    int minute = 0;
    ParseTimeOfDay(m_timeOfDay, &hour, &minute);
    const int64_t stepDays = int64_t(m_timeValue) * (m_timeUnits == ZOT_JOB_UNITS_WEEKS ? 7 : 1);
    CivilDate next{};
    if (!LocalDate(m_nextRun, &next)) return 0;
    auto stepsBack = [&](int64_t steps) {
        return LocalInstant(AddDays(next, -steps * stepDays), hour, minute);
    };
    if (stepsBack(1) <= now) return 0;
    // Jump back in whole steps that stay after now (a local day lasts at most 25 hours, so counting with
    // that never goes a step too far), then step back while the run before is still after now.
    int64_t steps = std::max<int64_t>(1, (m_nextRun - now) / (stepDays * 25 * kHour) - 1);
    // One step back is known to be after now from the test above, hence the floor of 1. For a
    // daily run exactly 10 days ahead, 864000 / 90000 - 1 = 8 steps; the ninth is still after now,
    // the tenth is now itself, so the run ends up one day ahead.
    while (stepsBack(steps + 1) > now)
        ++steps;
    m_nextRun = stepsBack(steps);
    return 1;
}

int ZOT_PeriodicJob::CalcTimeLeft(uint64_t* timeLeft) {
    return CalcTimeLeft(timeLeft, Now());
}

int ZOT_PeriodicJob::CalcTimeLeft(uint64_t* timeLeft, int64_t now) {
    if (!IsScheduleValid()) return 0;
    // An unarmed job is armed here, which changes m_nextRun; this is why IsReady and
    // BuildStatusString are not const either.
    if (m_nextRun == 0 && !Reset(now)) return 0;
    if (timeLeft) *timeLeft = m_nextRun > now ? static_cast<uint64_t>(m_nextRun - now) : 0;
    return 1;
}

int ZOT_PeriodicJob::IsReady() {
    uint64_t left = 0;
    // left starts at 0, so the result of CalcTimeLeft has to be tested too, or an invalid schedule
    // would look due.
    return CalcTimeLeft(&left) && left == 0;
}

int ZOT_PeriodicJob::BuildStatusString(char* buffer, uint32_t capacity, int commandRunning) {
    if (!buffer || capacity == 0) return 0;
    if (!m_enabled) {
        QEL_SetText(buffer, capacity, "Disabled");
        return 1;
    }
    if (m_running || commandRunning) {
        QEL_SetText(buffer, capacity, "Running");
        return 1;
    }
    uint64_t left = 0;
    if (!CalcTimeLeft(&left)) {
        QEL_SetText(buffer, capacity, "Invalid Schedule");
        return 1;
    }
    // CalcTimeLeft has armed the job if needed, so m_nextRun is not 0 here.
    time_t next = static_cast<time_t>(m_nextRun);
    struct tm tm {};
    localtime_r(&next, &tm);
    char text[64];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &tm);
    QEL_SetText(buffer, capacity, text);
    return 1;
}

// ---- Serialization ------------------------------------------------------------------------------

int ZOT_PeriodicJob::Serialize(ZOT_ConfigObj* obj) const {
    if (!obj) return 0;
    int ok = obj->AddField("Enabled", int32_t(m_enabled)) && obj->AddField("Running", int32_t(m_running)) &&
             obj->AddField("StartNow", int32_t(m_startNow)) && obj->AddField("JobId", m_jobId) &&
             obj->AddField("JobName", m_jobName) && obj->AddField("TimeUnits", m_timeUnits) &&
             obj->AddField("TimeValue", m_timeValue) && obj->AddField("DayOfWeek", m_dayOfWeek) &&
             obj->AddField("TimeOfDay", m_timeOfDay) && obj->AddField("StartMode", m_startMode) &&
             obj->AddField("NextRun", static_cast<uint64_t>(m_nextRun)) &&
             obj->AddField("Revision", m_revision);
    return ok && QEL_SerializeValueList(obj, "Commands", m_commands);
}

int ZOT_PeriodicJob::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    uint64_t nextRun = static_cast<uint64_t>(m_nextRun);
    // Fields read before a failing one keep their new values, so after a 0 the job may mix old and
    // new. The schedule is not checked here; IsScheduleValid does that.
    if (!QEL_ReadField(obj, "Enabled", &m_enabled) || !QEL_ReadField(obj, "Running", &m_running) ||
        !QEL_ReadField(obj, "StartNow", &m_startNow) || !QEL_ReadField(obj, "JobId", &m_jobId) ||
        !QEL_ReadField(obj, "JobName", m_jobName) || !QEL_ReadField(obj, "TimeUnits", &m_timeUnits) ||
        !QEL_ReadField(obj, "TimeValue", &m_timeValue) || !QEL_ReadField(obj, "DayOfWeek", &m_dayOfWeek) ||
        !QEL_ReadField(obj, "TimeOfDay", m_timeOfDay) || !QEL_ReadField(obj, "StartMode", &m_startMode) ||
        !QEL_ReadField(obj, "NextRun", &nextRun)) {
        ZOT_REPORT(5, "ZOT_PeriodicJob::Deserialize: invalid periodic job - %s", m_jobName);
        return 0;
    }
    m_nextRun = static_cast<int64_t>(nextRun);
    // An edit count that does not read (a hand-edited file) is not known: the job stays.
    if (!QEL_ReadField(obj, "Revision", &m_revision)) m_revision = 0;
    return QEL_DeserializeValueList(obj, "Commands", &m_commands);
}
