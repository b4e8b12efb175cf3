/*
 * Checks the string helpers: bounded copies, case folding, reversal, tokenizers, shortening, and
 * counting of characters and columns. Capacities are in bytes and include the terminator, while
 * shortening and counting work on whole UTF-8 characters. Bytes that form no valid sequence are
 * handled one at a time instead of being rejected. The tokenizers share a position that the caller
 * keeps between calls.
 */
#include "libkor/text/ZOT_Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// The result is the number of bytes copied without the terminator. With capacity 4, "ab" leaves
// room for one more byte, so the two-byte character is dropped whole and the result is 2.
TEST(ZOT_Text, StrnCpyBoundsAndKeepsUtf8Whole) {
    struct Case {
        const char* src;
        uint32_t capacity;
        const char* expected;
    } cases[] = {
        {"hello", 10, "hello"},
        {"hello", 6, "hello"},
        {"hello", 5, "hell"},
        {"hello", 1, ""},
        {nullptr, 4, ""},
        {"ab\xC3\xA9z", 4, "ab"},         // é would be cut after its first byte
        {"ab\xC3\xA9z", 5, "ab\xC3\xA9"}, // é fits
        {"a\xE2\x82\xAC", 3, "a"},        // € needs three bytes
        {"a\xFF\xFE", 3, "a\xFF"},        // invalid bytes are plain bytes
    };
    for (const Case& c : cases) {
        char out[16];
        // The filler makes a missing terminator show up as extra X characters.
        memset(out, 'X', sizeof(out));
        uint32_t n = ZOT_StrnCpy(out, c.src, c.capacity);
        EXPECT_STREQ(out, c.expected) << (c.src ? c.src : "(null)") << " cap " << c.capacity;
        EXPECT_EQ(n, strlen(c.expected));
    }
}

// The capacity is that of the whole buffer, not of the space left: 3 old bytes, 4 new ones and the
// terminator fill 8. The result is the total length, and a full buffer stays as it was.
TEST(ZOT_Text, StrnCatAppendsWithinCapacity) {
    char out[8] = "abc";
    EXPECT_EQ(ZOT_StrnCat(out, "defgh", sizeof(out)), 7u);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(ZOT_StrnCat(out, "x", sizeof(out)), 7u);
    EXPECT_STREQ(out, "abcdefg");
}

// Equal texts give 1, the opposite of strcmp, and a null text equals no other text.
TEST(ZOT_Text, CompareNoCaseAndCaseCopies) {
    EXPECT_EQ(ZOT_StrCompareNoCase("Share", "sHARE"), 1);
    EXPECT_EQ(ZOT_StrCompareNoCase("Share", "Shares"), 0);
    EXPECT_EQ(ZOT_StrCompareNoCase("", ""), 1);
    EXPECT_EQ(ZOT_StrCompareNoCase(nullptr, "a"), 0);
    EXPECT_EQ(ZOT_StrCompareNoCase("\xC3\xA9", "\xC3\x89"), 0); // only ASCII folds
    char out[8];
    ZOT_StrCopyToUpper("zip.\xC3\xA9x", out, sizeof(out));
    EXPECT_STREQ(out, "ZIP.\xC3\xA9X");
    ZOT_StrCopyToLower("MiXeD", out, 4);
    EXPECT_STREQ(out, "mix");
}

// Characters change places but the bytes inside each one keep their order; a stray byte moves as a
// character of its own.
TEST(ZOT_Text, ReverseKeepsUtf8SequencesWhole) {
    struct Case {
        const char* src;
        const char* expected;
    } cases[] = {
        {"abc", "cba"},
        {"", ""},
        {"a\xC3\xA9"
         "b",
         "b\xC3\xA9"
         "a"},
        {"x\xE2\x82\xAC", "\xE2\x82\xACx"},
        {"a\xFF"
         "b",
         "b\xFF"
         "a"},
    };
    for (const Case& c : cases) {
        char out[32];
        ZOT_ReverseStringEx(c.src, out, sizeof(out));
        EXPECT_STREQ(out, c.expected);
    }
    // Source and destination may be the same buffer.
    char inPlace[16] = "report";
    ZOT_ReverseStringEx(inPlace, inPlace, sizeof(inPlace));
    EXPECT_STREQ(inPlace, "troper");
}

// Collects the words of one tokenizer until it returns 0. Kind 1 ignores the separators, kind 2
// uses only the first of them and kind 3 takes the whole set.
std::vector<std::string> Tokens(int kind, const char* text, const char* separators = " ") {
    std::vector<std::string> words;
    uint32_t pos = 0;
    char token[260];
    // The bound ends the loop with a failed comparison, not a hang, if a tokenizer stops moving
    // the position forward.
    for (int guard = 0; guard < 100; ++guard) {
        int found = kind == 1   ? ZOT_GetToken1(text, &pos, token, sizeof(token))
                    : kind == 2 ? ZOT_GetToken2(text, &pos, token, sizeof(token), separators[0])
                                : ZOT_GetToken3(text, &pos, token, sizeof(token), separators);
        if (!found) break;
        words.push_back(token);
    }
    return words;
}

