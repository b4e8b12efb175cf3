// ZOT_WildcardMatcher: a file-name wildcard ('*' any run of characters, '?' one character), compiled
// once and matched without allocation; letter case is ignored unless asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The whole name must match. Letter case is ignored in every alphabet unless asked (ZOT_CaselessText:
// Unicode simple case folding; names that are not UTF-8 compare byte for byte, A-Z folded); names that
// hold only ASCII are matched as they are, others are folded first. '?' takes one UTF-8 character (a
// lead byte with its continuation bytes; a byte that starts no valid sequence counts as one
// character), so "?.txt" matches "é.txt". There is no escape: '*' and '?' in a pattern are always
// wildcards. Names may hold any byte, NUL included when a length is given.
//
// Patterns without '?' run on a fast path: the literal runs between stars are checked as an anchored
// prefix, an anchored suffix and leftmost searches in between ("*.log" is one suffix compare).
// Others run the classic star-backtracking scan, linear in practice. Match is const and may run on
// several threads at once.
class ZOT_WildcardMatcher {
public:
    enum : uint32_t {
        CASE_SENSITIVE = 0x1,
    };

    ZOT_WildcardMatcher() = default;
    explicit ZOT_WildcardMatcher(const char* pattern, uint32_t flags = 0) { Compile(pattern, flags); }

    // Compiles the pattern; 0 for a null pattern (the matcher then matches nothing).
    int Compile(const char* pattern, uint32_t flags = 0);
    [[nodiscard]] bool IsCompiled() const { return m_compiled; }
    [[nodiscard]] const std::string& GetPattern() const { return m_pattern; }
    [[nodiscard]] uint32_t GetFlags() const { return m_flags; }

    [[nodiscard]] bool Match(const char* name, size_t length) const;
    [[nodiscard]] bool Match(const char* name) const;

    // 1 when the text holds '*' or '?'.
    [[nodiscard]] static int HasWildcards(const char* text);

private:
    struct Segment {
        uint32_t offset; // into m_folded
        uint32_t length;
    };

    bool MatchFast(const unsigned char* name, size_t length) const;
    bool MatchGeneral(const unsigned char* name, size_t length) const;
    bool Equal(const unsigned char* name, const Segment& segment) const;

    std::string m_pattern; // as given
    std::string m_folded;  // folded pattern; for the fast path, the literal runs back to back
    std::vector<Segment> m_segments;
    const unsigned char* m_fold = nullptr; // byte folding table
    uint32_t m_flags = 0;
    bool m_compiled = false;
    bool m_general = false;     // holds '?'
    bool m_anchorStart = false; // no leading '*'
    bool m_anchorEnd = false;   // no trailing '*'
    bool m_noStar = false;      // no '*' at all: the whole name is one literal
};
