// ZOT_PeriodicJob: a named schedule that starts a set of search commands, with its schedule arithmetic.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>
#include <string_view>

class ZOT_ConfigObj;

// Time units of a job's period.
enum : uint32_t {
    ZOT_JOB_UNITS_MINUTES = 1,
    ZOT_JOB_UNITS_HOURS = 2,
    ZOT_JOB_UNITS_DAYS = 3,
    ZOT_JOB_UNITS_WEEKS = 4,
};

// Schedule (all times are seconds since 1970-01-01 UTC; "local" means the process time zone, TZ):
//  - Minutes, Hours: every N minutes or hours of elapsed time; time of day and week day are ignored.
//    Daylight-saving changes do not move these runs.
//  - Days: every N calendar days at the local time of day "HH:MM"; week day ignored.
//  - Weeks: every N weeks on the week day (1 Sunday .. 7 Saturday) at the local time of day.
//  Day and week runs keep their wall-clock time across daylight-saving changes (two runs that a change
//  falls between are then an hour less or more than the period apart). Calendar days carry over month ends
//  and leap days as the calendar does (Jan 31 + 1 day is Feb 1; Feb 28 + 1 is Feb 29 in a leap year). A time
//  of day that does not exist on a date (skipped by a spring-forward change) runs at the wall time read with
//  the offset in force before the change, i.e. moved forward by the gap (02:30 runs at 03:30 on a one-hour
//  change). A time of day that occurs twice (autumn change) runs once, at its first occurrence.
//
// The job keeps one schedule word: the next run (0 = not armed). Reset arms it:
//  - when it is not armed, or its next run still lies in the future (the schedule was edited, or the
//    job was started ahead of time): the first run strictly after now — now + the period for minutes
//    and hours, the first matching local time of day (and week day) after now for days and weeks;
//  - when its next run has come (the job is due): the next run of the same grid, i.e. the previous run
//    + the period (calendar days for days and weeks), skipping every run that is already past, so a
//    server that was down does not catch up on missed runs.
// Reset fails (0, schedule word cleared) for a period of 0, unknown units, a period beyond 100 years,
// a time of day that is not "H:MM" / "HH:MM" (00:00-23:59) for days and weeks, or a week day outside
// 1-7 for weeks.
// CalcTimeLeft gives the seconds until the next run, 0 when it is due; it arms an unarmed job first.
// RearmIfAhead pulls back a next run that lies further ahead than the first run of its grid after now, as
// after the clock was set back (Reset never arms one that far): to that first run, the grid kept.
//
// Not thread-safe: the list that holds the job is guarded by its owner.
class ZOT_PeriodicJob : public ZOT_Object {
public:
    // A clock in seconds since 1970-01-01 UTC; tests replace the process clock with SetClock.
    using ClockFunc = int64_t (*)();

    explicit ZOT_PeriodicJob(const char* name = nullptr);
    ~ZOT_PeriodicJob() override;
    // Deep: the scheduled commands are copied item by item; the schedule word goes with them.
    ZOT_PeriodicJob(const ZOT_PeriodicJob& other);
    ZOT_PeriodicJob& operator=(const ZOT_PeriodicJob& other);

