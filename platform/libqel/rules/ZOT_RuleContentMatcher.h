// ZOT_RuleContentMatcher: searches a file's content for a binary pattern, a text string or a regular
// expression, reading the file in pieces.
#pragma once

#include "libqel/rules/ZOT_LiteralFinder.h"
#include "libqel/rules/ZOT_RuleMatcher.h"
#include "libqel/rules/ZOT_RuleRegex.h"

#include <cstddef>
#include <string>

class ZOT_RuleFileReader;
class ZOT_RuleTextSource;

// The file is read piece by piece (ZOT_RuleFileReader: a small file in one read) and the search stops
// at the first match; a pattern that straddles two pieces is found (the tail of one piece is carried
// into the next). Text strings ignore letter case as names do: an ASCII text is found with a vector
// scan (ZOT_LiteralFinder) on any bytes, a text beyond ASCII as UTF-8 characters of every script ("GRÖẞE"
// finds "größe"; bytes that are not UTF-8 match none of its characters); binary patterns compare exactly.
// Text strings and regular expressions read a file that starts with a UTF-16 byte-order mark as its text
// (ZOT_RuleTextSource); binary patterns read bytes. A binary
// pattern with a position must stand at that byte offset; without one it may stand anywhere. Regular
// expressions are matched in pieces with partial matching, so a match that straddles two pieces is found;
// an unfinished match longer than ZOT_RuleFileReader::CARRY_SIZE is followed in a larger buffer of its
// own up to MAX_MATCH_BYTES. One that could run on past that is given up; when no match is found
// after it either, the file fails with ZOT_RULE_ERR_MATCH_TOO_LONG (not wholly searched), for the rule
// and its negation alike. Only regular
// files have content: for directories, devices and the like neither a positive operator nor its
// negation holds.
class ZOT_RuleContentMatcher : public ZOT_RuleMatcher {
public:
    enum Kind : uint32_t {
        BINARY,
        TEXT,
        REGEX,
    };
    static constexpr uint64_t ANY_POSITION = UINT64_MAX;
    // The longest stretch of a file one regular expression match may take.
    static constexpr size_t MAX_MATCH_BYTES = 16 * 1024 * 1024;

    // pattern: the bytes of a binary pattern, the text of a string, or the regular expression.
    static std::unique_ptr<ZOT_RuleMatcher> Create(Kind kind, uint32_t op, const std::string& pattern,
                                                   uint64_t position, std::string* why, uint32_t* error);

    int Match(ZOT_RuleContext& ctx) const override;

private:
    ZOT_RuleContentMatcher(Kind kind, bool negate)
        : ZOT_RuleMatcher(COST_CONTENT), m_kind(kind), m_negate(negate) {}
    // 1 found (offset in *offset), 0 not found, -1 error (in the context).
    // Offsets are of the text read (of the UTF-8 text of a UTF-16 file).
    int SearchLiteral(ZOT_RuleTextSource& reader, ZOT_RuleContext& ctx, uint64_t* offset) const;
    int SearchAtPosition(ZOT_RuleFileReader& reader, ZOT_RuleContext& ctx) const;
    int SearchRegex(ZOT_RuleTextSource& reader, ZOT_RuleContext& ctx, uint64_t* offset) const;

    Kind m_kind;
    bool m_negate;
    std::string m_pattern; // as given (binary patterns at a position are compared with it)
    uint64_t m_position = ANY_POSITION;
    ZOT_LiteralFinder m_finder;
    ZOT_RuleRegex m_regex;   // the expression; for a text beyond ASCII, the text as characters
    bool m_unicode = false; // a text beyond ASCII: searched as UTF-8 characters through m_regex
};
