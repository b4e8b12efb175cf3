// Caseless names in every alphabet: pairs that fold alike and pairs that must stay apart (simple
// folding keeps "ß" apart from "ss"), names that are not UTF-8, and the same answers from the
// comparisons, the wildcard matcher and the name rules.
#include "qel/RuleEvalTestUtil.h"

#include "libqel/rules/ZOT_CaselessText.h"
#include "libqel/rules/ZOT_WildcardMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rule_eval_test;

namespace {

struct Pair {
    const char* a;
    const char* b;
    bool same;
};

// Names as a user would type them; each pair compared both ways.
const std::vector<Pair> kPairs = {
    // Latin
    {"\xC3\x9C.TXT", "\xC3\xBC.txt", true},                     // Ü.TXT / ü.txt
    {"CAF\xC3\x89", "caf\xC3\xA9", true},                       // CAFÉ / café
    {"\xC3\x85ngstr\xC3\xB6m", "\xC3\xA5NGSTR\xC3\x96M", true}, // Ångström
    {"caf\xC3\xA9", "cafe", false},                             // é is not e
    {"\xC4\xB0stanbul", "istanbul", false},                     // İ has no simple folding to i
    // Greek, final sigma included
    {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1",
     true},                          // ΣΟΦΙΑ / σοφια
    {"\xCE\xA3", "\xCF\x82", true},  // Σ / ς
    {"\xCE\xB1", "\xCE\xB2", false}, // α / β
    // Cyrillic
    {"\xD0\x96\xD0\xA3\xD0\xA0\xD0\x9D\xD0\x90\xD0\x9B", "\xD0\xB6\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB",
     true},                          // ЖУРНАЛ
    {"\xD0\x81", "\xD1\x91", true},  // Ё / ё
    {"\xD0\xB5", "\xD1\x91", false}, // е / ё
    // German sharp s under simple folding: capital sharp s folds to ß; ß never equals ss.
    {"STRA\xE1\xBA\x9E"
     "E",
     "stra\xC3\x9F"
     "e",
     true}, // STRAẞE / straße
    {"stra\xC3\x9F"
     "e",
     "STRASSE", false},
    // Signs that fold to ASCII letters.
    {"\xE2\x84\xAA"
     "elvin",
     "kelvin", true}, // Kelvin sign
    // Not UTF-8: byte for byte, with A-Z still folded.
    {"BAD\xFF"
     "NAME",
     "bad\xFF"
     "name",
     true},
    {"\xC3", "\xE3", false}, // lone lead bytes
    {"x\xC3"
     "Z",
     "X\xC3"
     "z",
     true},                                 // a cut sequence stays a byte
    {"\xC3\x9C\xFF", "\xC3\xBC\xFF", true}, // valid letters beside an invalid byte
    {"\xED\xA0\x80", "\xED\xA0\x80", true}, // an encoded surrogate is bytes
};

TEST(ZOT_CaselessText, PairsFoldAlikeOrStayApart) {
    for (const Pair& p : kPairs) {
        for (int swap = 0; swap < 2; ++swap) {
            std::string subject = swap ? p.b : p.a;
            std::string pattern = swap ? p.a : p.b;
            SCOPED_TRACE("'" + subject + "' vs '" + pattern + "'");
            const std::string folded = ZOT_CaselessText::Fold(pattern);
            EXPECT_EQ(ZOT_CaselessText::Equals(subject, folded), p.same);
            EXPECT_EQ(ZOT_CaselessText::Contains("<" + subject + ">", folded), p.same);
            EXPECT_EQ(ZOT_CaselessText::StartsWith(subject + ".bak", folded), p.same);
            EXPECT_EQ(ZOT_CaselessText::EndsWith("old-" + subject, folded), p.same);
            ZOT_WildcardMatcher wildcard(("*" + pattern).c_str());
            EXPECT_EQ(wildcard.Match(("x" + subject).data(), subject.size() + 1), p.same);
            ZOT_WildcardMatcher exact(pattern.c_str(), ZOT_WildcardMatcher::CASE_SENSITIVE);
            EXPECT_EQ(exact.Match(subject.data(), subject.size()), subject == pattern);
        }
    }
}

TEST(ZOT_CaselessText, FoldingIsStable) {
    // Folding folded text changes nothing, and a folded text has no upper-case ASCII letter left.
    for (const Pair& p : kPairs) {
        for (const char* text : {p.a, p.b}) {
            const std::string once = ZOT_CaselessText::Fold(text);
            EXPECT_EQ(ZOT_CaselessText::Fold(once), once) << text;
            for (char c : once)
                EXPECT_FALSE(c >= 'A' && c <= 'Z') << text;
        }
    }
}

TEST(ZOT_CaselessText, WildcardQuestionMarkTakesOneFoldedCharacter) {
    // Ⱥ (2 bytes) folds to ⱥ (3 bytes): '?' still takes it as one character.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"?.txt", "\xC8\xBA.TXT", true},
        {"??.txt", "\xC8\xBA.TXT", false},
        {"\xE2\xB1\xA5?",
         "\xC8\xBA"
         "A",
         true},
        {"*\xC3\xBC*",
         "GR\xC3\x9C\xC3\x9F"
         "E",
         true},
        {"gr??e",
         "GR\xC3\x9C\xC3\x9F"
         "E",
         true},
        {"gr?e",
         "GR\xC3\x9C\xC3\x9F"
         "E",
         false},
    };
    for (const Case& c : cases) {
        ZOT_WildcardMatcher m(c.pattern);
        EXPECT_EQ(m.Match(c.name), c.match) << c.pattern << " / " << c.name;
    }
}

TEST(ZOT_CaselessText, NameRulesIgnoreCaseInEveryAlphabet) {
    auto task = MakeTask("/data/\xD0\x9E\xD0\xA2\xD0\xA7\xD0\x81\xD0\xA2\xD0\xAB", "\xC3\x9C"
                                                                                   "BERSICHT.TXT");
    struct Case {
        std::string rule;
        int expected;
    } cases[] = {
        {"<name op='EQ'>\xC3\xBC"
         "bersicht.txt</name>",
         1},
        {"<name op='NE'>\xC3\xBC"
         "bersicht.txt</name>",
         0},
        {"<name op='BW'>\xC3\xBC"
         "b</name>",
         1},
        {"<name op='CS'>\xC3\xBC"
         "bers</name>",
         1},
        {"<name op='EW'>sicht.txt</name>", 1},
        {"<name op='WILDCARD'>\xC3\xBC"
         "*.txt</name>",
         1},
        {"<name op='EQ'>ubersicht.txt</name>", 0},
        {"<extension op='EQ'>TXT</extension>", 1},
        // The directory: ОТЧЁТЫ in lower case; IN must find the '/' after the folded prefix.
        {"<directory op='IN'>/DATA/\xD0\xBE\xD1\x82\xD1\x87\xD1\x91\xD1\x82\xD1\x8B</directory>", 1},
        {"<directory op='IN'>/data/\xD0\xBE\xD1\x82\xD1\x87</directory>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        auto rules = MakeRules(c.rule);
        ASSERT_TRUE(rules);
        EXPECT_EQ(Evaluate(rules.get(), task.get()), c.expected);
    }
}

} // namespace
