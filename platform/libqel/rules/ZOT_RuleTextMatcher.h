// ZOT_RuleTextMatcher: text operators on a name-like fact of a file — its name, full name, directory,
// extension, owner or group: literals, wildcards, regular expressions and directory trees.
#pragma once

#include "libqel/rules/ZOT_RuleMatcher.h"
#include "libqel/rules/ZOT_RuleRegex.h"
#include "libqel/rules/ZOT_WildcardMatcher.h"

#include <string_view>
#include <vector>

// Every comparison ignores letter case in any alphabet (ZOT_CaselessText; literals are folded once here). The
// extension rule's value is a list of extensions separated by blanks: EQ, BW, CS, EW and WILDCARD hold when
// one of them does (the negations when none does), a leading '.' of an extension is ignored, and "NOEXT"
// stands for "no extension" with EQ and NE. Regular expressions search (they are not anchored): REGEX holds
// when the expression matches part of the text, REGEX_FILE when one expression of the file does. IN / NI (the
// directory rule) test whether the directory is the value or lies below it.
class ZOT_RuleTextMatcher : public ZOT_RuleMatcher {
public:
    enum Subject : uint32_t {
        FILE_NAME,
        FULL_NAME,
        DIR_PATH,
        DIR_NAME,
        EXTENSION,
        OWNER,
        GROUP,
    };
    // Limits of a REGEX_FILE file.
    static constexpr uint64_t MAX_REGEX_FILE_BYTES = 1024 * 1024;
    static constexpr uint32_t MAX_REGEX_FILE_PATTERNS = 10000;

    // Null with *why / *error (ZOT_RULE_ERR_INVALID_RULE for a pattern that does not compile, an errno
    // value or ZOT_RULE_ERR_INVALID_RULE for a regular expression file that cannot be used).
    static std::unique_ptr<ZOT_RuleMatcher> Create(Subject subject, uint32_t op, const char* value,
                                                   std::string* why, uint32_t* error);

    // The same, with the concrete type (for rules that test texts of their own).
    static std::unique_ptr<ZOT_RuleTextMatcher> CreateText(Subject subject, uint32_t op, const char* value,
                                                           std::string* why, uint32_t* error);

    int Match(ZOT_RuleContext& ctx) const override;
    // Applies the operator (with its negation) to a text instead of the subject.
    int MatchValue(std::string_view text, ZOT_RuleContext& ctx) const;

    // The subject text of a file; 0 with the context's error when it cannot be had (owner lookups).
    static int GetSubject(ZOT_RuleContext& ctx, Subject subject, std::string_view* text);

private:
    ZOT_RuleTextMatcher(Subject subject, uint32_t op, uint32_t cost);
    int LoadRegexFile(const char* path, std::string* why, uint32_t* error);
    int MatchText(std::string_view text, ZOT_RuleContext& ctx) const;

    Subject m_subject;
    uint32_t m_op;                       // the positive form of the operator (NE -> EQ, ...)
    bool m_negate;                       // NE, NB, NC, NS, NI
    bool m_noExtension = false;          // the extension list holds NOEXT (EQ / NE)
    std::vector<std::string> m_literals; // folded
    std::vector<ZOT_WildcardMatcher> m_wildcards;
    std::vector<std::unique_ptr<ZOT_RuleRegex>> m_regexes;
};
