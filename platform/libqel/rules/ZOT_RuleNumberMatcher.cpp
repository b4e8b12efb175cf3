/*
 * Takes the task's size or the file name's byte length, lets CompareNumber decide, and records the
 * number as decimal match data when wanted.
 */
#include "libqel/rules/ZOT_RuleNumberMatcher.h"

#include "libqel/command/ZOT_FileTask.h"
#include "libqel/rules/ZOT_RuleContext.h"

#include <string>

int ZOT_RuleNumberMatcher::Match(ZOT_RuleContext& ctx) const {
    const uint64_t value = m_subject == SIZE ? ctx.GetTask()->GetSize() : ctx.GetFileName().size();
    if (!CompareNumber(m_op, value, m_first, m_second)) return NO;
    if (ctx.WantsData()) ctx.SetMatchData(std::to_string(value));
    return YES;
}
