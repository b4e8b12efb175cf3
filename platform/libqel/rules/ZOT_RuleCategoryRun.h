// ZOT_RuleCategoryRun: neighbouring category rules of one plug-in and one operator in a rule list,
// answered together from one classification of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class ZOT_ClsClass;
class ZOT_ClsModule;
class ZOT_RuleCategoryMatcher;
class ZOT_RuleContext;

// A list of one rule per category (the filter of thousands of category rows) would classify each file
// once per rule. The run classifies it once and finds, through a hash of classes, the few members whose
// category holds that class; the list's logic then reads its answer from the tally as it would have from
// the members tried one by one in order (see ZOT_RuleProgram). Category rules never fail, so trying them
// together changes no answer. Immutable once built.
class ZOT_RuleCategoryRun {
public:
    // Which members hold for one file, by their position in the run.
    struct Tally {
        const ZOT_ClsClass* cls = nullptr; // the file's class, or null
        uint32_t holding = 0;              // members that hold
        uint32_t firstHolding = 0;         // positions; `size` when there is none
        uint32_t secondHolding = 0;
        uint32_t lastHolding = 0;
        uint32_t firstFailing = 0; // first member that does not hold
    };

    // members: at least one, all of one plug-in and one operator, in the list's order.
    explicit ZOT_RuleCategoryRun(const std::vector<const ZOT_RuleCategoryMatcher*>& members);

    [[nodiscard]] uint32_t GetSize() const { return m_size; }
    [[nodiscard]] Tally Count(ZOT_RuleContext& ctx) const;

private:
    std::shared_ptr<const ZOT_ClsModule> m_module;
    bool m_equal = true; // EQ members hold when the class is theirs, NE members when it is not
    uint32_t m_size = 0;
    // For each class: the positions of the members whose category holds it, a slice of m_positions.
    std::unordered_map<const ZOT_ClsClass*, std::pair<uint32_t, uint32_t>> m_slices;
    std::vector<uint32_t> m_positions;
};
