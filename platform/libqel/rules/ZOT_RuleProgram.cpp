#include "libqel/rules/ZOT_RuleProgram.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/report/ZOT_SearchResult.h"
#include "libqel/rules/ZOT_RuleContext.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleMatcher.h"

#include <algorithm>
#include <new>

struct ZOT_RuleProgram::Node {
    const ZOT_SearchRule* rule = nullptr;
    uint32_t ruleType = 0;
    uint32_t logic = 0; // of a list
    uint32_t cost = 0;
    std::string fullId;
    std::unique_ptr<ZOT_RuleMatcher> matcher;    // null for a list
    std::vector<std::unique_ptr<Node>> children; // by rising cost
    mutable std::atomic<bool> reported{false};   // a failure of this rule was logged
};

ZOT_RuleProgram::ZOT_RuleProgram() = default;
ZOT_RuleProgram::~ZOT_RuleProgram() = default;

std::unique_ptr<ZOT_RuleProgram::Node> ZOT_RuleProgram::Build(ZOT_SearchRule* rule, ZOT_RuleProgram* program,
                                                              std::string* why, uint32_t* error) {
    std::unique_ptr<Node> node(new (std::nothrow) Node);
    if (!node) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    node->rule = rule;
    node->ruleType = rule->GetRuleType();
    char id[260];
    node->fullId = rule->BuildFullId(id, sizeof(id), nullptr) ? id : "";
    if (auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule)) {
        node->logic = list->GetRuleLogic();
        for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext()) {
            std::unique_ptr<Node> child = Build(item->GetData(), program, why, error);
            if (!child) return nullptr;
            node->cost = std::min<uint64_t>(uint64_t{node->cost} + child->cost, UINT32_MAX);
            node->children.push_back(std::move(child));
        }
        // Cheapest first; rules of equal cost keep their order.
        std::stable_sort(
            node->children.begin(), node->children.end(),
            [](const std::unique_ptr<Node>& a, const std::unique_ptr<Node>& b) { return a->cost < b->cost; });
        return node;
    }
    auto* op = dynamic_cast<ZOT_SearchRuleOp*>(rule);
    if (!op) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = "Rule " + node->fullId + ": unknown rule class";
        return nullptr;
    }
    tagZOT_RULE_BUILD build;
    build.userOptions = program->m_userOptions;
    std::string reason;
    node->matcher = ZOT_RuleMatcher::Create(op, &build, &reason, error);
    if (!node->matcher) {
        *why = "Rule " + node->fullId + ": " + reason;
        return nullptr;
    }
    program->m_digestKinds |= build.digestKinds;
    node->cost = node->matcher->GetCost();
    return node;
}

std::unique_ptr<ZOT_RuleProgram> ZOT_RuleProgram::Compile(ZOT_SearchRule* root, QEL_ConfigUser* userOptions,
                                                          std::string* why, uint32_t* error) {
    if (!root) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = "no rules";
        return nullptr;
    }
    char message[260];
    if (!root->IsValid(message, sizeof(message))) {
        *error = ZOT_RULE_ERR_INVALID_RULE;
        *why = message;
        return nullptr;
    }
    std::unique_ptr<ZOT_RuleProgram> program(new (std::nothrow) ZOT_RuleProgram);
    if (!program) {
        *error = ZOT_RULE_ERR_NO_MEMORY;
        *why = "out of memory";
        return nullptr;
    }
    program->m_userOptions = userOptions;
    program->m_root = Build(root, program.get(), why, error);
    if (!program->m_root) return nullptr;
    return program;
}

