/*
 * Builds the search rules of a predefined filter from a constant table. The filter code selects a
 * table entry, which gives the logic joining the rules and up to three rule descriptions. For each
 * description the list creates a rule object through a factory, and SetFilterRule then casts that
 * object to its concrete class and sets operator, value and unit. A failure at any rule empties
 * the list, so a caller sees either the complete filter or no rules.
 */
#include "libqel/model/QEL_AnalysisFilterRules.h"

#include "libqel/gui/QEL_AnalysisFilters.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleTime.h"

#include <iterator>

namespace qel_analysis_filter_rules {

// One rule of a filter. Sizes: value counted in unit (1024^unit bytes). Ages: value counted in unit
// (0 days, 3 years). Extensions: blank-separated, at most ZOT_SearchRuleExt::MAX_TOKENS per rule.
struct FilterRule {
    // Selects both the class the factory makes and the branch of SetFilterRule that fills it, so a
    // new type needs a case there.
    uint32_t type;
    uint32_t op;
    uint32_t value;
    uint32_t unit;
    // Null for size and time rules, which don't read it; extension rules in turn leave value and
    // unit at 0.
    const char* extensions;
};

// The logic matters once there are several rules. The extension filters that need two rules use
// OR: their lists share no extension, so under AND no file could match both.
struct FilterSpec {
    uint32_t logic;
    FilterRule rules[3];
    // Number of entries of rules in use. The array has a fixed size and its unused tail is
    // zero-filled, so the loop must stop here.
    uint32_t ruleCount;
};

// The limit itself does not match, since the operator is "greater than": Larger(100, 2) leaves out
// a file of exactly 100 MB.
constexpr FilterRule Larger(uint32_t value, uint32_t unit) {
    return {ZOT_RULE_SIZE, ZOT_OP_GT, value, unit, nullptr};
}
// The type picks which of the file's times is measured; the value is an age, so "greater than"
// means longer ago.
constexpr FilterRule Older(uint32_t type, uint32_t value, uint32_t unit) {
    return {type, ZOT_OP_GT, value, unit, nullptr};
}
constexpr FilterRule Ext(const char* extensions) {
    return {ZOT_RULE_EXT, ZOT_OP_EQ, 0, 0, extensions};
}

// Indexed by code - 1, in the order of QEL_AnalysisFilters. "All Files" is a size of at least 0 bytes:
// a list needs one rule, and every file has a size.
constexpr FilterSpec kFilterRules[] = {
    {ZOT_LOGIC_AND, {{ZOT_RULE_SIZE, ZOT_OP_GE, 0, 0, nullptr}}, 1},                                     // 1
    {ZOT_LOGIC_AND, {Larger(100, 2)}, 1},                                                                // 2
    {ZOT_LOGIC_AND, {Larger(1, 3)}, 1},                                                                  // 3
    {ZOT_LOGIC_AND, {Larger(10, 2)}, 1},                                                                 // 4
    {ZOT_LOGIC_AND, {Larger(1, 2)}, 1},                                                                  // 5
    {ZOT_LOGIC_AND, {Larger(10, 3)}, 1},                                                                 // 6
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_MTIME, 90, 0)}, 1},                                                  // 7
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_MTIME, 180, 0)}, 1},                                                 // 8
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_MTIME, 1, 3)}, 1},                                                   // 9
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_ATIME, 90, 0)}, 1},                                                  // 10
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_ATIME, 180, 0)}, 1},                                                 // 11
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_ATIME, 1, 3)}, 1},                                                   // 12
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_CTIME, 90, 0)}, 1},                                                  // 13
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_CTIME, 180, 0)}, 1},                                                 // 14
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_CTIME, 1, 3)}, 1},                                                   // 15
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_MTIME, 30, 0)}, 1},                                                  // 16
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_ATIME, 30, 0)}, 1},                                                  // 17
    {ZOT_LOGIC_AND, {Older(ZOT_RULE_CTIME, 30, 0)}, 1},                                                  // 18
    {ZOT_LOGIC_OR, {Ext("tmp temp bak old swp dmp chk")}, 1},                                            // 19
    {ZOT_LOGIC_OR, {Ext("jpg jpeg png gif bmp tif tiff webp"), Ext("svg ico heic raw cr2 nef psd")}, 2}, // 20
    {ZOT_LOGIC_OR,
     {Ext("doc docx odt rtf txt pdf xls xlsx"), Ext("ods ppt pptx odp csv md tex epub")},
     2},                                                                                             // 21
    {ZOT_LOGIC_OR, {Ext("zip gz tgz bz2 xz 7z rar tar"), Ext("zst lz lzma cab iso jar cpio z")}, 2}, // 22
};
// Catches a filter added to QEL_AnalysisFilters without its rules here, or the reverse. It
// compares the count alone, so the order of the entries must be kept by hand.
static_assert(std::size(kFilterRules) == QEL_ANALYSIS_FILTER_LAST);

