/*
 * Turns class labels, written the way the classifier shows them, back into search rules that
 * select the files behind them. ZOT_ClsBuildFilter picks the builder for a mode. Most builders
 * wrap the output list, the optional set and a rule factory in a FilterTarget and hand a lambda to
 * FilterEachLabel, which copies a label, lets the lambda parse it and append a rule, and then
 * stores a copy of that rule in the set. The list is put on OR logic, so matching one label's rule
 * is enough. When a call returns 0, rules made for earlier labels stay in the list.
 */
#include "libqel/classify/ZOT_ClsFilterBuilder.h"

#include "libkor/containers/ZOT_StringList.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsKeyBuilder.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/classify/ZOT_ClsRulesLabeler.h"
#include "libqel/classify/ZOT_ClsTypeLabeler.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleDirName.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libqel/model/ZOT_SearchRuleUser.h"

#include <cstring>
#include <memory>

namespace {

// Size of the label buffers with the terminator included, so 4095 bytes of text fit and longer
// labels are cut there.
constexpr uint32_t kFilterLabelSize = 4096;
constexpr uint32_t kFilterTokenSize = 260;

// A rule's values decided from a label before anything is appended, so a label that cannot be read
// leaves no half-set rule behind.
struct FilterSizeBand {
    const char* label;
    uint32_t op;
    uint64_t first;
    uint64_t second;
};
// Labels are compared with these as whole strings, so the text must stay identical to what the
// classifier writes, blanks and dots included. Neighbouring bands meet without gap or overlap:
// 1023 bytes is still tiny, 1024 is already small. Exactly 1073741824 bytes counts as huge,
// although that label says "More Than 1 GB".
const FilterSizeBand kFilterSizeBands[] = {
    {"Zero-Length Files", ZOT_OP_EQ, 0, 0},
    {"Tiny Files (1 Byte ... 1 KB)", ZOT_OP_IN, 1, 1023},
    {"Small Files (1 KB ... 100 KB)", ZOT_OP_IN, 1024, 102399},
    {"Medium-Sized Files (100 KB ... 10 MB)", ZOT_OP_IN, 102400, 10485759},
    {"Large Files (10 MB ... 100 MB)", ZOT_OP_IN, 10485760, 104857599},
    {"Very Large Files (100 MB ... 1 GB)", ZOT_OP_IN, 104857600, 1073741823},
    {"Huge Files (More Than 1 GB)", ZOT_OP_GE, 1073741824, 0},
};

// The position plus one is the month number, so "Mar" at index 2 becomes 3. The comparison is
// case-sensitive.
const char* const kFilterMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Strict decimal: digits only, no sign, fits 32 bits.
bool FilterParseNumber(const char* text, uint32_t* value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint32_t>(*p - '0');
        // Checking after each digit keeps v below 2^32 before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is. "4294967295" passes, "4294967296"
        // fails, and value is left untouched on failure.
        if (v > 0xFFFFFFFFu) return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

// Converts a unit word to days with fixed lengths, 30 for a month and 365 for a year, because the
// age rules are set in days. 0 means an unknown unit, and callers treat it as a parse failure.
// Only these plural, capitalised words are known.
uint32_t FilterUnitDays(const char* unit) {
    if (strcmp(unit, "Days") == 0) return 1;
    if (strcmp(unit, "Weeks") == 0) return 7;
    if (strcmp(unit, "Months") == 0) return 30;
    if (strcmp(unit, "Years") == 0) return 365;
    return 0;
}

// Copies a label into a bounded buffer (labels are at most 4095 bytes as the views keep them).
void FilterCopyLabel(const char* label, char* out) {
    // A null label becomes an empty string. The length is capped one below the buffer size so that
    // the terminator fits.
    size_t len = label ? strnlen(label, kFilterLabelSize - 1) : 0;
    if (len) memcpy(out, label, len);
    out[len] = 0;
}

// Words of the time's name in front of the value: "Created" or "Last Modified" / "Last Accessed".
uint32_t FilterSkippedWords(uint32_t mode) {
    return ZOT_ClsKeyBuilder::GetTimeIndex(mode) == 0 ? 1 : 2;
}

// Maps the mode's time to the age rule on the same time. Index 0 is creation and 1 is
// modification; other indexes fall through to last access.
uint32_t FilterAgeRuleType(uint32_t mode) {
    switch (ZOT_ClsKeyBuilder::GetTimeIndex(mode)) {
    case 0:
        return ZOT_RULE_CTIME;
    case 1:
        return ZOT_RULE_MTIME;
    default:
        return ZOT_RULE_ATIME;
    }
}

// The calendar-date counterpart of FilterAgeRuleType, used for both month and year labels. The two
// must agree on which index stands for which time.
uint32_t FilterDateRuleType(uint32_t mode) {
    switch (ZOT_ClsKeyBuilder::GetTimeIndex(mode)) {
    case 0:
        return ZOT_RULE_CDATE;
    case 1:
        return ZOT_RULE_MDATE;
    default:
        return ZOT_RULE_ADATE;
    }
}

// One call's tools: a factory on the user options, the list and the optional set.
class FilterTarget {
public:
    FilterTarget(ZOT_SearchRuleList* list, ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions)
        : m_list(list), m_set(set), m_factory(userOptions, 1) {
        // Replaces whatever logic the caller's list had, even when no label yields a rule later.
        // With OR, picking "Tiny" and "Small" sizes selects files of both bands; with AND no file
        // could match.
        if (m_list) m_list->SetRuleLogic(ZOT_LOGIC_OR);
    }
    // Has to be checked before Append, which uses m_list without a test of its own.
    [[nodiscard]] bool Valid() const { return m_list != nullptr; }

    // Appends a rule of the type; null when it cannot be made.
    template <class R> R* Append(uint32_t ruleType) {
        ZOT_SearchRule* rule = nullptr;
        if (!m_list->AddRule(&m_factory, ruleType, &rule, 0xFFFFFFFF, 0xFFFFFFFF)) return nullptr;
        R* typed = dynamic_cast<R*>(rule);
        // The rule is already in the list when its type turns out wrong, so it is removed again;
        // otherwise a rule without values would stay behind in the filter.
        if (!typed) m_list->DeleteRule(rule->GetRuleId());
        return typed;
    }
    // With a set: a list named label holding a copy of rule.
    bool AddToSet(const char* label, const ZOT_SearchRule* rule) {
        // Without a set there is nothing to store, and that counts as success, so callers need not
        // ask whether a set was given.
        if (!m_set) return true;
        // The set takes whole lists, so the single rule is wrapped in a temporary one. A clone
        // goes in because the original already belongs to the caller's list.
        ZOT_SearchRuleList holder(m_factory.GetUserOptions());
        ZOT_SearchRule* copy = rule->Clone();
        if (!copy || !holder.InsertRule(copy, 0xFFFFFFFF, 0xFFFFFFFF)) {
            // The holder did not take the clone, so it has to be freed here. A failed Clone
            // arrives as null, for which delete does nothing.
            delete copy;
            return false;
        }
        return m_set->AddRuleList(label, &holder) != 0;
    }
    [[nodiscard]] ZOT_SearchRuleList* List() const { return m_list; }
    [[nodiscard]] ZOT_SearchRuleSet* Set() const { return m_set; }
    ZOT_SearchRuleFactory* Factory() { return &m_factory; }

private:
    // The list and the set belong to the caller and are not freed here. They must outlive the
    // target, which the builders ensure by keeping it on the stack for one call.
    ZOT_SearchRuleList* m_list;
    ZOT_SearchRuleSet* m_set;
    ZOT_SearchRuleFactory m_factory;
};

// An age condition in whole days. The second value counts only when range is true. "Today" is
// equal to 0, "Yesterday" is equal to 1, and a future time is expressed by the operator alone.
struct FilterAge {
    uint32_t op;
    uint32_t first;
    uint32_t second;
    bool range;
};

// Reads the age words after the time's name; false for anything the classifier does not write.
bool FilterParseAge(const char* label, uint32_t skip, FilterAge* age) {
    // The position moves on with each token read, so the checks below must follow the word order
    // of the label. Skipping the words of the time's name first leaves the value as the next
    // token.
    uint32_t pos = 0;
    char token[kFilterTokenSize];
    for (uint32_t i = 0; i < skip; ++i)
        if (!ZOT_GetToken1(label, &pos, token, sizeof(token))) return false;
    if (!ZOT_GetToken1(label, &pos, token, sizeof(token))) return false;
    *age = {ZOT_OP_EQ, 0, 0, false};
    if (strcmp(token, "Today") == 0) return true;
    if (strcmp(token, "Yesterday") == 0) {
        age->first = 1;
        return true;
    }
    // "Last Modified More Than 2 Weeks" ends up as greater than 14 days. The product is checked in
    // 64 bits before the 32-bit multiplication is done.
    if (strcmp(token, "More") == 0) {
        char number[kFilterTokenSize], unit[kFilterTokenSize];
        uint32_t n = 0, days = 0;
        if (!ZOT_GetToken1(label, &pos, token, sizeof(token)) || strcmp(token, "Than") != 0) return false;
        if (!ZOT_GetToken1(label, &pos, number, sizeof(number)) || !FilterParseNumber(number, &n))
            return false;
        if (!ZOT_GetToken1(label, &pos, unit, sizeof(unit)) || !(days = FilterUnitDays(unit))) return false;
        if (static_cast<uint64_t>(n) * days > 0xFFFFFFFFu) return false;
        *age = {ZOT_OP_GT, n * days, 0, false};
        return true;
    }
    // A range such as "Created 2 - 3 Weeks" becomes 14 to 21 days. The dash must stand as a word
    // of its own, with blanks around it.
    if (token[0] >= '0' && token[0] <= '9') {
        char dash[kFilterTokenSize], number[kFilterTokenSize], unit[kFilterTokenSize];
        uint32_t n = 0, m = 0, days = 0;
        if (!FilterParseNumber(token, &n)) return false;
        if (!ZOT_GetToken1(label, &pos, dash, sizeof(dash)) || strcmp(dash, "-") != 0) return false;
        if (!ZOT_GetToken1(label, &pos, number, sizeof(number)) || !FilterParseNumber(number, &m))
            return false;
        if (!ZOT_GetToken1(label, &pos, unit, sizeof(unit)) || !(days = FilterUnitDays(unit))) return false;
        // Testing only the upper product is enough: n is not above m, so n * days cannot overflow
        // when m * days fits. Reversed ranges are refused.
        if (static_cast<uint64_t>(m) * days > 0xFFFFFFFFu || n > m) return false;
        *age = {ZOT_OP_IN, n * days, m * days, true};
        return true;
    }
    // The token read so far is only "in", so the rest of the phrase is looked for in the remaining
    // text.
    if (strcmp(token, "in") == 0 && strstr(label + pos, "the Future")) {
        age->op = ZOT_OP_FUTURE;
        return true;
    }
    return false;
}

// The value word of a date or year label: after the time's name and blanks.
const char* FilterValueWord(const char* label, uint32_t skip) {
    // Only the words of the name are consumed as tokens. The result points into label at the value
    // itself, so callers can split it by their own separator, and it may be an empty string when
    // nothing follows the name.
    uint32_t pos = 0;
    char token[kFilterTokenSize];
    for (uint32_t i = 0; i < skip; ++i)
        if (!ZOT_GetToken1(label, &pos, token, sizeof(token))) return nullptr;
    const char* p = label + pos;
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Splits the value word at the dash: "Last Modified Mar-2024" with two words skipped gives month 3
// and year 2024. Month 0 marks an unknown name and fails, which also keeps it apart from the 0
// that year rules pass on purpose.
bool FilterParseMonth(const char* label, uint32_t skip, uint32_t* year, uint32_t* month) {
    const char* word = FilterValueWord(label, skip);
    if (!word) return false;
    uint32_t pos = 0;
    char token[kFilterTokenSize];
    if (!ZOT_GetToken2(word, &pos, token, sizeof(token), '-')) return false;
    *month = 0;
    for (uint32_t i = 0; i < 12; ++i)
        if (strcmp(token, kFilterMonths[i]) == 0) *month = i + 1;
    if (!*month) return false;
    if (!ZOT_GetToken2(word, &pos, token, sizeof(token), '-')) return false;
    // The year ends the word (a trailing blank or more words are not part of it).
    char* end = strpbrk(token, " \t");
    if (end) *end = 0;
    return FilterParseNumber(token, year) && *year >= 1 && *year <= 9999;
}

// Reads the year as a whole word, so "Created 2024" gives 2024. The limits 1 to 9999 are the same
// as for month labels, and year 0 never reaches a rule.
bool FilterParseYear(const char* label, uint32_t skip, uint32_t* year) {
    const char* word = FilterValueWord(label, skip);
    if (!word) return false;
    uint32_t pos = 0;
    char token[kFilterTokenSize];
    if (!ZOT_GetToken1(word, &pos, token, sizeof(token))) return false;
    return FilterParseNumber(token, year) && *year >= 1 && *year <= 9999;
}

// A date rule on the mode's time, equal to year (and month, when not 0).
bool FilterAppendDate(FilterTarget& target, uint32_t mode, uint32_t year, uint32_t month,
                      const ZOT_SearchRule** made) {
    auto* rule = target.Append<ZOT_SearchRuleDate>(FilterDateRuleType(mode));
    if (!rule) return false;
    // The date rule is told to match by equality, and the day is always 0 because labels are no
    // finer than a month. March 2024 is set as (2024, 3, 0), the whole year as (2024, 0, 0).
    rule->SetRuleOperator(ZOT_OP_EQ);
    rule->SetDate(year, month, 0);
    *made = rule;
    return true;
}

// The loop every builder shares: each label is copied into a bounded buffer and handed to make,
// which appends the label's rule through the target and gives it back (false: the label cannot be
// read and the call fails; true with no rule: the label adds nothing). With a set, each rule is also
// kept there under its label.
template <class Make>
int FilterEachLabel(FilterTarget& target, const char* const* labels, uint32_t count, Make make) {
    // A null labels array is accepted when count is 0; the call then succeeds and adds no rule.
    if (!target.Valid() || (count && !labels)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        char label[kFilterLabelSize];
        FilterCopyLabel(labels[i], label);
        const ZOT_SearchRule* rule = nullptr;
        if (!make(label, &rule)) return 0;
        // This runs after make, when the rule has its values, because the set receives a clone
        // taken at this moment. Values set later would be missing from the set's copy.
        if (rule && !target.AddToSet(label, rule)) return 0;
    }
    return 1;
}

} // namespace

int ZOT_ClsBuildFilterExt(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                          ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        char token[kFilterTokenSize];
        uint32_t pos = 0;
        // Only the first word of the label is used as the extension; text after it is ignored.
        // "NOEXT" is the label of files without an extension and is not passed on as if it were
        // one.
        if (!ZOT_GetToken1(label, &pos, token, sizeof(token))) return false;
        auto* rule = target.Append<ZOT_SearchRuleExt>(ZOT_RULE_EXT);
        if (!rule) return false;
        rule->SetExtData(strcmp(token, "NOEXT") == 0 ? "" : token);
        *made = rule;
        return true;
    });
}

