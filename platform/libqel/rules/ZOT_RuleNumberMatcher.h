// ZOT_RuleNumberMatcher: number operators on a countable fact of a file — its size in bytes or the
// length of its name in bytes.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

// Ranges (IN / NI) include both ends.
class ZOT_RuleNumberMatcher : public ZOT_RuleMatcher {
public:
    enum Subject : uint32_t {
        SIZE,
        NAME_LENGTH,
    };

    ZOT_RuleNumberMatcher(Subject subject, uint32_t op, uint64_t first, uint64_t second)
        : ZOT_RuleMatcher(subject == SIZE ? COST_FACTS : COST_NAME), m_subject(subject), m_op(op),
          m_first(first), m_second(second) {}

    int Match(ZOT_RuleContext& ctx) const override;

private:
    Subject m_subject;
    uint32_t m_op;
    uint64_t m_first;
    uint64_t m_second;
};
