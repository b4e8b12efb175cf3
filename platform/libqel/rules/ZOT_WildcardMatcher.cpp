/*
 * Compiles a file-name wildcard into one of two forms and matches names against it. Compile must
 * come first: it folds the pattern, picks the byte table and sets the flags that Match relies on.
 * A pattern with '?' is kept as one string for the backtracking MatchGeneral; any other is cut at
 * its stars into literal runs for MatchFast. Match folds a name beyond ASCII as a whole, while
 * ASCII names are folded byte by byte during the compare.
 */
#include "libqel/rules/ZOT_WildcardMatcher.h"

#include "libqel/rules/ZOT_CaselessText.h"

#include <cstring>

namespace {

// Two tables let the matching loops do the same lookup whether or not case counts, with no test of
// the flag per byte.
struct FoldTables {
    unsigned char lower[256];
    unsigned char same[256];
    FoldTables() {
        for (int i = 0; i < 256; ++i) {
            same[i] = static_cast<unsigned char>(i);
            lower[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
        }
    }
};

const FoldTables& Tables() {
    // Static, so the m_fold pointer a matcher keeps stays valid, also in its copies.
    static const FoldTables tables;
    return tables;
}

// Bytes of the UTF-8 character at p (1 for a byte that starts no complete, valid sequence).
size_t CharLength(const unsigned char* p, const unsigned char* end) {
    unsigned char b = *p;
    size_t need;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0)
        need = 2;
    else if ((b & 0xF0) == 0xE0)
        need = 3;
    else if ((b & 0xF8) == 0xF0)
        need = 4;
    else
        return 1;
    // A character cut off by the end of the name counts as single bytes, which keeps the scan from
    // reading or stepping past the end.
    if (static_cast<size_t>(end - p) < need) return 1;
    for (size_t i = 1; i < need; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 1;
    }
    return need;
}

} // namespace

int ZOT_WildcardMatcher::HasWildcards(const char* text) {
    return text && strpbrk(text, "*?") ? 1 : 0;
}

int ZOT_WildcardMatcher::Compile(const char* pattern, uint32_t flags) {
    m_pattern.clear();
    m_folded.clear();
    m_segments.clear();
    m_flags = flags;
    // Cleared before the null test, so a matcher compiled earlier matches nothing after a null
    // pattern instead of keeping its old one.
    m_compiled = false;
    if (!pattern) return 0;
    m_fold = (flags & CASE_SENSITIVE) ? Tables().same : Tables().lower;
    m_pattern = pattern;
    // '*' and '?' are ASCII, so folding the whole pattern folds each literal run alike.
    const std::string folded = (flags & CASE_SENSITIVE) ? m_pattern : ZOT_CaselessText::Fold(m_pattern);
    pattern = folded.c_str();
    m_general = strchr(pattern, '?') != nullptr;
    size_t length = folded.size();
    // An empty pattern counts as anchored at both ends and without a star, and so matches just the
    // empty name.
    m_anchorStart = length == 0 || pattern[0] != '*';
    m_anchorEnd = length == 0 || pattern[length - 1] != '*';
    m_noStar = strchr(pattern, '*') == nullptr;

    if (m_general) {
        // Folded pattern with runs of stars collapsed (they mean the same and would only cost time).
        for (size_t i = 0; i < length; ++i) {
            char c = pattern[i];
            if (c == '*' && !m_folded.empty() && m_folded.back() == '*') continue;
            m_folded.push_back(
                c == '*' || c == '?' ? c : static_cast<char>(m_fold[static_cast<unsigned char>(c)]));
        }
    } else {
        // With case ignored, "IMG*2024*.jpg" becomes "img2024.jpg" with the segments (0,3), (3,4)
        // and (7,4). Offsets, unlike pointers, survive the growth of m_folded.
        for (size_t i = 0; i < length;) {
            if (pattern[i] == '*') {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < length && pattern[i] != '*')
                ++i;
            Segment segment{static_cast<uint32_t>(m_folded.size()), static_cast<uint32_t>(i - start)};
            for (size_t k = start; k < i; ++k)
                m_folded.push_back(static_cast<char>(m_fold[static_cast<unsigned char>(pattern[k])]));
            m_segments.push_back(segment);
        }
    }
    m_compiled = true;
    return 1;
}

bool ZOT_WildcardMatcher::Match(const char* name) const {
    return name && Match(name, strlen(name));
}

