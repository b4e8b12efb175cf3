/*
 * Answers a run of category rules with one classification and one hash lookup. The constructor
 * inverts the members' class lists, so that each class maps to the rising positions of the members
 * listing it. Count finds the slice of the file's class, which names the members that hold under
 * EQ and those that fail under NE; Absent and LastAbsent supply the positions outside it.
 */
#include "libqel/rules/ZOT_RuleCategoryRun.h"

#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/rules/ZOT_RuleCategoryMatcher.h"

#include <algorithm>

namespace {

// The n-th position (0 or 1) in [0, size) that the sorted list leaves out; size when there is none.
uint32_t Absent(const uint32_t* begin, const uint32_t* end, uint32_t n, uint32_t size) {
    // Needs a strictly rising list, since a repeated entry would stop the iterator from advancing.
    // With {0, 1, 3} and size 5, n = 0 gives 2 and n = 1 gives 4.
    uint32_t position = 0;
    for (const uint32_t* it = begin; position < size; ++position) {
        if (it != end && *it == position) {
            ++it;
            continue;
        }
        if (n-- == 0) return position;
    }
    return size;
}

// The last position in [0, size) that the sorted list leaves out; size when there is none.
uint32_t LastAbsent(const uint32_t* begin, const uint32_t* end, uint32_t size) {
    // Counts one past the candidate, so the unsigned value stops at 0 without wrapping. With {1,
    // 4} and size 5, 4 is skipped and 3 returned.
    uint32_t position = size;
    for (const uint32_t* it = end; position > 0; --position) {
        if (it != begin && *(it - 1) == position - 1) {
            --it;
            continue;
        }
        return position - 1;
    }
    return size;
}

} // namespace

ZOT_RuleCategoryRun::ZOT_RuleCategoryRun(const std::vector<const ZOT_RuleCategoryMatcher*>& members)
    : m_module(members.front()->GetModule()), m_equal(members.front()->GetOp() == ZOT_OP_EQ),
      m_size(static_cast<uint32_t>(members.size())) {
    std::vector<std::pair<const ZOT_ClsClass*, uint32_t>> pairs;
    for (uint32_t position = 0; position < m_size; ++position)
        for (const ZOT_ClsClass* cls : members[position]->GetClasses())
            pairs.emplace_back(cls, position);
    // Positions rise within each class (a member's classes have no repeats).
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return std::less<>{}(a.first, b.first); });
    m_positions.reserve(pairs.size());
    m_slices.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size();) {
        const uint32_t start = static_cast<uint32_t>(m_positions.size());
        const ZOT_ClsClass* cls = pairs[i].first;
        // Pairs (A,0), (A,2), (B,1) become positions {0, 2, 1}, with slice (0, 2) for A and (2, 1)
        // for B, each a start and a length.
        for (; i < pairs.size() && pairs[i].first == cls; ++i)
            m_positions.push_back(pairs[i].second);
        m_slices.emplace(cls, std::make_pair(start, static_cast<uint32_t>(m_positions.size()) - start));
    }
}

ZOT_RuleCategoryRun::Tally ZOT_RuleCategoryRun::Count(ZOT_RuleContext& ctx) const {
    Tally tally;
    tally.cls = ZOT_RuleCategoryMatcher::ClassOf(*m_module, ctx);
    const uint32_t* begin = nullptr;
    const uint32_t* end = nullptr;
    if (tally.cls) {
        auto found = m_slices.find(tally.cls);
        if (found != m_slices.end()) {
            begin = m_positions.data() + found->second.first;
            end = begin + found->second.second;
        }
    }
    // Both pointers stay null for no class or one that no member lists, giving 0: no EQ member
    // holds, and every NE member does.
    const uint32_t listed = static_cast<uint32_t>(end - begin);
    if (m_equal) {
        // The listed members hold.
        tally.holding = listed;
        tally.firstHolding = listed > 0 ? begin[0] : m_size;
        tally.secondHolding = listed > 1 ? begin[1] : m_size;
        tally.lastHolding = listed > 0 ? end[-1] : m_size;
        tally.firstFailing = Absent(begin, end, 0, m_size);
    } else {
        // Every member but the listed ones holds.
        tally.holding = m_size - listed;
        tally.firstHolding = Absent(begin, end, 0, m_size);
        tally.secondHolding = Absent(begin, end, 1, m_size);
        tally.lastHolding = LastAbsent(begin, end, m_size);
        tally.firstFailing = listed > 0 ? begin[0] : m_size;
    }
    return tally;
}
