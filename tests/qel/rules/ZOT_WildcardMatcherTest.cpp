/*
 * Checks wildcard matching of names in two ways: a table of hand-picked cases, and random patterns
 * compared with a slow recursive matcher written here. The reference follows the same rules as the
 * matcher under test: * takes any run of characters, ? takes one UTF-8 character, and a byte that
 * starts no valid sequence counts as one character. It folds ASCII letters only, so the random
 * alphabets must stay within what it can judge.
 */
#include "libqel/rules/ZOT_WildcardMatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

TEST(ZOT_WildcardMatcher, Cases) {
    const uint32_t CS = ZOT_WildcardMatcher::CASE_SENSITIVE;
    // The name is a std::string so that its length goes to Match explicitly; the flags are 0 for a
    // match that ignores case.
    struct Case {
        const char* pattern;
        std::string name;
        uint32_t flags;
        bool match;
    } cases[] = {
        {"*.log", "server.log", 0, true},
        {"*.log", "SERVER.LOG", 0, true},
        {"*.LOG", "server.log", 0, true},
        {"*.log", "server.LOG", CS, false},
        {"*.log", "server.log", CS, true},
        {"*.log", ".log", 0, true},
        {"*.log", "log", 0, false},
        {"*.log", "server.log.1", 0, false},
        {"*.log*", "server.log.1", 0, true},
        {"*", "", 0, true},
        {"*", "anything", 0, true},
        {"**", "x", 0, true},
        {"", "", 0, true},
        {"", "a", 0, false},
        {"abc", "ABC", 0, true},
        {"abc", "abcd", 0, false},
        {"a*b*c", "aXXbYYc", 0, true},
        {"a*b*c", "aXXcYYb", 0, false},
        {"a*a", "a", 0, false},
        {"a*a", "aa", 0, true},
        {"*ab*ab*", "xabyab", 0, true},
        {"*ab*ab*", "xaby", 0, false},
        {"*aab", "aaab", 0, true}, // the suffix must not be searched leftmost
        {"report*2024*.pdf", "Report-Q1-2024-final.PDF", 0, true},
        {"?", "a", 0, true},
        {"?", "", 0, false},
        {"?", "ab", 0, false},
        {"?.txt", "\xc3\xa9.txt", 0, true},     // one two-byte character
        {"?.txt", "\xe2\x82\xac.txt", 0, true}, // one three-byte character
        {"??.txt", "\xc3\xa9.txt", 0, false},
        {"?.txt", "\xff.txt", 0, true}, // an invalid byte is one character
        {"??", "\xc3", 0, false},       // a cut sequence is one byte
        {"a?c*", "abcdef", 0, true},
        {"*?", "", 0, false},
        {"*?*", "z", 0, true},
        {"*a?c", "xxabcabc", 0, true},
        {"*a?c", "xxabcab", 0, false},
        {"ctl\x01*", "ctl\x01name", 0, true},
        {"*\xc3\xa9*", "caf\xc3\xa9s", 0, true},
        {"*\xc3\xa9*", "CAF\xc3\x89S", 0, true}, // letters beyond ASCII fold too
        {"*\xc3\xa9*", "CAF\xc3\x89S", CS, false},
        {"[ab]", "a", 0, false}, // brackets are plain characters
        {"[ab]", "[AB]", 0, true},
    };
    for (const Case& c : cases) {
        ZOT_WildcardMatcher m;
        ASSERT_EQ(m.Compile(c.pattern, c.flags), 1);
        EXPECT_EQ(m.Match(c.name.data(), c.name.size()), c.match)
            << "pattern '" << c.pattern << "' name '" << c.name << "' flags " << c.flags;
    }
}

TEST(ZOT_WildcardMatcher, NullsAndNulBytes) {
    // A null pattern leaves the matcher uncompiled, and in that state it matches nothing.
    ZOT_WildcardMatcher none;
    EXPECT_EQ(none.Compile(nullptr), 0);
    EXPECT_FALSE(none.IsCompiled());
    EXPECT_FALSE(none.Match("a"));
    ZOT_WildcardMatcher any("*");
    // A null name without a length is no name at all, but null with length 0 is an empty name,
    // which * accepts.
    EXPECT_FALSE(any.Match(nullptr));
    EXPECT_TRUE(any.Match(nullptr, 0));
    ZOT_WildcardMatcher suffix("*.bin");
    // The length 7 keeps the NUL inside the name; read as a C string it would end after "a" and
    // miss the suffix.
    std::string withNul("a\0b.bin", 7);
    EXPECT_TRUE(suffix.Match(withNul.data(), withNul.size()));
    EXPECT_EQ(ZOT_WildcardMatcher::HasWildcards("a?b"), 1);
    EXPECT_EQ(ZOT_WildcardMatcher::HasWildcards("plain.txt"), 0);
    EXPECT_EQ(ZOT_WildcardMatcher::HasWildcards(nullptr), 0);
}

namespace {

// Plain recursive definition, exponential but obviously right, over ASCII-folded bytes.
size_t RefCharLength(const std::string& s, size_t i) {
    unsigned char b = s[i];
    // The lead byte tells the length: 0xC3 gives 2, 0xE2 gives 3, while 0xFF and a stray
    // continuation byte such as 0xA9 give 1.
    size_t need = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off by the end of the name counts as single bytes.
    if (need == 1 || s.size() - i < need) return 1;
    for (size_t k = 1; k < need; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return need;
}

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool RefMatch(const std::string& p, size_t pi, const std::string& s, size_t si) {
    if (pi == p.size()) return si == s.size();
    if (p[pi] == '*') {
        // Tries the rest of the pattern at each character boundary, the end of the name included.
        // For "*b" on "ab", k = 0 compares b with a and fails, then k = 1 matches.
        for (size_t k = si;; k += RefCharLength(s, k)) {
            if (RefMatch(p, pi + 1, s, k)) return true;
            if (k >= s.size()) return false;
        }
    }
    if (si == s.size()) return false;
    if (p[pi] == '?') return RefMatch(p, pi + 1, s, si + RefCharLength(s, si));
    // Literals advance by one byte, so a multi-byte character in the pattern is compared byte by
    // byte.
    return Fold(p[pi]) == Fold(s[si]) && RefMatch(p, pi + 1, s, si + 1);
}

} // namespace

TEST(ZOT_WildcardMatcher, AgreesWithAReferenceOnRandomInput) {
    // Small alphabets make matches frequent, so both answers are exercised.
    const std::string patternChars[] = {"a", "B", "*", "?", ".", "\xc3\xa9", "b"};
    // The accented letter occurs in one case only, since Fold could not equate its two cases; \xff
    // brings in invalid bytes.
    const std::string nameChars[] = {"a", "A", "b", ".", "\xc3\xa9", "\xff", "B"};
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(12345);
    int matches = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string pattern, name;
        // At most 6 pattern pieces and 8 name pieces keep the exponential reference fast.
        int pl = rng() % 7, nl = rng() % 9;
        for (int k = 0; k < pl; ++k)
            pattern += patternChars[rng() % 7];
        for (int k = 0; k < nl; ++k)
            name += nameChars[rng() % 7];
        bool expected = RefMatch(pattern, 0, name, 0);
        ZOT_WildcardMatcher m(pattern.c_str());
        ASSERT_EQ(m.Match(name.data(), name.size()), expected)
            << "pattern '" << pattern << "' name '" << name << "'";
        matches += expected;
    }
    // Guards the test itself: if nearly all pairs failed to match, agreement would prove little.
    EXPECT_GT(matches, 1000);
}
