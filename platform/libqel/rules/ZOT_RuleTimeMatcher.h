// ZOT_RuleTimeMatcher: the age of one of a file's times (creation, modification, last access) in whole
// days back from today, and the time windows TODAY, WEEK, MONTH, YEAR and FUTURE.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

// Ages count calendar days of the absolute time (100-ns units since 1601, whole days of 864000000000):
// a file of today is 0 days old, one of yesterday 1. The windows: TODAY age 0, WEEK at most 7 days,
// MONTH at most 30, YEAR at most 365; FUTURE a day after today. A file of a future day has no age: it
// is in no window and fails EQ, LT, LE and IN, while NE, GT, GE and NI hold for it. Today is read from
// the platform clock for every file, so a long search or a kept filter follows the date.
class ZOT_RuleTimeMatcher : public ZOT_RuleMatcher {
public:
    enum Which : uint32_t {
        CREATION,
        MODIFICATION,
        ACCESS,
    };

    // first and second are days (the rule's value times the days of its unit).
    ZOT_RuleTimeMatcher(Which which, uint32_t op, uint64_t firstDays, uint64_t secondDays)
        : ZOT_RuleMatcher(COST_FACTS), m_which(which), m_op(op), m_first(firstDays), m_second(secondDays) {}

    int Match(ZOT_RuleContext& ctx) const override;

private:
    Which m_which;
    uint32_t m_op;
    uint64_t m_first;
    uint64_t m_second;
};