// Kind 2 keeps the empty field between two separators, but a closing separator adds none. Kinds 1
// and 3 treat a run of separators as one, so they never yield an empty word.
TEST(ZOT_Text, Tokenizers) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Tokens(1, "  one\ttwo \r\nthree  "), (V{"one", "two", "three"}));
    EXPECT_EQ(Tokens(1, "   "), V{});
    EXPECT_EQ(Tokens(2, "/a;;b;", ";"), (V{"/a", "", "b"}));
    EXPECT_EQ(Tokens(2, "12:30", ":"), (V{"12", "30"}));
    EXPECT_EQ(Tokens(2, "", ";"), V{});
    EXPECT_EQ(Tokens(3, "host1;, host2,,host3 ", ";, "), (V{"host1", "host2", "host3"}));
    EXPECT_EQ(Tokens(3, ";;", ";"), V{});
}

TEST(ZOT_Text, TokenIsBoundedByCapacity) {
    uint32_t pos = 0;
    char token[4];
    EXPECT_EQ(ZOT_GetToken1("abcdef gh", &pos, token, sizeof(token)), 1);
    EXPECT_STREQ(token, "abc");
    EXPECT_EQ(ZOT_GetToken1("abcdef gh", &pos, token, sizeof(token)), 1);
    EXPECT_STREQ(token, "gh"); // the rest of the long word was skipped with it
}

// The limit includes the three dots, and an odd remainder favours the start: 10 leaves 7, split 4
// and 3, while 11 leaves 8, split 4 and 4. A limit of 3 has no room for text beside dots, so the
// text is simply cut.
TEST(ZOT_Text, BuildShortNameKeepsStartAndEnd) {
    struct Case {
        const char* text;
        uint32_t maxChars;
        const char* expected;
    } cases[] = {
        {"short", 10, "short"},
        {"exactly10c", 10, "exactly10c"},
        {"0123456789abcdef", 10, "0123...def"},
        {"0123456789abcdef", 11, "0123...cdef"},
        {"abcdef", 3, "abc"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 5,
         "\xC3\xA9...\xC3\xA9"}, // characters, not bytes
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(ZOT_BuildShortName(c.text, c.maxChars, out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    // Five characters of the ten fit, so the result is 0 and the cut falls inside the dots.
    char small[6];
    EXPECT_EQ(ZOT_BuildShortName("0123456789abcdef", 10, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "0123.");
    char inPlace[32] = "a rather long command name";
    ZOT_BuildShortName(inPlace, 12, inPlace, sizeof(inPlace));
    EXPECT_STREQ(inPlace, "a rat...name");
}

// The length is passed separately, so the count neither stops at a NUL nor looks past the end to
// complete a sequence.
TEST(ZOT_Text, Utf8CharCountCountsWhatAViewerShows) {
    struct Case {
        std::string text;
        size_t length; // bytes looked at
        uint32_t chars;
    } cases[] = {
        {"plain", 5, 5},
        {"gr\xc3\xb6\xc3\x9f" "e", 7, 5},
        {"\xe6\x9d\x8e\xf0\x9f\x98\x80", 7, 2},
        {"caf\xe9 menu", 9, 9},        // a byte of no sequence is one character
        {"\xe6\x9d\x8e", 2, 2},        // a sequence cut by the length: its bytes, each one
        {std::string("a\0b", 3), 3, 3}, // a NUL inside the length counts too
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ZOT_Utf8CharCount(c.text.data(), c.length), c.chars) << c.text;
}

TEST(ZOT_Text, DisplayWidthCountsTerminalColumns) {
    struct Case {
        std::string text;
        uint32_t columns;
    } const cases[] = {
        {"alpha", 5},
        {"Gr\xc3\xb6\xc3\x9f" "e", 5},     // two-byte letters: one column each
        {"\xe6\x97\xa5\xe6\x9c\xac", 4},   // two wide characters
        {"e\xcc\x81", 1},                  // a letter and its combining accent
        {"\xf0\x9f\x98\x80!", 3},          // an emoji is wide
        {"bad\xff", 4},                    // a stray byte shows as one replacement character
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_DisplayWidth(c.text), c.columns) << c.text;
        // Padding is counted in columns, not bytes. The rows must stay within 6 columns, as the
        // unsigned subtraction would wrap for a wider one.
        EXPECT_EQ(ZOT_PadToWidth(c.text, 6), c.text + std::string(6 - c.columns, ' ')) << c.text;
    }
    // Text that is already too wide comes back uncut.
    EXPECT_EQ(ZOT_PadToWidth("too wide", 3), "too wide");
}