namespace {

using Node = ZOT_RuleProgram::Node;

// The answer of one rule or list: ZOT_RuleMatcher::YES, NO or FAILED. *decided names the rule that
// decided a YES, *failed the rule that failed.
inline int EvalLeaf(const Node& node, ZOT_RuleContext& ctx, const Node** decided, const Node** failed) {
    if (ctx.WantsData()) ctx.SetMatchData({});
    int rc = node.matcher->Match(ctx);
    if (rc == ZOT_RuleMatcher::YES)
        *decided = &node;
    else if (rc == ZOT_RuleMatcher::FAILED)
        *failed = &node;
    return rc;
}

int Eval(const Node& node, ZOT_RuleContext& ctx, const Node** decided, const Node** failed) {
    if (node.matcher) return EvalLeaf(node, ctx, decided, failed);
    uint32_t matched = 0;
    // XOR answers after later rules were tried: it keeps the rule that matched (a later list that did
    // not match may have passed through matching rules of its own).
    const Node* xorDecided = nullptr;
    std::string xorData;
    for (const auto& child : node.children) {
        int rc = child->matcher ? EvalLeaf(*child, ctx, decided, failed) : Eval(*child, ctx, decided, failed);
        if (rc == ZOT_RuleMatcher::FAILED) return rc;
        if (rc == ZOT_RuleMatcher::YES) {
            ++matched;
            if (node.logic == ZOT_LOGIC_OR) return ZOT_RuleMatcher::YES;
            if (node.logic == ZOT_LOGIC_NOR) return ZOT_RuleMatcher::NO;
            if (node.logic == ZOT_LOGIC_XOR) {
                if (matched > 1) return ZOT_RuleMatcher::NO;
                xorDecided = *decided;
                if (ctx.WantsData()) xorData = ctx.GetMatchData();
            }
        } else {
            if (node.logic == ZOT_LOGIC_AND) return ZOT_RuleMatcher::NO;
            if (node.logic == ZOT_LOGIC_NOT) {
                *decided = &node;
                if (ctx.WantsData()) ctx.SetMatchData({});
                return ZOT_RuleMatcher::YES;
            }
        }
    }
    switch (node.logic) {
    case ZOT_LOGIC_AND:
        return ZOT_RuleMatcher::YES;
    case ZOT_LOGIC_XOR:
        if (matched != 1) return ZOT_RuleMatcher::NO;
        *decided = xorDecided;
        if (ctx.WantsData()) ctx.SetMatchData(xorData);
        return ZOT_RuleMatcher::YES;
    case ZOT_LOGIC_NOR:
        *decided = &node;
        if (ctx.WantsData()) ctx.SetMatchData({});
        return ZOT_RuleMatcher::YES;
    default: // OR without a match; NOT with every rule matched
        return ZOT_RuleMatcher::NO;
    }
}

// The answer for the file, with a failure logged once per rule.
int Decide(const Node& root, ZOT_RuleContext& ctx, const Node** decided, uint32_t* error) {
    const Node* failed = nullptr;
    int rc = Eval(root, ctx, decided, &failed);
    if (rc == ZOT_RuleMatcher::FAILED) {
        if (error) *error = ctx.GetError();
        // Once per rule and search: the scanner counts the files, the log needs only the reason.
        if (failed && ctx.GetError() != ZOT_RULE_ERR_STOPPED && !failed->reported.exchange(true))
            ZOT_REPORT(
                4,
                "ZOT_SearchRuleList::DoProcess: rule %s: %s - %s (further failures of the rule are not "
                "logged)",
                failed->fullId.c_str(), ZOT_GetRuleErrorText(ctx.GetError()),
                std::string(ctx.GetFullName()).c_str());
        return rc;
    }
    if (error) *error = 0;
    return rc;
}

} // namespace

int ZOT_RuleProgram::Run(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, tagZOT_SEARCH_RESULT* result,
                         uint32_t* error) const {
    if (!task) {
        if (error) *error = ZOT_RULE_ERR_NO_TASK;
        return 0;
    }
    const bool wantRule = result && (flags & ZOT_EVAL_MATCHING_RULE);
    const bool wantData = result && (flags & ZOT_EVAL_MATCHING_DATA);
    ZOT_RuleContext ctx(task, stop, m_digestKinds, wantData);
    const Node* decided = nullptr;
    int rc = Decide(*m_root, ctx, &decided, error);
    if (rc == ZOT_RuleMatcher::FAILED) return 0;
    if (result) {
        result->matchWord = rc == ZOT_RuleMatcher::YES ? ZOT_MATCH_YES : ZOT_MATCH_NO;
        if (rc == ZOT_RuleMatcher::YES && wantRule && decided) {
            result->ruleType = decided->ruleType;
            ZOT_StrnCpy(result->ruleId, decided->fullId.c_str(), sizeof(result->ruleId));
        }
        if (rc == ZOT_RuleMatcher::YES && wantData)
            ZOT_StrnCpy(result->matchData, ctx.GetMatchData(), sizeof(result->matchData));
    }
    return 1;
}

int ZOT_RuleProgram::Evaluate(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, uint32_t* error) const {
    (void)flags; // nothing to fill in without a result record
    if (!task) {
        if (error) *error = ZOT_RULE_ERR_NO_TASK;
        return 0;
    }
    ZOT_RuleContext ctx(task, stop, m_digestKinds, false);
    const Node* decided = nullptr;
    return Decide(*m_root, ctx, &decided, error) == ZOT_RuleMatcher::YES ? 1 : 0;
}