namespace {

// The category rule of one group of the file-type plug-in, appended to list.
ZOT_SearchRuleCategory* FilterAppendGroup(ZOT_SearchRuleList* list, ZOT_SearchRuleFactory* factory,
                                          const char* group) {
    // Works on the list it is given instead of the target's, because the "Other Files" filter
    // places these rules inside nested lists.
    ZOT_SearchRule* made = nullptr;
    if (!list->AddRule(factory, ZOT_RULE_CATEGORY, &made, 0xFFFFFFFF, 0xFFFFFFFF)) return nullptr;
    auto* rule = dynamic_cast<ZOT_SearchRuleCategory*>(made);
    if (!rule) return nullptr;
    rule->SetPluginName(ZOT_SearchClassifier::GetFileTypePluginName());
    rule->SetGroupName(group);
    rule->SetDisplayName(group);
    return rule;
}

// The files the type labeler files as "Other Files": those of no named top group, and those of a top
// group of that very name. A list: any of (that group, none of the named top groups).
ZOT_SearchRule* FilterAppendOtherTypes(FilterTarget& target, QEL_ConfigUser* userOptions) {
    // The plug-ins directory comes from the product configuration when there is one. A missing or
    // empty setting is handed to the registry as null.
    QEL_Config* config = userOptions ? userOptions->GetProductConfig() : nullptr;
    const char* dir = config ? config->GetPluginsDir() : nullptr;
    // The shared pointer keeps the module, and with it the group list walked below, alive until
    // the function returns.
    std::shared_ptr<const ZOT_ClsModule> module =
        ZOT_ClsPluginRegistry::GetModule(ZOT_SearchClassifier::GetFileTypePluginName(), dir && *dir ? dir : nullptr);
    if (!module) return nullptr;
    auto* any = target.Append<ZOT_SearchRuleList>(ZOT_RULE_LIST);
    if (!any) return nullptr;
    any->SetRuleLogic(ZOT_LOGIC_OR);
    const char* other = ZOT_ClsTypeLabeler::GetOtherLabel();
    ZOT_SearchRule* made = nullptr;
    if (!any->AddRule(target.Factory(), ZOT_RULE_LIST, &made, 0xFFFFFFFF, 0xFFFFFFFF)) return nullptr;
    auto* none = dynamic_cast<ZOT_SearchRuleList*>(made);
    if (!none) return nullptr;
    // The inner list matches only files that match none of its rules. With top groups "Images" and
    // "Text", it selects the files that are in neither.
    none->SetRuleLogic(ZOT_LOGIC_NOR);
    for (auto* item = module->GetGroupList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ClsClassGroup* group = item->GetData();
        // Subgroups are left out because the labels stand for top groups, and groups without a
        // name have nothing to match by.
        if (!group || group->GetParentGroup() || !group->GetGroupName()[0]) continue;
        if (!FilterAppendGroup(none, target.Factory(), group->GetGroupName())) return nullptr;
        // A top group that is itself called "Other Files" is excluded by the inner list like the
        // rest, so it is also added to the outer OR list, which brings its files back in.
        if (strcmp(group->GetGroupName(), other) == 0 && !FilterAppendGroup(any, target.Factory(), other))
            return nullptr;
    }
    return any;
}

} // namespace