bool ZOT_WildcardMatcher::Match(const char* name, size_t length) const {
    // A null name is accepted with length 0, as the empty name.
    if (!m_compiled || (!name && length)) return false;
    if (!(m_flags & CASE_SENSITIVE) && !ZOT_CaselessText::IsAscii({name, length})) {
        // Letters beyond ASCII: the folded name is matched against the folded pattern.
        const std::string_view folded = ZOT_CaselessText::FoldedView({name, length});
        name = folded.data();
        length = folded.size();
    }
    auto* text = reinterpret_cast<const unsigned char*>(name);
    return m_general ? MatchGeneral(text, length) : MatchFast(text, length);
}

bool ZOT_WildcardMatcher::Equal(const unsigned char* name, const Segment& segment) const {
    // The caller must have checked that segment.length bytes remain at name.
    auto* pat = reinterpret_cast<const unsigned char*>(m_folded.data()) + segment.offset;
    for (uint32_t i = 0; i < segment.length; ++i) {
        if (m_fold[name[i]] != pat[i]) return false;
    }
    return true;
}

bool ZOT_WildcardMatcher::MatchFast(const unsigned char* name, size_t length) const {
    size_t count = m_segments.size();
    if (m_noStar) {
        // No star and no segment means the empty pattern. A pattern of stars alone has no segment
        // either, but passes through to the end and matches any name.
        if (count == 0) return length == 0;
        return length == m_segments[0].length && Equal(name, m_segments[0]);
    }
    size_t first = 0;
    size_t last = count; // segments [first, last) are searched in between
    size_t pos = 0;
    size_t end = length;
    if (m_anchorStart && count > 0) {
        const Segment& s = m_segments[0];
        if (length < s.length || !Equal(name, s)) return false;
        pos = s.length;
        first = 1;
    }
    if (m_anchorEnd && last > first) {
        const Segment& s = m_segments[last - 1];
        // Measuring from pos keeps prefix and suffix from sharing bytes: "ab*ba" does not match
        // "aba", where one byte is left for a suffix of two. It also keeps pos <= end, without
        // which the unsigned differences here and below would wrap.
        if (end - pos < s.length || !Equal(name + end - s.length, s)) return false;
        end -= s.length;
        --last;
    }
    // Leftmost placement of each middle run leaves the most room for the rest, so it is exact.
    for (size_t k = first; k < last; ++k) {
        const Segment& s = m_segments[k];
        const unsigned char head = static_cast<unsigned char>(m_folded[s.offset]);
        bool found = false;
        while (end - pos >= s.length) {
            // The first byte is compared here to spare a call of Equal at most positions. For
            // "a*bc*d" and "abxbcd" the search runs from 1 to 5, fails at 1 on "bx" and finds "bc"
            // at 3.
            if (m_fold[name[pos]] == head && Equal(name + pos, s)) {
                found = true;
                break;
            }
            ++pos;
        }
        if (!found) return false;
        pos += s.length;
    }
    return true;
}

bool ZOT_WildcardMatcher::MatchGeneral(const unsigned char* name, size_t length) const {
    auto* pat = reinterpret_cast<const unsigned char*>(m_folded.data());
    const size_t patLength = m_folded.size();
    const unsigned char* end = name + length;
    size_t p = 0;
    size_t t = 0;
    size_t starP = SIZE_MAX; // pattern position after the last star seen
    size_t starT = 0;        // where that star's run currently ends in the name
    while (t < length) {
        // Wildcards are tested before literals, so a '*' or '?' that stands in the name itself is
        // not mistaken for an equal byte. For "a*?c" and "abbc" the star first takes nothing, '?'
        // takes the first b and 'c' fails; the star then takes that b and the rest fits.
        if (p < patLength && pat[p] == '*') {
            starP = ++p;
            starT = t;
        } else if (p < patLength && pat[p] == '?') {
            t += CharLength(name + t, end);
            ++p;
        } else if (p < patLength && m_fold[name[t]] == pat[p]) {
            ++t;
            ++p;
        } else if (starP != SIZE_MAX) {
            // Let the last star take one more character and retry from there.
            starT += CharLength(name + starT, end);
            // Going back to the last star is enough, as a longer run for an earlier one would only
            // leave less of the name. Whole characters are skipped, so a retry does not begin
            // inside a valid multi-byte character.
            t = starT;
            p = starP;
        } else {
            return false;
        }
    }
    // The name is used up, and a star may stand for nothing; a literal or '?' still left needs a
    // character and fails the match.
    while (p < patLength && pat[p] == '*')
        ++p;
    return p == patLength;
}
