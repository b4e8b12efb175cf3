// ZOT_RuleMatcher: one rule prepared for evaluation — values parsed, texts folded and patterns compiled
// once per search, then matched against file after file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QEL_ConfigUser;
class ZOT_RuleContext;
class ZOT_SearchRuleOp;

// What preparing the rules of one search gathers besides the matchers.
struct tagZOT_RULE_BUILD {
    QEL_ConfigUser* userOptions = nullptr; // classification plug-ins of the category rules
    uint32_t digestKinds = 0;              // bit (1 << hash kind) for every digest a hash rule needs
};

// Match is const and may run on several threads at once; per-file facts live in the context.
class ZOT_RuleMatcher {
public:
    enum : int {
        OUT = -2,    // no answer for this file, and no error (a content rule on what has no bytes to read):
                     // like a failure, the file is not a result unless the answer was already certain
        FAILED = -1, // the context holds the error
        NO = 0,
        YES = 1,
    };
    // Relative costs: the rules of a list are tried cheapest first where the logic lets an early answer
    // stand. Names and the stat facts the scanner already holds cost almost nothing; owners need a
    // lookup; categories may evaluate rules; EXIF, content and digests read the file.
    enum : uint32_t {
        COST_NAME = 1,
        COST_FACTS = 2,
        COST_WILDCARD = 3,
        COST_REGEX = 8,
        COST_OWNER = 32,
        COST_CATEGORY = 64,
        COST_EXIF = 1024,
        COST_CONTENT = 4096,
        COST_HASH = 8192,
    };

    virtual ~ZOT_RuleMatcher() = default;
    ZOT_RuleMatcher(const ZOT_RuleMatcher&) = delete;
    ZOT_RuleMatcher& operator=(const ZOT_RuleMatcher&) = delete;

    // YES, NO, OUT, or FAILED with the reason in the context. Fills the context's match data when it asks.
    virtual int Match(ZOT_RuleContext& ctx) const = 0;
    [[nodiscard]] uint32_t GetCost() const { return m_cost; }

    // Prepares a rule that IsValid accepted (not a rule list). Null with the reason in *why and an error
    // code (ZOT_RULE_ERR_*) when it cannot be used: a pattern that does not compile, an unreadable
    // regular expression file, a missing classification plug-in.
    static std::unique_ptr<ZOT_RuleMatcher> Create(ZOT_SearchRuleOp* rule, tagZOT_RULE_BUILD* build,
                                                   std::string* why, uint32_t* error);

    // For IsValid: 1 when the components the rule needs are there; 0 with the reason in *why (a
    // category rule whose classification plug-in cannot be found).
    static int CheckAvailable(const ZOT_SearchRuleOp* rule, std::string* why);

protected:
    explicit ZOT_RuleMatcher(uint32_t cost) : m_cost(cost) {}

    // Comparison of a number with one value or an inclusive range by a number operator (EQ, NE, LT,
    // GT, LE, GE, IN, NI).
    static bool CompareNumber(uint32_t op, uint64_t value, uint64_t first, uint64_t second);

    uint32_t m_cost;
};
