// ZOT_RuleAttrMatcher: a file's attribute bits compared with the mask of an attributes rule.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

// Only the bits the product names count. EQ holds when the file's bits are exactly the mask, CS when
// the file has every bit of the mask (and maybe others); NE and NC are their negations. A file without
// any named bit counts as "Normal".
class ZOT_RuleAttrMatcher : public ZOT_RuleMatcher {
public:
    ZOT_RuleAttrMatcher(uint32_t op, uint32_t mask, uint32_t known)
        : ZOT_RuleMatcher(COST_FACTS), m_op(op), m_mask(mask), m_known(known) {}

    int Match(ZOT_RuleContext& ctx) const override;

    static constexpr uint32_t NORMAL = 128;

private:
    uint32_t m_op;
    uint32_t m_mask;
    uint32_t m_known;
};
