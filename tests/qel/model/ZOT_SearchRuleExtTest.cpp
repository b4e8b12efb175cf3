/*
 * Checks how an extension rule cuts its text into upper case words: at blanks and tabs, into eight
 * words at most, with the original text left as it was. A cloned rule must keep its own words when
 * the first rule is split again.
 */
#include "libqel/model/ZOT_SearchRuleExt.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace search_rule_ext_test {

std::vector<std::string> SplitTokens(const ZOT_SearchRuleExt& rule) {
    std::vector<std::string> tokens;
    for (uint32_t i = 0; i < rule.GetSplitCount(); ++i)
        tokens.emplace_back(rule.GetSplitToken(i));
    return tokens;
}

TEST(ZOT_SearchRuleExt, SplitExtData) {
    using V = std::vector<std::string>;
    const struct {
        const char* data; // null: SetExtData never called
        V tokens;
    } cases[] = {
        {"a b c d e f g h i", {"A", "B", "C", "D", "E", "F", "G", "H I"}}, // the eighth keeps the rest
        {"doc", {"DOC"}},
        {"", {}},
        {"   \t ", {}},
        {nullptr, {}},
        {"  pdf\t\tTxt  ", {"PDF", "TXT  "}}, // runs of blanks stay out of every word but the last
        {"x1 y2 z3 a b c d e", {"X1", "Y2", "Z3", "A", "B", "C", "D", "E"}},
    };
    for (const auto& c : cases) {
        // A new rule for each case, so the null case really has no text set.
        ZOT_SearchRuleExt rule;
        if (c.data) {
            ASSERT_EQ(rule.SetExtData(c.data), 1);
        }
        EXPECT_EQ(rule.SplitExtData(), 1);
        EXPECT_EQ(SplitTokens(rule), c.tokens) << (c.data ? c.data : "(never set)");
        // The index just past the last word gives null; with no words at all, that is index 0.
        EXPECT_EQ(rule.GetSplitToken(rule.GetSplitCount()), nullptr);
    }
}

TEST(ZOT_SearchRuleExt, SplitLeavesTheRuleTextAloneAndSurvivesACopy) {
    ZOT_SearchRuleExt rule;
    ASSERT_EQ(rule.SetExtData("doc txt"), 1);
    ASSERT_EQ(rule.SplitExtData(), 1);
    EXPECT_STREQ(rule.GetExtData(), "doc txt");
    std::unique_ptr<ZOT_SearchRule> copy(rule.Clone());
    auto* ext = dynamic_cast<ZOT_SearchRuleExt*>(copy.get());
    ASSERT_NE(ext, nullptr);
    // If the copy shared its words with this rule, they would now read ZIP.
    rule.SetExtData("zip");
    rule.SplitExtData();
    EXPECT_EQ(SplitTokens(*ext), std::vector<std::string>({"DOC", "TXT"}));
}

} // namespace search_rule_ext_test