// Fills a freshly made rule from its table entry. The casts verify that the object really is of
// the class its type calls for; a null rule or another class gives 0, as does a refused operator.
int SetFilterRule(ZOT_SearchRule* rule, const FilterRule& spec) {
    switch (spec.type) {
    case ZOT_RULE_SIZE: {
        auto* r = dynamic_cast<ZOT_SearchRuleSize*>(rule);
        if (!r || !r->SetRuleOperator(spec.op)) return 0;
        // The size rule takes its value in bytes, with the unit beside it: Larger(10, 3) gives 10
        // << 30 = 10737418240. That exceeds 32 bits, so the value must be widened before the
        // shift.
        r->SetFirstValue(uint64_t{spec.value} << (10 * spec.unit));
        r->SetUnit(spec.unit);
        return 1;
    }
    case ZOT_RULE_ATIME:
    case ZOT_RULE_CTIME:
    case ZOT_RULE_MTIME: {
        auto* r = dynamic_cast<ZOT_SearchRuleTime*>(rule);
        if (!r || !r->SetRuleOperator(spec.op)) return 0;
        // Unlike sizes, ages are passed on unconverted: one year is the value 1 with unit 3, not
        // 365 days.
        r->SetFirstValue(spec.value);
        r->SetUnit(spec.unit);
        return 1;
    }
    case ZOT_RULE_EXT: {
        auto* r = dynamic_cast<ZOT_SearchRuleExt*>(rule);
        return r && r->SetRuleOperator(spec.op) && r->SetExtData(spec.extensions);
    }
    default:
        return 0;
    }
}

} // namespace qel_analysis_filter_rules

// The list is cleared before the code is checked, so an unknown code also empties it. A null list
// gives 0 at once.
int QEL_FillAnalysisFilterRules(uint32_t code, ZOT_SearchRuleList* list) {
    using namespace qel_analysis_filter_rules;
    if (!list) return 0;
    list->ClearAll();
    if (code < QEL_ANALYSIS_FILTER_FIRST || code > QEL_ANALYSIS_FILTER_LAST) return 0;
    // The range check above must come first: code 0 would wrap around to a huge index. Code 2
    // reads entry 1.
    const FilterSpec& spec = kFilterRules[code - 1];
    ZOT_SearchRuleFactory factory(list->GetUserOptions(), 1);
    list->SetRuleLogic(spec.logic);
    for (uint32_t i = 0; i < spec.ruleCount; ++i) {
        ZOT_SearchRule* rule = nullptr;
        if (!list->AddRule(&factory, spec.rules[i].type, &rule, 0xFFFFFFFFu, 0xFFFFFFFFu) ||
            !SetFilterRule(rule, spec.rules[i])) {
            // Drops the rules added before the failing one; half a filter would select other files
            // than its description says.
            list->ClearAll();
            return 0;
        }
    }
    // Set last, so that a list whose rules failed is not given the filter's name.
    list->SetRuleName(QEL_GetFilterDescription(code));
    return 1;
}