int ZOT_ClsBuildFilterType(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        // This label has no single category behind it, so it is handled before the general case,
        // which would take the label as a group name.
        if (strcmp(label, ZOT_ClsTypeLabeler::GetOtherLabel()) == 0) {
            *made = FilterAppendOtherTypes(target, userOptions);
            return *made != nullptr;
        }
        auto* rule = target.Append<ZOT_SearchRuleCategory>(ZOT_RULE_CATEGORY);
        if (!rule) return false;
        rule->SetPluginName(ZOT_SearchClassifier::GetFileTypePluginName());
        rule->SetGroupName(label);
        rule->SetDisplayName(label);
        *made = rule;
        return true;
    });
}

int ZOT_ClsBuildFilterSize(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        const FilterSizeBand* band = nullptr;
        for (const FilterSizeBand& b : kFilterSizeBands)
            if (strcmp(label, b.label) == 0) band = &b;
        // A label outside the table fails the whole call; skipping it would give a filter narrower
        // than the labels asked for.
        if (!band) return false;
        auto* rule = target.Append<ZOT_SearchRuleSize>(ZOT_RULE_SIZE);
        if (!rule) return false;
        rule->SetRuleOperator(band->op);
        // Both values are set for all bands; the equality and the open-ended band carry 0 as their
        // second value.
        rule->SetFirstValue(band->first);
        rule->SetSecondValue(band->second);
        *made = rule;
        return true;
    });
}

