#include "libqel/rules/ZOT_RuleTimeMatcher.h"

#include "libkor/system/ZOT_Clock.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleContext.h"

#include <string>

int ZOT_RuleTimeMatcher::Match(ZOT_RuleContext& ctx) const {
    const tagZOT_FILE_DATE* date = ctx.GetTask()->GetFileDate();
    const uint64_t time = m_which == CREATION       ? date->creationTime
                          : m_which == MODIFICATION ? date->lastWriteTime
                                                    : date->lastAccessTime;
    const uint64_t day = time / ZOT_ABS_TIME_PER_DAY;
    const uint64_t today = ctx.GetToday();
    // A future day wraps to a huge age: beyond every value and window, as its meaning asks.
    const uint64_t age = today - day;
    bool match;
    switch (m_op) {
    case ZOT_OP_TODAY:
        match = age == 0;
        break;
    case ZOT_OP_WEEK:
        match = age <= 7;
        break;
    case ZOT_OP_MONTH:
        match = age <= 30;
        break;
    case ZOT_OP_YEAR:
        match = age <= 365;
        break;
    case ZOT_OP_FUTURE:
        match = day > today;
        break;
    default:
        match = CompareNumber(m_op, age, m_first, m_second);
        break;
    }
    if (!match) return NO;
    if (ctx.WantsData())
        ctx.SetMatchData(day > today ? std::string("future") : std::to_string(age) + " days");
    return YES;
}
