// ZOT_RuleHashMatcher: a file's SHA-256, SHA-1 or MD5 digest compared with the digest of a hash rule.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"

#include <string>

// The rule's hex digest is read once (either letter case); the file's digest is computed by streaming
// reads, once per file for all hash rules of the search. Only regular files have a digest: for
// directories and the like neither EQ nor NE holds.
class ZOT_RuleHashMatcher : public ZOT_RuleMatcher {
public:
    static std::unique_ptr<ZOT_RuleMatcher> Create(uint32_t op, uint32_t kind, const char* hex,
                                                   std::string* why, uint32_t* error);

    int Match(ZOT_RuleContext& ctx) const override;

private:
    ZOT_RuleHashMatcher(uint32_t op, uint32_t kind) : ZOT_RuleMatcher(COST_HASH), m_op(op), m_kind(kind) {}

    uint32_t m_op;
    uint32_t m_kind;
    std::string m_digest; // bytes
};
