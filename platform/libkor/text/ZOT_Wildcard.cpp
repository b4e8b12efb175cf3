#include "libkor/text/ZOT_Wildcard.h"

#include "libkor/text/ZOT_Text.h"

#include <cstring>

namespace {

// Bytes taken by one character at p (p not at the end).
size_t CharLength(const unsigned char* p) {
    uint32_t n = ZOT_Utf8SequenceLength(p);
    return n ? n : 1;
}

} // namespace

int ZOT_MatchWildcard(const char* pattern, const char* name) {
    if (!name) return 0;
    if (!pattern || !pattern[0] || strcmp(pattern, "*") == 0 || strcmp(pattern, "*.*") == 0) return 1;
    const auto* p = reinterpret_cast<const unsigned char*>(pattern);
    const auto* n = reinterpret_cast<const unsigned char*>(name);
    // Classic backtracking over the last star: linear for one star, bounded by pattern x name overall.
    const unsigned char* starP = nullptr;
    const unsigned char* starN = nullptr;
    while (*n) {
        if (*p == '*') {
            starP = ++p;
            starN = n;
        } else if (*p == '?') {
            ++p;
            n += CharLength(n);
        } else if (*p && *p == *n) {
            ++p;
            ++n;
        } else if (starP) {
            p = starP;
            starN += CharLength(starN);
            n = starN;
        } else {
            return 0;
        }
    }
    while (*p == '*')
        ++p;
    return *p == '\0';
}