int ZOT_ClsBuildFilterAge(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                          ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    // The comparison relies on the three time modes being neighbours in the enum. Other modes are
    // refused before the list is touched, so its logic stays as it was.
    if (mode < QEL_CLS_CreationTime || mode > QEL_CLS_LastAccessTime) return 0;
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        FilterAge age{};
        if (!FilterParseAge(label, FilterSkippedWords(mode), &age)) return false;
        auto* rule = target.Append<ZOT_SearchRuleTime>(FilterAgeRuleType(mode));
        if (!rule) return false;
        rule->SetRuleOperator(age.op);
        rule->SetUnit(0); // values are in days
        rule->SetFirstValue(age.first);
        // Set only for a range such as 14 to 21 days; the other conditions are complete with one
        // value.
        if (age.range) rule->SetSecondValue(age.second);
        *made = rule;
        return true;
    });
}

// Dates are by month, years by year: both are one date rule whose unused parts are 0.
int ZOT_ClsBuildFilterDate(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    if (mode < QEL_CLS_CreationDate || mode > QEL_CLS_LastAccessDate) return 0;
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        uint32_t year = 0, month = 0;
        // Both parts are read before the rule is made, so an unreadable label is reported and
        // fails without leaving an undated rule in the list.
        if (!FilterParseMonth(label, FilterSkippedWords(mode), &year, &month)) {
            ZOT_REPORT(5, "ZOT_SearchResultsDlg::ClsBuildFilterDate: internal error");
            return false;
        }
        return FilterAppendDate(target, mode, year, month, made);
    });
}

