// The vector scan against a plain search: hand-picked places (first byte, last byte, the edges of a
// vector step, the scalar tail) and random texts over a small alphabet, where candidates abound.
#include "libqel/rules/ZOT_LiteralFinder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

size_t PlainFind(const std::string& text, const std::string& pattern, bool caseless) {
    auto fold = [&](char c) { return caseless && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (pattern.empty()) return 0;
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && fold(text[i + k]) == fold(pattern[k]))
            ++k;
        if (k == pattern.size()) return i;
    }
    return std::string::npos;
}

TEST(ZOT_LiteralFinder, Places) {
    struct Case {
        std::string text;
        std::string pattern;
        bool caseless;
        size_t expected;
    } cases[] = {
        {"", "a", false, std::string::npos},
        {"abc", "", false, 0},
        {"needle", "needle", false, 0},
        {"needl", "needle", false, std::string::npos},
        {std::string(100, '.') + "Needle", "needle", false, std::string::npos},
        {std::string(100, '.') + "Needle", "needle", true, 100},
        {std::string(100, '.') + "NEEDLE", "nEeDlE", true, 100},
        {std::string(15, '.') + "x", "x", false, 15},                 // last byte of a 16-byte step
        {std::string(31, '.') + "xy", "xy", false, 31},               // across a 32-byte step
        {std::string(63, '.') + "q", "q", true, 63},                  // the scalar tail
        {std::string(40, '.') + "@`", "`@", true, std::string::npos}, // '@' | 0x20 is '`': not a letter
        {std::string(40, '.') + "[{", "{{", true, std::string::npos},
        {std::string(40, 'a') + "ab", "ab", false, 40},               // many false candidates
        {std::string("\0\0x\0", 4), std::string("x\0", 2), false, 2}, // NUL bytes
        {"caf\xC3\x89", "CAF\xC3\xA9", true, std::string::npos},      // only ASCII letters fold
        {"caf\xC3\xA9", "CAF\xC3\xA9", true, 0},
    };
    for (const Case& c : cases) {
        ZOT_LiteralFinder finder(c.pattern, c.caseless);
        EXPECT_EQ(finder.Find(c.text.data(), c.text.size()), c.expected)
            << "'" << c.pattern << "' in " << c.text.size() << " bytes, caseless " << c.caseless;
    }
}

TEST(ZOT_LiteralFinder, AgreesWithAPlainSearch) {
    std::mt19937 random(24);
    const std::string alphabet = "abAB@`\n";
    auto make = [&](size_t n) {
        std::string s(n, ' ');
        for (char& c : s)
            c = alphabet[random() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string text = make(random() % 200);
        const std::string pattern = make(1 + random() % 6);
        for (bool caseless : {false, true}) {
            ZOT_LiteralFinder finder(pattern, caseless);
            ASSERT_EQ(finder.Find(text.data(), text.size()), PlainFind(text, pattern, caseless))
                << "'" << pattern << "' in '" << text << "' caseless " << caseless;
        }
    }
}

} // namespace
