// Digest rules on real files: known digests of SHA-256, SHA-1 and MD5, hex in either case, empty
// files and files larger than one read.
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace rule_eval_test;

namespace {

// Builds digest rules as XML text and checks their verdicts on files written to a temporary
// directory, against digests fixed in the source. HashRule writes one rule element, MakeRules
// turns it into a rule list, and Evaluate gives 1 for a match and 0 for no match. The first test
// tries each digest with EQ, with NE and with one digit altered; the second joins three digests of
// one file under AND and reads the match data back.
std::string HashRule(const char* op, const char* kind, const std::string& hex) {
    return std::string("<hash op='") + op + "'>" + kind + "(" + hex + ")</hash>";
}

TEST(ZOT_RuleHashMatcher, KnownDigests) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("abc"), "abc"));
    ASSERT_TRUE(WriteAll(dir.File("empty"), ""));
    // One million 'a': several reads of the digest buffer.
    ASSERT_TRUE(WriteAll(dir.File("million"), std::string(1000000, 'a')));
    struct Case {
        const char* file;
        const char* kind;
        std::string hex;
    };
    const Case cases[] = {
        {"abc", "SHA-256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abc", "SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abc", "MD5", "900150983cd24fb0d6963f7d28e17f72"},
        {"abc", "MD5", "900150983CD24FB0D6963F7D28E17F72"},
        {"empty", "SHA-256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"empty", "MD5", "d41d8cd98f00b204e9800998ecf8427e"},
        {"million", "SHA-256", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"million", "SHA-1", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"million", "MD5", "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.kind);
        auto task = TaskOfFile(dir.File(c.file));
        auto eq = MakeRules(HashRule("EQ", c.kind, c.hex));
        auto ne = MakeRules(HashRule("NE", c.kind, c.hex));
        ASSERT_TRUE(eq && ne);
        EXPECT_EQ(1, Evaluate(eq.get(), task.get()));
        EXPECT_EQ(0, Evaluate(ne.get(), task.get()));
        // The last digit changed.
        std::string other = c.hex;
        // The new digit has to differ from the old one: a '0' becomes '1' and anything else
        // becomes '0', so a digest ending in "15ad" ends in "15a0". The length stays right, so the
        // rule is still accepted and the comparison alone decides.
        other.back() = other.back() == '0' ? '1' : '0';
        auto miss = MakeRules(HashRule("EQ", c.kind, other));
        ASSERT_TRUE(miss);
        EXPECT_EQ(0, Evaluate(miss.get(), task.get()));
    }
}

TEST(ZOT_RuleHashMatcher, SeveralDigestsOfOneFile) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("abc"), "abc"));
    auto rules = MakeRules(
        "<rules logic='AND'>" +
        HashRule("EQ", "SHA-256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad") +
        HashRule("EQ", "SHA-1", "a9993e364706816aba3e25717850c26c9cd0d89d") +
        HashRule("NE", "MD5", "d41d8cd98f00b204e9800998ecf8427e") + "</rules>");
    ASSERT_TRUE(rules);
    auto task = TaskOfFile(dir.File("abc"));
    tagZOT_SEARCH_RESULT result;
    uint32_t error = 0;
    // DoProcess is called directly because the match data is wanted as well as the verdict. A
    // digest of 32 hex digits is MD5; SHA-1 would give 40 and SHA-256 would give 64, so the length
    // below tells which rule's data was kept.
    ASSERT_EQ(1, rules->DoProcess(task.get(), nullptr, ZOT_EVAL_MATCHING_DATA, &result, &error));
    EXPECT_EQ(uint32_t{ZOT_MATCH_YES}, result.matchWord);
    EXPECT_EQ(32u, strlen(result.matchData)); // the MD5 digest of the last rule
}

} // namespace
