/*
 * Reduces a task's attribute bits to the known ones and compares them with the rule's mask under
 * one operator; an unlisted operator never matches.
 */
#include "libqel/rules/ZOT_RuleAttrMatcher.h"

#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleContext.h"

#include <cstdio>

int ZOT_RuleAttrMatcher::Match(ZOT_RuleContext& ctx) const {
    uint32_t attributes = ctx.GetTask()->GetAttributes() & m_known;
    // This follows the masking, so a file whose only bits are unknown ones also compares as 128,
    // not 0.
    if (attributes == 0) attributes = NORMAL;
    bool match;
    switch (m_op) {
    case ZOT_OP_EQ:
        match = attributes == m_mask;
        break;
    case ZOT_OP_NE:
        match = attributes != m_mask;
        break;
    case ZOT_OP_CS:
        match = (attributes & m_mask) == m_mask;
        break;
    case ZOT_OP_NC:
        match = (attributes & m_mask) != m_mask;
        break;
    default:
        match = false;
        break;
    }
    if (!match) return NO;
    if (ctx.WantsData()) {
        char text[16];
        snprintf(text, sizeof(text), "0x%X", attributes);
        ctx.SetMatchData(text);
    }
    return YES;
}