int ZOT_ClsBuildFilterYear(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    if (mode < QEL_CLS_CreationYear || mode > QEL_CLS_LastAccessYear) return 0;
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        uint32_t year = 0;
        if (!FilterParseYear(label, FilterSkippedWords(mode), &year)) return false;
        // Month 0 makes the rule cover the whole year.
        return FilterAppendDate(target, mode, year, 0, made);
    });
}

int ZOT_ClsBuildFilterAttr(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        const uint32_t bit = ZOT_ClsKeyBuilder::GetAttributeBit(label);
        // Returning true without a rule lets the loop go on, and no entry is made in the set. If
        // no label names an attribute, the call succeeds with nothing appended.
        if (bit == 0xFFFFFFFF) return true; // a label of no attribute filters nothing
        auto* rule = target.Append<ZOT_SearchRuleAttr>(ZOT_RULE_ATTR);
        if (!rule) return false;
        rule->SetAttributes(bit);
        *made = rule;
        return true;
    });
}

int ZOT_ClsBuildFilterDir(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                          ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        auto* rule = target.Append<ZOT_SearchRuleDirName>(ZOT_RULE_DIR_NAME2);
        if (!rule) return false;
        // The label is taken whole, not split into words, so directory names with blanks stay
        // intact.
        rule->SetValue(label);
        rule->SetRuleOperator(ZOT_OP_EQ);
        *made = rule;
        return true;
    });
}

