// Regular expressions of rules: a catastrophic pattern stopped by the match limit with a clear error,
// regular expression files with their limits and errors.
#include "qel/RuleEvalTestUtil.h"
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileReader.h"
#include "libqel/rules/ZOT_RuleRegex.h"

#include <gtest/gtest.h>

#include <string>

using namespace rule_eval_test;

namespace {

TEST(ZOT_RuleRegex, CatastrophicPatternStopsAtTheMatchLimit) {
    ZOT_CaptureLogSink log;
    // Nested quantifiers backtrack exponentially on a name that almost matches.
    auto rules = MakeRules("<name op='REGEX'>^(a+)+$</name>");
    ASSERT_TRUE(rules);
    // Forty letters can be cut into groups in 2^39 ways, and the closing '!' makes each cut fail
    // at the $.
    auto task = MakeTask("/d", std::string(40, 'a') + "!");
    uint32_t error = 0;
    EXPECT_EQ(-1, Evaluate(rules.get(), task.get(), &error));
    EXPECT_EQ(ZOT_RULE_ERR_MATCH_LIMIT, error);
    EXPECT_STREQ("Regular expression match limit exceeded", ZOT_GetRuleErrorText(error));
    EXPECT_TRUE(log.Contains("Regular expression match limit exceeded", 4));
    // Called directly, the list answers 0 where the helper answers -1; the error code is the same.
    EXPECT_EQ(0, rules->Evaluate(task.get(), nullptr, 0, &error));
    EXPECT_EQ(ZOT_RULE_ERR_MATCH_LIMIT, error);
    // The same pattern on names it decides quickly.
    auto ok = MakeTask("/d", "aaaa");
    // The rules that just hit the limit are used again, so a stopped search must leave nothing
    // behind in them.
    EXPECT_EQ(1, Evaluate(rules.get(), ok.get(), &error));
    auto no = MakeTask("/d", "b!");
    EXPECT_EQ(0, Evaluate(rules.get(), no.get(), &error));
}

TEST(ZOT_RuleRegex, CatastrophicPatternInContent) {
    search_test::TempDir dir;
    ASSERT_TRUE(WriteAll(dir.File("f"), std::string(5000, 'a') + "!"));
    // Neither b nor c follows the letters, so the ways to split 5000 of them into a and aa are
    // tried in vain.
    auto rules = MakeRules("<text op='REGEX'>(a|aa)+(b|c)</text>");
    ASSERT_TRUE(rules);
    auto task = TaskOfFile(dir.File("f"));
    uint32_t error = 0;
    EXPECT_EQ(-1, Evaluate(rules.get(), task.get(), &error));
    EXPECT_EQ(ZOT_RULE_ERR_MATCH_LIMIT, error);
}

TEST(ZOT_RuleRegex, PatternsThatDoNotCompileAreRefused) {
    ZOT_CaptureLogSink log;
    ZOT_SearchRuleList list(nullptr);
    // The import accepts the rule; the pattern is compiled in Init, which is where it fails.
    ASSERT_EQ(1, ImportRules("<full-name op='REGEX'>(unclosed</full-name>", &list));
    EXPECT_EQ(0, list.Init(nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("missing closing parenthesis", 5));
    // In content, a lookbehind longer than the bytes carried between reads.
    ZOT_SearchRuleList far(nullptr);
    // The rule is XML, hence &lt; for the '<' of the lookbehind. Its length is derived from
    // CARRY_SIZE so that it follows a change there.
    std::string lookbehind = "(?&lt;=x{" + std::to_string(ZOT_RuleFileReader::CARRY_SIZE / 2) + "})y";
    ASSERT_EQ(1, ImportRules("<text op='REGEX'>" + lookbehind + "</text>", &far));
    EXPECT_EQ(0, far.Init(nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("looks too far behind", 5));
}

TEST(ZOT_RuleRegex, ExpressionFiles) {
    search_test::TempDir dir;
    ZOT_CaptureLogSink log;
    // Runs one bad file through import, Init and evaluation. The import succeeds, Init fails with
    // the text in the log, and evaluating the list after that gives the code as an error, not a
    // plain "no match".
    auto refused = [&](const std::string& path, const char* text, uint32_t code) {
        SCOPED_TRACE(text);
        ZOT_SearchRuleList list(nullptr);
        ASSERT_EQ(1, ImportRules("<name op='REGEX_FILE'>" + path + "</name>", &list));
        // Cleared so that the text found below comes from this Init and not from an earlier file.
        log.Clear();
        EXPECT_EQ(0, list.Init(nullptr, nullptr, nullptr));
        EXPECT_TRUE(log.Contains(text, 5));
        auto task = MakeTask("/d", "f");
        uint32_t error = 0;
        EXPECT_EQ(-1, Evaluate(&list, task.get(), &error));
        EXPECT_EQ(code, error);
    };
    refused(dir.File("missing.re"), "missing.re: cannot read the regular expression file: No such file",
            ENOENT);
    refused(dir.Path(), "cannot read the regular expression file: Is a directory", EISDIR);

    ASSERT_TRUE(WriteAll(dir.File("bad.re"), "ok\n[bad\n"));
    refused(dir.File("bad.re"), "bad.re, line 2: missing terminating ]", ZOT_RULE_ERR_INVALID_RULE);

    // A line holding just a carriage return counts as blank too.
    ASSERT_TRUE(WriteAll(dir.File("blank.re"), "\n\r\n\n"));
    refused(dir.File("blank.re"), "holds no expression", ZOT_RULE_ERR_INVALID_RULE);

    std::string many;
    // The bound is inclusive, which gives 10001 lines, one more than allowed.
    for (uint32_t i = 0; i <= 10000; ++i)
        many += "n" + std::to_string(i) + "\n";
    ASSERT_TRUE(WriteAll(dir.File("many.re"), many));
    refused(dir.File("many.re"), "holds more than 10000 expressions", ZOT_RULE_ERR_INVALID_RULE);

    // One byte over the limit, on a single line, so the limit on expressions plays no part.
    ASSERT_TRUE(WriteAll(dir.File("huge.re"), std::string(1024 * 1024 + 1, 'x')));
    refused(dir.File("huge.re"), "is larger than 1048576 bytes", ZOT_RULE_ERR_INVALID_RULE);

    // Any expression of the file may match; each searches the name.
    ASSERT_TRUE(WriteAll(dir.File("good.re"), "^draft\n\\.bak$\r\n"));
    auto rules = MakeRules("<name op='REGEX_FILE'>" + dir.File("good.re") + "</name>");
    ASSERT_TRUE(rules);
    // Draft-1.doc shows that case is ignored, notes.BAK that the \r before the newline is not part
    // of the expression, and notes.bak2 that $ still holds.
    for (auto [name, expected] : {std::pair{"Draft-1.doc", 1}, {"notes.BAK", 1}, {"notes.bak2", 0}}) {
        auto task = MakeTask("/d", name);
        EXPECT_EQ(expected, Evaluate(rules.get(), task.get())) << name;
    }
}

} // namespace
