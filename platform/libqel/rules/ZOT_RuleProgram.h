// ZOT_RuleProgram: the rules of a search prepared for evaluation — a tree of rule lists and matchers in
// which every list tries its cheapest rules first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QEL_ConfigUser;
class ZOT_Event;
class ZOT_FileTask;
class ZOT_RuleContext;
class ZOT_RuleMatcher;
class ZOT_SearchRule;
struct tagZOT_SEARCH_RESULT;

// Rule logic: OR holds when any rule matches, AND when all do, XOR when exactly one does, NOR when none
// does and NOT when not all do; a nested list is one rule of its parent. Since each logic depends only
// on how many rules match, a list evaluates its rules by rising cost (names before sizes before owners
// before EXIF, content and digests) and stops as soon as the answer is certain. A rule that cannot be
// decided (an unreadable file, a regular expression over its match limit) fails the whole evaluation
// unless the answer was already certain: a failure is never taken for "no match". A content or digest
// rule over what is not a regular file (a FIFO, a socket, a device) has no answer either: the file is
// left out the same way, without an error, so that NOR and NOT do not take it for lacking the text.
// Neighbouring category rules of one plug-in and operator are answered from one classification of the
// file (ZOT_RuleCategoryRun), with the answer, deciding rule and data the one-by-one order gives.
//
// Immutable once compiled; Run may be called on several threads at once. The program keeps pointers to
// the rules it was compiled from: they must outlive it unchanged.
class ZOT_RuleProgram {
public:
    ~ZOT_RuleProgram();
    ZOT_RuleProgram(const ZOT_RuleProgram&) = delete;
    ZOT_RuleProgram& operator=(const ZOT_RuleProgram&) = delete;

    // Prepares a rule list or a single rule: checks it (IsValid), parses values, folds texts and
    // compiles patterns. Null with the reason in *why and an error code when it cannot be used.
    static std::unique_ptr<ZOT_RuleProgram> Compile(ZOT_SearchRule* root, QEL_ConfigUser* userOptions,
                                                    std::string* why, uint32_t* error);

    // Evaluates the file. 1 with result->matchWord set to 1 (match) or 0, and on request
    // (ZOT_EVAL_MATCHING_RULE / _DATA in flags) the deciding rule and its data; *error 0. 0 when the
    // evaluation failed: *error says why and the match word is left as it was.
    int Run(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, tagZOT_SEARCH_RESULT* result,
            uint32_t* error) const;
    // 1 when the file matches; 0 when it does not (*error 0) or cannot be decided (*error set).
    int Evaluate(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, uint32_t* error) const;

    struct Node; // one rule or rule list of the tree

private:
    ZOT_RuleProgram();
    static std::unique_ptr<Node> Build(ZOT_SearchRule* rule, ZOT_RuleProgram* program, std::string* why,
                                       uint32_t* error);

    std::unique_ptr<Node> m_root;
    uint32_t m_digestKinds = 0;
    QEL_ConfigUser* m_userOptions = nullptr;
};