int ZOT_ClsBuildFilterCustom(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                             ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions,
                             const ZOT_SearchRuleSet* customRules) {
    // The shared loop is not used here because a custom label stands for a complete rule list, not
    // for one rule, and the set gets that list directly instead of a wrapped copy.
    FilterTarget target(list, set, userOptions);
    if (!target.Valid() || (count && !labels)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        char label[kFilterLabelSize];
        FilterCopyLabel(labels[i], label);
        ZOT_SearchRuleList* found = nullptr;
        // The lookup by name comes first, so a custom filter that happens to be called "Unknown
        // Files" is used as itself and not as the label for unmatched files.
        if (customRules && customRules->GetRuleList(label, &found)) {
            auto* nested = target.Append<ZOT_SearchRuleList>(ZOT_RULE_LIST);
            if (!nested || !nested->SetContent(found)) return 0;
            if (set && !set->AddRuleList(label, found)) return 0;
            continue;
        }
        // The classifier files what no custom filter matches under its own "other" label.
        const bool unmatched =
            strcmp(label, "Unknown Files") == 0 || strcmp(label, ZOT_ClsRulesLabeler::GetOtherLabel()) == 0;
        // Labels that name neither a custom filter nor the unmatched files are skipped without
        // failing the call. With no custom filters there is nothing to exclude either.
        if (!unmatched || !customRules || customRules->Count() == 0) continue;
        auto* exclude = target.Append<ZOT_SearchRuleList>(ZOT_RULE_LIST);
        if (!exclude) return 0;
        // With custom filters A and B, this selects the files that match neither. Each filter is
        // nested as a list of its own, so its rules keep their own logic and are not mixed with
        // those of the others.
        exclude->SetRuleLogic(ZOT_LOGIC_NOR);
        for (auto* item = customRules->GetHead(); item; item = item->GetNext()) {
            ZOT_SearchRule* made = nullptr;
            if (!exclude->AddRule(target.Factory(), ZOT_RULE_LIST, &made, 0xFFFFFFFF, 0xFFFFFFFF)) return 0;
            auto* nested = dynamic_cast<ZOT_SearchRuleList*>(made);
            if (!nested || !nested->SetContent(item->GetData())) return 0;
        }
    }
    return 1;
}