    [[nodiscard]] int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    [[nodiscard]] int IsRunning() const { return m_running; }
    void SetRunning(int running) { m_running = running; }
    [[nodiscard]] int GetStartNow() const { return m_startNow; }
    void SetStartNow(int startNow) { m_startNow = startNow; }
    [[nodiscard]] uint32_t GetJobId() const { return m_jobId; }
    void SetJobId(uint32_t id) { m_jobId = id; }
    [[nodiscard]] const char* GetJobName() const { return m_jobName; }
    void SetJobName(const char* name) { QEL_SetText(m_jobName, name); }
    // Why name cannot name a job (a control character, or longer than the 259 bytes stored), or null:
    // a name is taken whole or refused, never cut.
    static const char* NameRefusal(std::string_view name);
    [[nodiscard]] uint32_t GetTimeUnits() const { return m_timeUnits; }
    void SetTimeUnits(uint32_t units) { m_timeUnits = units; }
    [[nodiscard]] uint32_t GetTimeValue() const { return m_timeValue; }
    void SetTimeValue(uint32_t value) { m_timeValue = value; }
    [[nodiscard]] uint32_t GetDayOfWeek() const { return m_dayOfWeek; }
    void SetDayOfWeek(uint32_t day) { m_dayOfWeek = day; }
    [[nodiscard]] const char* GetTimeOfDay() const { return m_timeOfDay; }
    void SetTimeOfDay(const char* text) { QEL_SetText(m_timeOfDay, text); }
    [[nodiscard]] uint32_t GetStartMode() const { return m_startMode; }
    void SetStartMode(uint32_t mode) { m_startMode = mode; }
    ZOT_List<uint32_t>* GetScheduledCommands() { return &m_commands; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetScheduledCommands() const { return &m_commands; }

    // The next run (seconds since 1970 UTC), 0 while not armed.
    [[nodiscard]] int64_t GetNextRun() const { return m_nextRun; }

    // ---- Scheduled commands ---------------------------------------------------------------------
    // 1 when the first item with the command id also carries it as value.
    [[nodiscard]] int IsCommandScheduled(uint32_t commandId) const;
    // Appends (id = value = command id, no name) unless already scheduled; 0 only when memory runs out.
    int AddCommand(uint32_t commandId);
    // Deletes the first item with the id, if any; always 1.
    int DeleteCommand(uint32_t commandId);
    // Deletes every item; always 1.
    int DeleteAllCommands();

    // ---- Schedule ---------------------------------------------------------------------------------
    int CalcTimeLeft(uint64_t* timeLeft);
    int CalcTimeLeft(uint64_t* timeLeft, int64_t now);
    int Reset();
    int Reset(int64_t now);
    // 1 when the next run was pulled back (the schedule word changed and is to be saved).
    int RearmIfAhead(int64_t now);
    // 1 when CalcTimeLeft succeeds with no time left.
    [[nodiscard]] int IsReady();
    // 1 when the schedule fields can be armed (see Reset).
    [[nodiscard]] int IsScheduleValid() const;
    // "Disabled", "Running", "Invalid Schedule", or the local time of the next run "YYYY-MM-DD HH:MM".
    // commandRunning: one of its commands runs now (the server knows it from the runs, not from the
    // job's running flag), which an enabled job shows as "Running".
    int BuildStatusString(char* buffer, uint32_t capacity, int commandRunning = 0);

    // Saved edits of the stored job (ZOT_EditRevision); a copy carries the one it was read at.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }

    // Copies every field of job, its id and schedule word included; 0 for a null job.
    int SetContent(const ZOT_PeriodicJob* job);

    // Serialize writes every field as a field of obj; Deserialize reads those present and keeps the
    // others (a field that does not parse fails it with 0). The schedule word travels as "NextRun".
    int Serialize(ZOT_ConfigObj* obj) const;
    int Deserialize(const ZOT_ConfigObj* obj);

    // Process-wide clock of the argument-less CalcTimeLeft/Reset/IsReady; null restores the real one.
    static void SetClock(ClockFunc clock);
    static int64_t Now();

    // Parses "H:MM"/"HH:MM" into hour and minute; 0 for anything else.
    static int ParseTimeOfDay(const char* text, int* hour, int* minute);

private:
    void CopyFields(const ZOT_PeriodicJob& other);
    int64_t FirstRunAfter(int64_t now, int hour, int minute) const;

    int m_enabled = 0;
    int m_running = 0;
    int m_startNow = 0;
    uint32_t m_jobId = 0xFFFFFFFF;
    char m_jobName[260] = {};
    uint32_t m_timeUnits = ZOT_JOB_UNITS_DAYS;
    uint32_t m_timeValue = 1;
    uint32_t m_dayOfWeek = 2; // Monday
    char m_timeOfDay[260] = "00:00";
    uint32_t m_startMode = 0;
    int64_t m_nextRun = 0; // the schedule word
    uint32_t m_revision = 0;
    ZOT_List<uint32_t> m_commands;
};
