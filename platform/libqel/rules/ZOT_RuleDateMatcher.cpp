/*
 * Decides whether a file's time meets a date rule. Create turns each rule date into a bound; Match
 * picks the file's time and builds its operator from two questions, whether the time is at or
 * after a bound's start and whether it is before a bound's end. Both compare plain times when the
 * bound is an unbroken period, and otherwise fall back to CompareKey, which needs the local date.
 */
#include "libqel/rules/ZOT_RuleDateMatcher.h"

#include "libkor/system/ZOT_Clock.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"

#include <cstdio>
#include <new>

struct ZOT_RuleDateMatcher::FileDate {
    bool done = false;
    bool ok = false;
    tagZOT_DATE date{};
};

namespace {

// month must be 1 to 12, because it indexes the table.
uint32_t DaysInMonth(uint32_t year, uint32_t month) {
    static const uint32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

// Local midnight of a day; beyond the clock's range the latest time.
uint64_t Midnight(uint32_t year, uint32_t month, uint32_t day) {
    tagZOT_DATE date{year, month, day, 0};
    uint64_t time = ZOT_MakeAbsTime(&date, nullptr);
    // Zero is taken as out of range: a year before 1970 then becomes 0, the earliest time, so
    // bounds on either side still sort in order.
    return time ? time : (year >= 1970 ? UINT64_MAX : 0);
}

void NextMonth(uint32_t* year, uint32_t* month) {
    if (++*month > 12) {
        *month = 1;
        ++*year;
    }
}

} // namespace

int ZOT_RuleDateMatcher::MakeBound(const char* text, Bound* bound) {
    uint32_t y = 0, m = 0, d = 0;
    if (!ZOT_SearchRuleDate::ParseDate(text, &y, &m, &d)) return 0;
    bound->year = y;
    bound->month = m;
    bound->day = d;
    bound->key = y * 10000 + m * 100 + d;
    // A period of consecutive days exists when the zero parts trail: a year, a month, or a day.
    bound->interval = y != 0 && !(m == 0 && d != 0);
    // "0000/12/25" stops here: December 25 of any year is no single period, so only its key, 1225,
    // is used.
    if (!bound->interval) return 1;
    if (m == 0) {
        bound->start = Midnight(y, 1, 1);
        bound->end = Midnight(y + 1, 1, 1);
    } else if (d == 0) {
        bound->start = Midnight(y, m, 1);
        uint32_t ny = y, nm = m;
        NextMonth(&ny, &nm);
        bound->end = Midnight(ny, nm, 1);
    } else {
        const uint32_t dim = DaysInMonth(y, m);
        uint32_t ny = y, nm = m;
        NextMonth(&ny, &nm);
        // A day past the month's end (the 30th of February) sorts after every day of the month: the
        // period is empty and starts at the next month.
        bound->start = d > dim ? Midnight(ny, nm, 1) : Midnight(y, m, d);
        // The end is the next midnight, not the start plus 24 hours, since a local day can last 23
        // or 25 hours when the clocks change. For "2016/02/30" start and end are both midnight of
        // March 1: EQ finds nothing, LE takes in all of February.
        bound->end = d >= dim ? Midnight(ny, nm, 1) : Midnight(y, m, d + 1);
    }
    return 1;
}

std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleDateMatcher::Create(Which which, uint32_t op, const char* first,
                                                             const char* second, std::string* why,
                                                             uint32_t* error) {
    std::unique_ptr<ZOT_RuleDateMatcher> matcher(new (std::nothrow) ZOT_RuleDateMatcher(which, op));
    if (!matcher) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    const bool range = op == ZOT_OP_IN || op == ZOT_OP_NI;
    // second is looked at only for IN and NI; it has no effect on the other operators.
    if (!MakeBound(first, &matcher->m_first) || (range && !MakeBound(second, &matcher->m_second))) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = "invalid date";
        return nullptr;
    }
    return matcher;
}

int ZOT_RuleDateMatcher::CompareKey(const Bound& bound, uint64_t time, FileDate* date) {
    if (!date->done) {
        date->done = true;
        date->ok = ZOT_ConvertAbsTime(time, &date->date, nullptr) != 0;
    }
    // A time that cannot be split sorts below the bound, so LT and LE hold for it and GT and GE do
    // not.
    if (!date->ok) return -1;
    // Parts the rule leaves at 0 are zeroed in the file's date as well: against "0000/12/25",
    // 2019/12/25 becomes 1225 and is equal, 2019/12/24 becomes 1224 and is below.
    const uint32_t y = bound.year ? date->date.year : 0;
    const uint32_t m = bound.month ? date->date.month : 0;
    const uint32_t d = bound.day ? date->date.day : 0;
    const uint32_t key = y * 10000 + m * 100 + d;
    return key < bound.key ? -1 : key > bound.key ? 1 : 0;
}

bool ZOT_RuleDateMatcher::AtLeastStart(const Bound& bound, uint64_t time, FileDate* date) {
    return bound.interval ? time >= bound.start : CompareKey(bound, time, date) >= 0;
}

bool ZOT_RuleDateMatcher::BeforeEnd(const Bound& bound, uint64_t time, FileDate* date) {
    return bound.interval ? time < bound.end : CompareKey(bound, time, date) <= 0;
}

int ZOT_RuleDateMatcher::Match(ZOT_RuleContext& ctx) const {
    const tagZOT_FILE_DATE* dates = ctx.GetTask()->GetFileDate();
    const uint64_t time = m_which == CREATION       ? dates->creationTime
                          : m_which == MODIFICATION ? dates->lastWriteTime
                                                    : dates->lastAccessTime;
    FileDate date;
    bool match = false;
    switch (m_op) {
    case ZOT_OP_EQ:
    case ZOT_OP_NE:
        match =
            (AtLeastStart(m_first, time, &date) && BeforeEnd(m_first, time, &date)) == (m_op == ZOT_OP_EQ);
        break;
    case ZOT_OP_LT:
        match = !AtLeastStart(m_first, time, &date);
        break;
    case ZOT_OP_LE:
        match = BeforeEnd(m_first, time, &date);
        break;
    case ZOT_OP_GT:
        match = !BeforeEnd(m_first, time, &date);
        break;
    case ZOT_OP_GE:
        match = AtLeastStart(m_first, time, &date);
        break;
    case ZOT_OP_IN:
    case ZOT_OP_NI:
        // The start of the first date and the end of the second are used, so IN from "2016/01/00"
        // to "2016/03/00" runs from January 1 up to, but not including, April 1.
        match =
            (AtLeastStart(m_first, time, &date) && BeforeEnd(m_second, time, &date)) == (m_op == ZOT_OP_IN);
        break;
    default:
        return NO;
    }
    if (!match) return NO;
    if (ctx.WantsData()) {
        tagZOT_DATE local{};
        char text[32] = "";
        if (ZOT_ConvertAbsTime(time, &local, nullptr))
            snprintf(text, sizeof(text), "%.4u/%.2u/%.2u", local.year, local.month, local.day);
        ctx.SetMatchData(text);
    }
    return YES;
}