int ZOT_ClsBuildFilterUser(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions) {
    FilterTarget target(list, set, userOptions);
    return FilterEachLabel(target, labels, count, [&](const char* label, const ZOT_SearchRule** made) {
        auto* rule = target.Append<ZOT_SearchRuleUser>(ZOT_RULE_USER);
        if (!rule) return false;
        // The whole label is the user name, matched by equality.
        rule->SetUserName(label);
        rule->SetRuleOperator(ZOT_OP_EQ);
        *made = rule;
        return true;
    });
}

int ZOT_ClsBuildUserFilter(const char* const* labels, uint32_t count, ZOT_StringList* users) {
    if (!users || (count && !labels)) return 0;
    // The old content goes only after the arguments have passed the check, so a refused call
    // leaves the list as it was. A count of 0 gives an empty list and success.
    users->Clear();
    for (uint32_t i = 0; i < count; ++i) {
        char label[kFilterLabelSize];
        FilterCopyLabel(labels[i], label);
        if (!users->AddString(label)) return 0;
    }
    return 1;
}

// Tells whether ZOT_ClsBuildFilter handles a mode. The range tests rely on the enum's order: a
// mode added inside one of the ranges counts as supported at once, so it also needs a case in the
// switch below.
int ZOT_ClsHasFilterBuilder(uint32_t mode) {
    return (mode >= QEL_CLS_FileExtension && mode <= QEL_CLS_LastAccessDate) || mode == QEL_CLS_CustomRules ||
           (mode >= QEL_CLS_FileAttribute && mode <= QEL_CLS_LastAccessYear);
}

// Hands the arguments to the builder of the mode and returns its result. The mode itself is passed
// on only where one builder serves three times, and customRules matters to the custom-rules mode
// alone. A mode without a builder gives 0 and leaves the list and the set untouched.
int ZOT_ClsBuildFilter(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                       ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions,
                       const ZOT_SearchRuleSet* customRules) {
    switch (mode) {
    case QEL_CLS_FileExtension:
        return ZOT_ClsBuildFilterExt(labels, count, list, set, userOptions);
    case QEL_CLS_FileType:
        return ZOT_ClsBuildFilterType(labels, count, list, set, userOptions);
    case QEL_CLS_FileSize:
        return ZOT_ClsBuildFilterSize(labels, count, list, set, userOptions);
    case QEL_CLS_User:
        return ZOT_ClsBuildFilterUser(labels, count, list, set, userOptions);
    case QEL_CLS_CreationTime:
    case QEL_CLS_ModificationTime:
    case QEL_CLS_LastAccessTime:
        return ZOT_ClsBuildFilterAge(mode, labels, count, list, set, userOptions);
    case QEL_CLS_CreationDate:
    case QEL_CLS_ModificationDate:
    case QEL_CLS_LastAccessDate:
        return ZOT_ClsBuildFilterDate(mode, labels, count, list, set, userOptions);
    case QEL_CLS_CustomRules:
        return ZOT_ClsBuildFilterCustom(labels, count, list, set, userOptions, customRules);
    case QEL_CLS_FileAttribute:
        return ZOT_ClsBuildFilterAttr(labels, count, list, set, userOptions);
    case QEL_CLS_Directory:
        return ZOT_ClsBuildFilterDir(labels, count, list, set, userOptions);
    case QEL_CLS_CreationYear:
    case QEL_CLS_ModificationYear:
    case QEL_CLS_LastAccessYear:
        return ZOT_ClsBuildFilterYear(mode, labels, count, list, set, userOptions);
    default:
        return 0;
    }
}
