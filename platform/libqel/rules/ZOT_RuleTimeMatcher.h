// ZOT_RuleTimeMatcher: the age of one of a file's times (creation, modification, last access) in whole
// days back from today, and the time windows TODAY, WEEK, MONTH, YEAR and FUTURE.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Ages count local calendar days (the process's time zone: the server's for the server's searches),
// as dates, reports and the GUI show them: a file of today is 0 days old, one of yesterday 1, however
// many hours lie between, also across a change of the clocks. The windows: TODAY age 0, WEEK at most 7
// days, MONTH at most 30, YEAR at most 365; FUTURE a day after today. A file of a future day has no
// age: it is in no window and fails EQ, LT, LE and IN, while NE, GT, GE and NI hold for it. Today is
// read from the platform clock for every file, so a long search or a kept filter follows the date.
//
// Every question about an age is "at most N days old", which holds from the start of the local day N
// days back: those starts are worked out once per day (ZOT_GetLocalDayStart), so a file costs integer
// compares, never a time-zone conversion (which takes a process-wide lock), unless its rule data is
// asked for.
class ZOT_RuleTimeMatcher : public ZOT_RuleMatcher {
public:
    enum Which : uint32_t {
        CREATION,
        MODIFICATION,
        ACCESS,
    };

    // first and second are days (the rule's value times the days of its unit).
    ZOT_RuleTimeMatcher(Which which, uint32_t op, uint64_t firstDays, uint64_t secondDays);
    ~ZOT_RuleTimeMatcher() override;

    int Match(ZOT_RuleContext& ctx) const override;

private:
    // The day boundaries of one local day; immutable once published.
    struct Frame {
        uint64_t todayStart = 0;    // the first moment of today
        uint64_t tomorrowStart = 0; // of tomorrow: a file from then on is of a future day
        int64_t today = 0;          // local day number of today
        uint64_t starts[2] = {};    // start of the day m_ages[i] days back (0: before all time)
    };
    static constexpr uint64_t NONE = UINT64_MAX; // no age bound

    const Frame* GetFrame(uint64_t now) const;
    // The file is at most days old (not of a future day).
    static bool AtMost(const Frame& frame, uint64_t time, uint32_t index) {
        return time >= frame.starts[index];
    }
    bool Decide(const Frame& frame, uint64_t time) const;

    Which m_which;
    uint32_t m_op;
    uint64_t m_first;
    uint64_t m_second;
    // The age is within [m_low, m_high] (m_high NONE: no upper bound, a future day included); m_outside
    // asks the opposite (NE, NI). The bounds are tested as "at most m_ages[i] days old".
    uint64_t m_low = 0;
    uint64_t m_high = NONE;
    bool m_outside = false;
    bool m_never = false; // an empty range (LT 0)
    bool m_future = false;
    uint64_t m_ages[2] = {NONE, NONE}; // [0] m_high, [1] m_low - 1 (NONE where not needed)
    mutable std::atomic<const Frame*> m_frame{nullptr};
    mutable std::mutex m_frameLock;                       // a new day's frame is made once
    mutable std::vector<std::unique_ptr<Frame>> m_frames; // every frame published, kept for readers
};
