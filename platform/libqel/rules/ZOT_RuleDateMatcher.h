// ZOT_RuleDateMatcher: one of a file's times (creation, modification, last access) compared as a local
// calendar date with the dates of a date rule.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

struct tagZOT_DATE;

// Dates compare as keys year-month-day: a rule date "2016/03/30" (or "2016:03:30") is the key
// 20160330, and a file matches LE when its date key is at most that, whatever the month's length (so
// "2016/02/30" takes in all of February). A 0 part is "any": "2016/03/00" EQ is any day of March 2016,
// and ordering compares only the parts the rule gives ("2016/03/00" LT is before March 2016). Ranges
// include both ends. Rule dates whose zero parts are trailing become time intervals when the rule is
// prepared, so most files are decided by two integer compares; others split the file's time into its
// local date.
class ZOT_RuleDateMatcher : public ZOT_RuleMatcher {
public:
    enum Which : uint32_t {
        CREATION,
        MODIFICATION,
        ACCESS,
    };

    static std::unique_ptr<ZOT_RuleMatcher> Create(Which which, uint32_t op, const char* first,
                                                   const char* second, std::string* why, uint32_t* error);

    int Match(ZOT_RuleContext& ctx) const override;

private:
    // One rule date: its parts, its key, and when possible the absolute times of the start of its
    // period and of the next period.
    struct Bound {
        uint32_t year = 0, month = 0, day = 0;
        uint32_t key = 0;
        bool interval = false;
        uint64_t start = 0, end = 0;
    };
    struct FileDate; // the file's local date, split on first use

    ZOT_RuleDateMatcher(Which which, uint32_t op) : ZOT_RuleMatcher(COST_FACTS), m_which(which), m_op(op) {}
    static int MakeBound(const char* text, Bound* bound);
    // The file's key masked by the parts the bound gives, compared: -1 below, 0 equal, 1 above.
    static int CompareKey(const Bound& bound, uint64_t time, FileDate* date);
    static bool AtLeastStart(const Bound& bound, uint64_t time, FileDate* date);
    static bool BeforeEnd(const Bound& bound, uint64_t time, FileDate* date);

    Which m_which;
    uint32_t m_op;
    Bound m_first;
    Bound m_second;
};
