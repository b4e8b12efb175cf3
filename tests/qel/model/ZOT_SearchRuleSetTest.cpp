/*
 * Checks a set of named rule lists: how names are matched, that lists put in are copied, and that
 * the set survives serialization and copying. Lists enter either empty, made through a factory, or
 * as copies of a given list, and are found again by name. As with single lists, a refused
 * operation must leave the set unchanged.
 */
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/model/ZOT_SearchRuleSet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace search_test;

TEST(ZOT_SearchRuleSet, NamesAreExactAndUnique) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleSet set(nullptr);
    ZOT_SearchRule* list = nullptr;
    ASSERT_EQ(1, set.AddRuleList("filters", &factory, &list));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(ZOT_RULE_LIST, list->GetRuleType());
    EXPECT_EQ(1, set.IsRuleListExists("filters"));
    // Names are compared with case, so this differs from the list just added.
    EXPECT_EQ(0, set.IsRuleListExists("Filters"));
    EXPECT_EQ(0, set.IsRuleListExists(nullptr));
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, set.AddRuleList("filters", &factory, nullptr));
    EXPECT_TRUE(log.Contains("duplicate rule list name - filters", 5));
    EXPECT_EQ(0, set.AddRuleList("", &factory, nullptr));
    EXPECT_EQ(0, set.AddRuleList(nullptr, &factory, nullptr));
    // The three refused names left no entry behind.
    EXPECT_EQ(1u, set.Count());
    EXPECT_EQ(1, set.DeleteRuleList("filters"));
    EXPECT_EQ(0, set.DeleteRuleList("filters"));
}

TEST(ZOT_SearchRuleSet, AddedListsAreCopiesAndTheSetSerializes) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    auto source = std::make_unique<ZOT_SearchRuleList>(nullptr);
    FillEveryRuleType(source.get(), &factory);
    // The name holds an ampersand and a two-byte UTF-8 character, so it must pass through
    // unaltered.
    source->SetRuleName("Everything & more \xC3\xA9");
    ZOT_SearchRuleSet set(nullptr);
    ASSERT_EQ(1, set.AddRuleList("Everything & more \xC3\xA9", source.get()));
    ASSERT_EQ(1, set.AddRuleList("Empty", &factory, nullptr));
    ZOT_SearchRuleList* held = nullptr;
    ASSERT_EQ(1, set.GetRuleList("Everything & more \xC3\xA9", &held));
    EXPECT_NE(source.get(), held);
    ExpectSameRules(source.get(), held);
    source.reset(); // the set's copy lives on
    ZOT_ConfigObj obj("RuleSetObj");
    ASSERT_EQ(1, set.Serialize(&obj));
    ZOT_SearchRuleSet read(nullptr);
    ASSERT_EQ(1, read.Deserialize(&obj));
    ASSERT_EQ(2u, read.Count());
    EXPECT_STREQ("Everything & more \xC3\xA9", read.GetHead()->GetName());
    EXPECT_STREQ("Empty", read.GetTail()->GetName());
    ExpectSameRules(set.GetHead()->GetData(), read.GetHead()->GetData());

    // A set refused in part stays as it was.
    ZOT_ConfigObj* extra = obj.AddConfigObj("RuleList");
    extra->AddField("Name", "Empty");
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, read.Deserialize(&obj));
    EXPECT_EQ(2u, read.Count());

    ZOT_SearchRuleSet copy(nullptr);
    ASSERT_EQ(1, copy.SetContent(&set));
    set.ClearAll();
    ASSERT_EQ(2u, copy.Count());
    // The comparison uses read because set has just been emptied.
    ExpectSameRules(read.GetHead()->GetData(), copy.GetHead()->GetData());
}

} // namespace
