#include "libqel/rules/ZOT_RuleProgram.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/report/ZOT_SearchResult.h"
#include "libqel/rules/ZOT_RuleCategoryMatcher.h"
#include "libqel/rules/ZOT_RuleCategoryRun.h"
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
    std::unique_ptr<ZOT_RuleCategoryRun> run;    // category rules answered together: children are its members
    std::vector<std::unique_ptr<Node>> children; // by rising cost
    mutable std::atomic<bool> reported{false};   // a failure of this rule was logged
};

ZOT_RuleProgram::ZOT_RuleProgram() = default;
ZOT_RuleProgram::~ZOT_RuleProgram() = default;

namespace {

const ZOT_RuleCategoryMatcher* CategoryOf(const ZOT_RuleProgram::Node& node) {
    return node.matcher ? dynamic_cast<const ZOT_RuleCategoryMatcher*>(node.matcher.get()) : nullptr;
}

// Neighbouring category rules of one plug-in and one operator become one run, answered from one
// classification of the file; the list keeps its order and every other rule.
void FoldCategoryRuns(ZOT_RuleProgram::Node* list) {
    auto& children = list->children;
    std::vector<std::unique_ptr<ZOT_RuleProgram::Node>> folded;
    folded.reserve(children.size());
    for (size_t i = 0; i < children.size();) {
        const ZOT_RuleCategoryMatcher* first = CategoryOf(*children[i]);
        size_t end = i + 1;
        for (; first && end < children.size(); ++end) {
            const ZOT_RuleCategoryMatcher* next = CategoryOf(*children[end]);
            if (!next || next->GetModule() != first->GetModule() || next->GetOp() != first->GetOp()) break;
        }
        if (end - i < 2) {
            folded.push_back(std::move(children[i++]));
            continue;
        }
        auto run = std::make_unique<ZOT_RuleProgram::Node>();
        run->cost = children[i]->cost;
        std::vector<const ZOT_RuleCategoryMatcher*> members;
        for (; i < end; ++i) {
            members.push_back(CategoryOf(*children[i]));
            run->children.push_back(std::move(children[i]));
        }
        run->run = std::make_unique<ZOT_RuleCategoryRun>(members);
        folded.push_back(std::move(run));
    }
    children = std::move(folded);
}

} // namespace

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
        FoldCategoryRuns(node.get());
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

constexpr int GO_ON = -1;

// A run of category rules in `list`: the list's answer when a member settles it, else GO_ON with the
// list's state (matches so far, deciding rule, match data) as its members tried one by one leave it.
int EvalRun(const Node& list, const Node& run, ZOT_RuleContext& ctx, const Node** decided, uint32_t* matched,
            const Node** xorDecided, std::string* xorData) {
    const ZOT_RuleCategoryRun::Tally tally = run.run->Count(ctx);
    const uint32_t size = run.run->GetSize();
    auto member = [&](uint32_t position) { return run.children[position].get(); };
    // The match data a member leaves: cleared before it is tried, its class's name when it holds.
    auto leaveData = [&](bool held) {
        if (!ctx.WantsData()) return;
        ctx.SetMatchData({});
        if (held) ZOT_RuleCategoryMatcher::SetMatchData(tally.cls, ctx);
    };
    switch (list.logic) {
    case ZOT_LOGIC_OR:
    case ZOT_LOGIC_NOR:
        if (tally.holding > 0) {
            *decided = member(tally.firstHolding);
            leaveData(true);
            return list.logic == ZOT_LOGIC_OR ? ZOT_RuleMatcher::YES : ZOT_RuleMatcher::NO;
        }
        break;
    case ZOT_LOGIC_AND:
    case ZOT_LOGIC_NOT:
        if (tally.firstFailing < size) {
            if (tally.firstFailing > 0) *decided = member(tally.firstFailing - 1);
            leaveData(false);
            if (list.logic == ZOT_LOGIC_AND) return ZOT_RuleMatcher::NO;
            *decided = &list;
            return ZOT_RuleMatcher::YES;
        }
        break;
    case ZOT_LOGIC_XOR:
        if (*matched + tally.holding > 1) {
            *decided = member(*matched == 0 ? tally.secondHolding : tally.firstHolding);
            leaveData(true);
            return ZOT_RuleMatcher::NO;
        }
        if (tally.holding == 1) {
            *xorDecided = member(tally.firstHolding);
            leaveData(true);
            if (ctx.WantsData()) *xorData = ctx.GetMatchData();
        }
        break;
    default:
        break;
    }
    *matched += tally.holding;
    if (tally.holding > 0) *decided = member(tally.lastHolding);
    leaveData(tally.lastHolding == size - 1);
    return GO_ON;
}

int Eval(const Node& node, ZOT_RuleContext& ctx, const Node** decided, const Node** failed) {
    if (node.matcher) return EvalLeaf(node, ctx, decided, failed);
    uint32_t matched = 0;
    // XOR answers after later rules were tried: it keeps the rule that matched (a later list that did
    // not match may have passed through matching rules of its own).
    const Node* xorDecided = nullptr;
    std::string xorData;
    for (const auto& child : node.children) {
        if (child->run) {
            const int answer = EvalRun(node, *child, ctx, decided, &matched, &xorDecided, &xorData);
            if (answer != GO_ON) return answer;
            continue;
        }
        int rc = child->matcher ? EvalLeaf(*child, ctx, decided, failed) : Eval(*child, ctx, decided, failed);
        if (rc == ZOT_RuleMatcher::FAILED || rc == ZOT_RuleMatcher::OUT) return rc;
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
    // A rule that had no answer for the file, where nothing settled the list before it: not a result.
    return rc == ZOT_RuleMatcher::OUT ? ZOT_RuleMatcher::NO : rc;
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
