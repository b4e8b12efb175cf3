#include "libkor/text/ZOT_Wildcard.h"

#include <gtest/gtest.h>

TEST(ZOT_Wildcard, MatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {
        {"*", "anything", 1},
        {"*.*", "no-dot", 1}, // the file dialogs' "every file"
        {"", "x", 1},
        {nullptr, "x", 1},
        {"*", nullptr, 0},
        {"*.txt", "a.txt", 1},
        {"*.txt", "a.txt.bak", 0},
        {"*.txt", "A.TXT", 0}, // letter case counts
        {"a*b*c", "aXbYbZc", 1},
        {"a*b*c", "aXbYbZ", 0},
        {"?", "\xc3\xa9", 1},  // one UTF-8 character
        {"??", "\xc3\xa9", 0}, // not two bytes
        {"?", "\xff", 1},      // one byte that starts no sequence
        {"x?y", "x\x01y", 1},
        {"[ab]", "[ab]", 1}, // no bracket classes: literal
        {"[ab]", "a", 0},
        {"a**", "a", 1},
        {"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbba", 1},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0},
        {"abc", "ab", 0},
        {"ab", "abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_MatchWildcard(c.pattern, c.name), c.match)
            << (c.pattern ? c.pattern : "null") << " / " << (c.name ? c.name : "null");
}
