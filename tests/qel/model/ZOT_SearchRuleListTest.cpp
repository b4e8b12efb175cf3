/*
 * Checks how a rule list hands out ids, keeps order, owns, copies and nests its rules, and how it
 * is written to and read from config objects and XML. Tests build their lists through a
 * ZOT_SearchRuleFactory, by hand or with FillEveryRuleType, then compare ids through Ids, paths
 * through FullId, or whole trees through ExpectSameRules. Each test makes its own lists, so they
 * share no state and may run in any order. A recurring pattern is refusal: an operation returns 0,
 * logs a reason that ZOT_CaptureLogSink picks up, and must leave the list as it was before.
 */
#include "qel/SearchModelTestUtil.h"

#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/engine/ZOT_FileInfoFlags.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/xml/ZOT_XmlExporter.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace search_test;

// Serves in two argument places of AddRule and InsertRule: as a position it means append, as an id
// it means take the next free one. It can therefore not be used as a real rule id.
constexpr uint32_t kEnd = 0xFFFFFFFF;

// Ids of the list's rules in order.
std::vector<uint32_t> Ids(const ZOT_SearchRuleList& list) {
    // The id is kept twice, in the list item and in the rule itself. Walking the list here also
    // checks that the two agree, so a test that compares ids covers both copies.
    std::vector<uint32_t> ids;
    for (auto* item = list.GetRuleList()->GetHead(); item; item = item->GetNext()) {
        EXPECT_EQ(item->GetId(), item->GetData()->GetRuleId());
        ids.push_back(item->GetId());
    }
    return ids;
}

std::string FullId(ZOT_SearchRule* rule) {
    char text[260];
    uint32_t error = 0;
    // A failed build is reported with EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_EQ(1, rule->BuildFullId(text, sizeof(text), &error));
    return text;
}

TEST(ZOT_SearchRuleList, AddRulePositionsAndIds) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList list(nullptr);
    ZOT_SearchRule* rule = nullptr;
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_NAME, &rule, kEnd, kEnd));
    EXPECT_EQ(&list, rule->GetParent());
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_SIZE, nullptr, kEnd, kEnd));
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, 0, kEnd)); // at the head, next id 2
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, 1, 10));   // explicit id raises the next id
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, kEnd, kEnd));
    // The order grows as 0, then 0 1, then 2 0 1 with the insert at the head, then 2 10 0 1 with
    // id 10 at position 1. That id lifts the counter from 3 to 11, which the last append receives.
    EXPECT_EQ((std::vector<uint32_t>{2, 10, 0, 1, 11}), Ids(list));

    // The sink has to exist before the refused call, or the message would be gone by the time
    // Contains looks for it.
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, kEnd, 10)); // duplicate id
    EXPECT_TRUE(log.Contains("duplicate rule id - 10", 5));
    // With five rules the positions 0 to 5 are accepted, 5 meaning append, so 6 is the first one
    // refused.
    EXPECT_EQ(0, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, 6, kEnd)); // beyond the end
    EXPECT_EQ(0, list.AddRule(&factory, 99, nullptr, kEnd, kEnd));        // unknown type
    EXPECT_EQ(0, list.AddRule(nullptr, ZOT_RULE_EXT, nullptr, kEnd, kEnd));
    // None of the four refused calls may leave a half-added rule behind.
    EXPECT_EQ(5u, list.GetRuleCount());
    // Position equal to the count appends.
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, 5, kEnd));
    // The last id handed out was 11, so 12 also shows that the refused calls used up no id.
    EXPECT_EQ(12u, Ids(list).back());
}

TEST(ZOT_SearchRuleList, DeleteReplaceAndClear) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList list(nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_NAME, nullptr, kEnd, kEnd));
    // The argument is an id and not a position, which is why the second call finds nothing
    // although a rule has moved up into that place.
    EXPECT_EQ(1, list.DeleteRule(1));
    EXPECT_EQ(0, list.DeleteRule(1));
    // Deleting never lowers the next id.
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_NAME, nullptr, kEnd, kEnd));
    // The four adds gave ids 0 to 3. Id 1 is gone and the add after the deletion took 4 instead of
    // filling the gap.
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4}), Ids(list));

    // Replacing keeps position and id; the new rule has the new type and its default values.
    ZOT_SearchRule* replaced = nullptr;
    // The rule with id 2 sits at position 1 here, so an implementation that mixed up id and
    // position would replace the wrong rule.
    ASSERT_EQ(1, list.ReplaceRule(&factory, 2, ZOT_RULE_SIZE, &replaced));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4}), Ids(list));
    EXPECT_EQ(ZOT_RULE_SIZE, replaced->GetRuleType());
    EXPECT_EQ(&list, replaced->GetParent());
    ZOT_SearchRule* found = nullptr;
    // The rule is looked up again to show that the pointer handed out is the one the list holds,
    // not a second object.
    ASSERT_EQ(1, list.GetRule(2, &found));
    EXPECT_EQ(replaced, found);
    // A failed replacement keeps the old rule.
    EXPECT_EQ(0, list.ReplaceRule(&factory, 2, 99, &replaced));
    // The lookup is repeated because the old rule must still be linked and usable, which the
    // return value of ReplaceRule alone does not show.
    ASSERT_EQ(1, list.GetRule(2, &found));
    EXPECT_EQ(ZOT_RULE_SIZE, found->GetRuleType());
    EXPECT_EQ(0, list.ReplaceRule(&factory, 77, ZOT_RULE_SIZE, &replaced));

    // The web's way: delete, then add at the same position with the same id.
    uint32_t position = list.GetRuleList()->GetItemPos(3);
    // The position has to be read before this deletion, since afterwards there is no item with id
    // 3 to ask for. It is 2 in the order 0 2 3 4.
    ASSERT_EQ(1, list.DeleteRule(3));
    // Id 3 lies below the next id, 5, yet is accepted: an explicit id only has to be free, not
    // new.
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_LIST, nullptr, position, 3));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 4}), Ids(list));

    EXPECT_EQ(1, list.ClearAll());
    EXPECT_EQ(0u, list.GetRuleCount());
    // Clearing resets the id counter, unlike deleting rules one by one, so the first rule added
    // afterwards has id 0 again.
    ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_NAME, nullptr, kEnd, kEnd));
    EXPECT_EQ((std::vector<uint32_t>{0}), Ids(list));
}

TEST(ZOT_SearchRuleList, GetRuleFindsTheFirstOfEqualIds) {
    ZOT_SearchRuleList list(nullptr);
    // The value 0x1 is a marker that is compared but not dereferenced. It shows that a failed
    // lookup leaves the caller's pointer alone instead of setting it to null.
    ZOT_SearchRule* out = reinterpret_cast<ZOT_SearchRule*>(0x1);
    EXPECT_EQ(0, list.GetRule(0, &out));
    EXPECT_EQ(reinterpret_cast<ZOT_SearchRule*>(0x1), out);
    // Two items with one id can only come from the list itself being edited directly.
    ZOT_SearchRuleName first, second;
    // Linking items directly skips the duplicate check that makes AddRule refuse an id in use.
    list.GetRuleList()->AddItemToTail(&first, 5);
    list.GetRuleList()->AddItemToTail(&second, 5);
    EXPECT_EQ(1, list.GetRule(5, &out));
    EXPECT_EQ(&first, out);
    // Clear unlinks the items without destroying the rules. It must run here, because both rules
    // are declared after the list and so are gone before the list's own destructor starts.
    list.GetRuleList()->Clear(); // the rules are this test's, not the list's
}

// A long list finds its rules through a hash: ids are handed out, refused and found exactly as in a
// short one.
TEST(ZOT_SearchRuleList, IdsOfShortAndLongListsFollowOneRule) {
    // The sizes lie just below, at and just above 16, with one tiny and one large list beside
    // them. Expectations are written in terms of n so that the same steps must give the same ids
    // at each size.
    for (uint32_t n : {3u, 15u, 16u, 17u, 400u}) {
        SCOPED_TRACE("rules: " + std::to_string(n));
        ZOT_SearchRuleFactory factory(nullptr, 1);
        ZOT_SearchRuleList list(nullptr);
        std::vector<uint32_t> expected;
        // The expected vector is kept in step with the list by hand through the whole body, so
        // each change to the list needs its matching change there.
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_NAME, nullptr, kEnd, kEnd));
            expected.push_back(i);
        }
        // Deleted ids are not handed out again, but may be given explicitly.
        ASSERT_EQ(1, list.DeleteRule(1));
        // Id n - 1 is the highest in use, so this is the case where a counter derived from the
        // remaining ids would wrongly hand it out again. The next add must get n.
        ASSERT_EQ(1, list.DeleteRule(n - 1));
        EXPECT_EQ(0, list.DeleteRule(n - 1));
        expected.erase(expected.begin() + 1);
        expected.pop_back();
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_SIZE, nullptr, kEnd, kEnd));
        expected.push_back(n);
        // An explicit id above the counter moves it to n + 6, even though the rule goes to the
        // head and not to the end.
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_SIZE, nullptr, 0, n + 5));
        expected.insert(expected.begin(), n + 5);
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_SIZE, nullptr, kEnd, kEnd));
        expected.push_back(n + 6);
        // Id 1 was deleted above and is free again. For n = 3 the order is now 8 1 0 3 9.
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, 1, 1));
        expected.insert(expected.begin() + 1, 1);
        {
            ZOT_CaptureLogSink log;
            // These ids belong to original rules, to the re-added 1 and to the ones added later,
            // so the duplicate check must know rules from each way of adding. With n = 3 the value
            // n - 2 repeats 1, which does no harm.
            for (uint32_t taken : {0u, 1u, n - 2, n, n + 5, n + 6})
                EXPECT_EQ(0, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, kEnd, taken)) << taken;
        }
        // An id taken by an item linked into the list directly is skipped.
        ZOT_SearchRuleName outside;
        // The counter stands at n + 7 now, exactly the id taken here behind AddRule's back, so the
        // next add has to move on to n + 8.
        ASSERT_EQ(1, list.GetRuleList()->AddItemToTail(&outside, n + 7));
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_EXT, nullptr, kEnd, kEnd));
        ZOT_SearchRule* found = nullptr;
        ASSERT_EQ(1, list.GetRule(n + 8, &found));
        EXPECT_EQ(ZOT_RULE_EXT, found->GetRuleType());
        ZOT_SearchRule* mine = nullptr;
        // The item is taken out again before the loop body ends, because the rule is a local
        // object that the list must neither keep nor destroy. DeleteItem hands the pointer back
        // instead of destroying it.
        ASSERT_EQ(1, list.GetRuleList()->DeleteItem(n + 7, &mine));
        EXPECT_EQ(&outside, mine);
        expected.push_back(n + 8);
        EXPECT_EQ(expected, Ids(list));

        // Looking up each id also checks that the faster search agrees with the plain walk that
        // Ids makes.
        for (uint32_t id : expected) {
            ZOT_SearchRule* rule = nullptr;
            ASSERT_EQ(1, list.GetRule(id, &rule)) << id;
            EXPECT_EQ(id, rule->GetRuleId());
        }
        // One id was deleted, one was unlinked directly and one has not been given out yet. None
        // of them may be found through an entry left over from earlier.
        for (uint32_t absent : {n - 1, n + 7, n + 9}) {
            ZOT_SearchRule* rule = nullptr;
            EXPECT_EQ(0, list.GetRule(absent, &rule)) << absent;
        }
        EXPECT_EQ(nullptr, list.RemoveRule(n + 9));
        // RemoveRule passes the rule to the caller instead of destroying it, so it must be
        // inserted again or destroyed by hand.
        ZOT_SearchRule* removed = list.RemoveRule(n + 5);
        ASSERT_NE(nullptr, removed);
        EXPECT_EQ(0, list.GetRule(n + 5, nullptr));
        ASSERT_EQ(1, list.InsertRule(removed, kEnd, kEnd));
        // Asking for the next id gives the rule a new one; it does not return to n + 5, although
        // that id is free.
        EXPECT_EQ(n + 9, removed->GetRuleId());

        // A copy keeps every id and the next one.
        ZOT_SearchRuleList copy(nullptr);
        ASSERT_EQ(1, copy.SetContent(&list));
        EXPECT_EQ(Ids(list), Ids(copy));
        ASSERT_EQ(1, copy.AddRule(&factory, ZOT_RULE_EXT, nullptr, kEnd, kEnd));
        // Id n + 9 was the last one used in the source, so the copy continues with n + 10 and does
        // not start counting from its own zero.
        EXPECT_EQ(n + 10, Ids(copy).back());

        ASSERT_EQ(1, list.ClearAll());
        ASSERT_EQ(1, list.AddRule(&factory, ZOT_RULE_NAME, nullptr, kEnd, kEnd));
        // A long list must go back to id 0 after clearing just as a short one does.
        EXPECT_EQ((std::vector<uint32_t>{0}), Ids(list));
    }
}

// A full id is the dotted path of ids from the topmost list down to the rule, beginning with the
// list's own id, which is 0 here. The rules are built first, then each path is produced and looked
// up again.
TEST(ZOT_SearchRuleList, FullIdRoundTripOverThreeLevels) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    ZOT_SearchRule *a = nullptr, *mid = nullptr, *b = nullptr, *deep = nullptr, *c = nullptr;
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_NAME, &a, kEnd, kEnd));
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_LIST, &mid, kEnd, 12));
    auto* midList = static_cast<ZOT_SearchRuleList*>(mid);
    ASSERT_EQ(1, midList->AddRule(&factory, ZOT_RULE_SIZE, &b, kEnd, kEnd));
    ASSERT_EQ(1, midList->AddRule(&factory, ZOT_RULE_LIST, &deep, kEnd, kEnd));
    // An id above the signed 32-bit range shows that ids are printed and parsed as unsigned
    // numbers.
    ASSERT_EQ(1,
              static_cast<ZOT_SearchRuleList*>(deep)->AddRule(&factory, ZOT_RULE_EXT, &c, kEnd, 4000000000u));

    // The list deep has id 1 because b took 0 in the same list, and c hangs under it with its
    // explicit id, which gives 0.12.1.4000000000.
    const std::pair<ZOT_SearchRule*, const char*> expected[] = {
        {&top, "0"}, {a, "0.0"}, {mid, "0.12"}, {b, "0.12.0"}, {deep, "0.12.1"}, {c, "0.12.1.4000000000"}};
    for (const auto& [rule, id] : expected) {
        EXPECT_EQ(id, FullId(rule));
        ZOT_SearchRule* found = nullptr;
        // The second argument tells which part of the text, counted from 0, is the id of the list
        // being asked. For the topmost list that is part 0.
        ASSERT_EQ(1, top.GetRuleById(id, 0, &found)) << id;
        EXPECT_EQ(rule, found) << id;
    }
    // Texts that name nothing, or are not full ids.
    for (const char* bad : {"", "1", "0.1", "0.12.2", "0.0.0", "0.12.1.4000000000.0", "0..12", "0.12.", ".0",
                            "0.012", "0.+12", "0.-1", "0 .12", "0.12x", "0.4294967295", "0.99999999999"}) {
        // The texts cover missing rules, steps below a rule that is not a list, empty parts,
        // signs, blanks, trailing characters and a leading zero. The last two are the reserved
        // value 4294967295 and a number too large for 32 bits. Only the exact form that
        // BuildFullId writes is accepted.
        ZOT_SearchRule* found = reinterpret_cast<ZOT_SearchRule*>(0x1);
        EXPECT_EQ(0, top.GetRuleById(bad, 0, &found)) << bad;
        EXPECT_EQ(reinterpret_cast<ZOT_SearchRule*>(0x1), found) << bad;
    }
    EXPECT_EQ(0, top.GetRuleById(nullptr, 0, nullptr));
    // A nested list answers for its own subtree from its level.
    ZOT_SearchRule* found = nullptr;
    // In this text the part at index 1 is 12, the id of midList itself, so the search goes on with
    // the parts after it.
    EXPECT_EQ(1, midList->GetRuleById("0.12.1.4000000000", 1, &found));
    EXPECT_EQ(c, found);
    // A buffer too small for the id.
    char small[6];
    uint32_t error = 0;
    // The id has 17 characters and needs 18 bytes. A cut path would name another rule, so the
    // result is an empty text and not the first five characters.
    EXPECT_EQ(0, c->BuildFullId(small, sizeof(small), &error));
    EXPECT_EQ(ERANGE, static_cast<int>(error));
    EXPECT_STREQ("", small);
}

TEST(ZOT_SearchRuleList, SetContentMakesAnIndependentCopy) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    auto source = std::make_unique<ZOT_SearchRuleList>(nullptr);
    FillEveryRuleType(source.get(), &factory);
    source->SetListWord(0xABCD);
    ZOT_SearchRuleList copy(nullptr);
    // The copy gets an id of its own first, to show that SetContent takes over the rules and the
    // list word but not the id that places the list in its parent.
    copy.SetRuleId(3);
    ASSERT_EQ(1, copy.SetContent(source.get()));
    EXPECT_EQ(3u, copy.GetRuleId());
    EXPECT_EQ(0xABCDu, copy.GetListWord());
    // The two ids are made equal before the comparison, since SetContent deliberately left them
    // different.
    copy.SetRuleId(source->GetRuleId());
    ExpectSameRules(source.get(), &copy);
    // Take a reference snapshot, destroy the source, then use every rule of the copy.
    ZOT_ConfigObj before("rules");
    ASSERT_EQ(1, copy.Serialize(&before));
    // From here on, a rule of the copy that still pointed into the source would use freed memory,
    // and the second snapshot could differ or crash.
    source.reset();
    ZOT_ConfigObj after("rules");
    ASSERT_EQ(1, copy.Serialize(&after));
    EXPECT_EQ(1, before.IsEqual(&after));
    char text[4096];
    for (auto* item = copy.GetRuleList()->GetHead(); item; item = item->GetNext()) {
        // The parent must be the copy; a pointer carried over unchanged would lead to the
        // destroyed source.
        EXPECT_EQ(&copy, item->GetData()->GetParent());
        // The texts themselves are not compared. Building them makes each rule read its own values
        // after the source is gone.
        item->GetData()->BuildDescription(text, sizeof(text));
        item->GetData()->BuildRuleDescriptor(text, sizeof(text));
    }
    // New rules take ids above the copied ones.
    ZOT_SearchRule* added = nullptr;
    ASSERT_EQ(1, copy.AddRule(&factory, ZOT_RULE_NAME, &added, kEnd, kEnd));
    // The number follows from the rules that FillEveryRuleType adds, so a change there moves it.
    EXPECT_EQ(42u, added->GetRuleId());
}

TEST(ZOT_SearchRuleList, SetContentFromOwnNestingIsSafe) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    FillEveryRuleType(&top, &factory);
    ZOT_SearchRule* nested = nullptr;
    // Id 40 is the nested list in the tree that FillEveryRuleType builds, which is what makes the
    // cast below valid.
    ASSERT_EQ(1, top.GetRule(40, &nested));
    auto* nestedList = static_cast<ZOT_SearchRuleList*>(nested);
    // The count is taken now because nestedList dangles once SetContent has replaced the rules of
    // top.
    uint32_t nestedRules = nestedList->GetRuleCount();
    // The source is destroyed by the copy into its ancestor; the copy must have been made first.
    ASSERT_EQ(1, top.SetContent(nestedList));
    EXPECT_EQ(nestedRules, top.GetRuleCount());
    // The logic comes along with the rules: XOR was set on the nested list, not on top.
    EXPECT_EQ(ZOT_LOGIC_XOR, top.GetRuleLogic());
    // And the other way round: a nested list receives a copy of the tree it lives in.
    ZOT_SearchRuleList tree(nullptr);
    FillEveryRuleType(&tree, &factory);
    uint32_t treeRules = tree.GetRuleCount();
    EXPECT_EQ(2u, tree.GetNestingDepth());
    ASSERT_EQ(1, tree.GetRule(40, &nested));
    ASSERT_EQ(1, static_cast<ZOT_SearchRuleList*>(nested)->SetContent(&tree));
    EXPECT_EQ(treeRules, static_cast<ZOT_SearchRuleList*>(nested)->GetRuleCount());
    // The nested list stands at level 1 and receives a copy of a tree of depth 2, so the whole is
    // 3 deep. The copy shows the tree as it was before the call, so it does not contain itself.
    EXPECT_EQ(3u, tree.GetNestingDepth());
}

TEST(ZOT_SearchRuleList, CloneIsDeep) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    auto source = std::make_unique<ZOT_SearchRuleList>(nullptr);
    FillEveryRuleType(source.get(), &factory);
    source->SetRuleId(9);
    // Rules are released through Destroy and not through delete, so the smart pointer needs this
    // deleter.
    std::unique_ptr<ZOT_SearchRule, void (*)(ZOT_SearchRule*)> clone(source->Clone(),
                                                                     [](ZOT_SearchRule* r) { r->Destroy(); });
    ASSERT_NE(nullptr, clone);
    ExpectSameRules(source.get(), clone.get());
    source.reset();
    uint32_t flags = 0;
    // Asking the clone for its flags visits its rules after the source is gone, which would fail
    // if any were shared.
    EXPECT_EQ(1, clone->GetFileInfoFlags(&flags));
}

TEST(ZOT_SearchRuleList, InsertRuleRefusesCycles) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    ZOT_SearchRule* mid = nullptr;
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_LIST, &mid, kEnd, kEnd));
    ZOT_CaptureLogSink log;
    // Here top is already the parent of mid, so accepting it would close a ring that recursive
    // walks and destruction could not leave.
    EXPECT_EQ(0, static_cast<ZOT_SearchRuleList*>(mid)->InsertRule(&top, kEnd, kEnd));
    EXPECT_EQ(0, top.InsertRule(mid, kEnd, kEnd)); // already in a list
    EXPECT_EQ(0, top.InsertRule(&top, kEnd, kEnd));
    ZOT_SearchRule* removed = top.RemoveRule(0);
    ASSERT_EQ(mid, removed);
    // A rule counts as being in a list as long as it has a parent. RemoveRule must clear it, or
    // the insertion below would be refused like the earlier one.
    EXPECT_EQ(nullptr, removed->GetParent());
    EXPECT_EQ(1, top.InsertRule(removed, kEnd, kEnd));
}

TEST(ZOT_SearchRuleList, ValidityNamesTheFaultyRule) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    char message[260];
    EXPECT_EQ(0, top.IsValid(message, sizeof(message)));
    EXPECT_STREQ("No file matching rules configured.", message);
    ZOT_SearchRule *name = nullptr, *mid = nullptr, *size = nullptr;
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_NAME, &name, kEnd, kEnd));
    // The first rule is made fully valid so that the check passes it and reaches the empty nested
    // list.
    ASSERT_EQ(1, name->Init("*.txt"));
    name->SetRuleOperator(ZOT_OP_WILDCARD);
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_LIST, &mid, kEnd, kEnd));
    EXPECT_EQ(0, top.IsValid(message, sizeof(message)));
    // A fault in a nested rule is prefixed with its full id, while a fault of the list being asked
    // comes without a prefix.
    EXPECT_STREQ("Rule 0.1: No file matching rules configured.", message);
    ASSERT_EQ(1, static_cast<ZOT_SearchRuleList*>(mid)->AddRule(&factory, ZOT_RULE_SIZE, &size, kEnd, kEnd));
    size->SetRuleOperator(ZOT_OP_REGEX);
    EXPECT_EQ(0, top.IsValid(message, sizeof(message)));
    EXPECT_STREQ("Rule 0.1.0: The operator REGEX does not apply to File Size rules", message);
    size->SetRuleOperator(ZOT_OP_GE);
    // The size rule was given no value and is still valid with GE: its default value counts as
    // one, so the operator was the fault.
    EXPECT_EQ(1, top.IsValid(message, sizeof(message)));
    // Success clears the buffer, so the text of the earlier failure does not stay behind.
    EXPECT_STREQ("", message);
    // The five logic keywords have the numbers 0 to 4, so 5 is the first invalid one. The
    // description of such a list falls back to OR, but validation does not.
    top.SetRuleLogic(5);
    EXPECT_EQ(0, top.IsValid(message, sizeof(message)));
    EXPECT_STREQ("Invalid rule logic - 5", message);
    ZOT_CaptureLogSink log;
    // Init makes the same check as IsValid but has no message buffer, so the reason goes to the
    // log.
    EXPECT_EQ(0, top.Init(nullptr, nullptr, nullptr));
    EXPECT_TRUE(log.Contains("invalid rule logic - 5", 5));
    top.SetRuleLogic(ZOT_LOGIC_NOT);
    EXPECT_EQ(1, top.InitEx(nullptr, nullptr, nullptr, 0, message, sizeof(message)));
}

TEST(ZOT_SearchRuleList, FlagsAndDirectoryDecisionsCombine) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    // The variable starts non-zero to show that the flags are overwritten and not merged into what
    // the caller had there.
    uint32_t flags = 0xFF;
    EXPECT_EQ(1, top.GetFileInfoFlags(&flags));
    EXPECT_EQ(0u, flags);
    // An empty list does not count as being for directories only, although no rule in it says
    // otherwise.
    EXPECT_EQ(0, top.IsForDirsOnly());
    ZOT_SearchRule* mid = nullptr;
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_PATH, nullptr, kEnd, kEnd));
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_LIST, &mid, kEnd, kEnd));
    ASSERT_EQ(
        1, static_cast<ZOT_SearchRuleList*>(mid)->AddRule(&factory, ZOT_RULE_DIR_NAME, nullptr, kEnd, kEnd));
    // The answer has to look into the nested list too: both the path rule and the nested directory
    // name rule are for directories only.
    EXPECT_EQ(1, top.IsForDirsOnly());
    ASSERT_EQ(1,
              static_cast<ZOT_SearchRuleList*>(mid)->AddRule(&factory, ZOT_RULE_USER, nullptr, kEnd, kEnd));
    ASSERT_EQ(1,
              static_cast<ZOT_SearchRuleList*>(mid)->AddRule(&factory, ZOT_RULE_HASH, nullptr, kEnd, kEnd));
    // A single rule deep in the tree that needs files is enough to turn the answer for the topmost
    // list.
    EXPECT_EQ(0, top.IsForDirsOnly());
    EXPECT_EQ(1, top.GetFileInfoFlags(&flags));
    // The name flag comes from the path and directory name rules, the owner from the user rule,
    // and size together with hash from the hash rule.
    EXPECT_EQ(ZOT_FILE_INFO_NAME | ZOT_FILE_INFO_OWNER | ZOT_FILE_INFO_SIZE | ZOT_FILE_INFO_HASH, flags);
    // Rules without values cannot be evaluated: refused, not taken for "no match".
    uint32_t error = 0;
    EXPECT_EQ(0, top.DoProcess(nullptr, nullptr, 0, nullptr, &error));
    EXPECT_EQ(ZOT_RULE_ERR_INVALID_RULE, error);
}

TEST(ZOT_SearchRuleList, DescriptionsOfLists) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    top.SetRuleLogic(ZOT_LOGIC_NOR);
    ASSERT_EQ(1, top.AddRule(&factory, ZOT_RULE_NAME, nullptr, kEnd, kEnd));
    char text[260];
    EXPECT_EQ(1, top.BuildDescription(text, sizeof(text)));
    EXPECT_STREQ("Exclude Files That Match Any Rule (NOR), 1 rule", text);
    EXPECT_EQ(1, top.BuildRuleDescriptor(text, sizeof(text)));
    EXPECT_STREQ("rules NOR 1", text);
    char tiny[8];
    EXPECT_EQ(0, top.BuildDescription(tiny, sizeof(tiny)));
    // Eight bytes hold seven characters and the terminator. The text is cut and the call returns
    // 0, unlike BuildFullId, which leaves an empty text.
    EXPECT_STREQ("Exclude", tiny);
}

TEST(ZOT_SearchRuleList, SerializeRoundTripOfEveryType) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList source(nullptr);
    FillEveryRuleType(&source, &factory);
    source.DeleteRule(3); // the next id now lies above the ids in use
    ZOT_ConfigObj obj("Rules");
    ASSERT_EQ(1, source.Serialize(&obj));
    ZOT_SearchRuleList read(nullptr);
    ASSERT_EQ(1, read.Deserialize(&obj));
    ExpectSameRules(&source, &read);
    // The counter is stored with the list. Recomputing it from the rules could hand out an id that
    // had been deleted before.
    EXPECT_EQ(source.GetRuleList()->GetNextItemId(), read.GetRuleList()->GetNextItemId());
}

TEST(ZOT_SearchRuleList, DeserializeRefusalLeavesTheListAsItWas) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList source(nullptr);
    FillEveryRuleType(&source, &factory);
    ZOT_ConfigObj good("Rules");
    ASSERT_EQ(1, source.Serialize(&good));

    // Each case damages a copy of a good object in one way, so the refusal can have no other
    // cause.
    struct Case {
        const char* what;
        void (*spoil)(ZOT_ConfigObj*);
    };
    const Case cases[] = {
        {"unknown rule type",
         [](ZOT_ConfigObj* o) {
             // The faulty rule joins a set of good ones, so good rules may already have been read
             // when the fault is met. A reader that filled the list directly would have changed it
             // by then.
             ZOT_ConfigObj* rules = nullptr;
             o->GetField("Rules", &rules);
             rules->AddConfigObj("Rule")->AddField("RuleType", "27");
         }},
        {"duplicate id",
         [](ZOT_ConfigObj* o) {
             ZOT_ConfigObj* rules = nullptr;
             o->GetField("Rules", &rules);
             ZOT_ConfigObj* rule = rules->AddConfigObj("Rule");
             rule->AddField("RuleType", "1");
             rule->AddField("RuleId", "0");
         }},
        {"malformed number",
         [](ZOT_ConfigObj* o) {
             // The old field is deleted first so that the object holds one RuleLogic field and the
             // reader cannot find the good one.
             o->DeleteField("RuleLogic");
             o->AddField("RuleLogic", "one");
         }},
        {"text too long",
         [](ZOT_ConfigObj* o) {
             ZOT_ConfigObj* rules = nullptr;
             o->GetField("Rules", &rules);
             ZOT_ConfigObj* rule = rules->AddConfigObj("Rule");
             rule->AddField("RuleType", "1");
             // Values hold at most 4095 bytes, so this one is a single byte too long. It is
             // refused and not cut.
             rule->AddField("Value", std::string(4096, 'x'));
         }},
        {"wrong type of the list itself",
         [](ZOT_ConfigObj* o) {
             o->DeleteField("RuleType");
             o->AddField("RuleType", "1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZOT_ConfigObj spoiled("Rules");
        ASSERT_EQ(1, spoiled.SetContent(&good));
        c.spoil(&spoiled);
        ZOT_SearchRuleList target(nullptr);
        // The target starts as a copy of the source, which then serves as the picture of what must
        // remain after the refusal.
        ASSERT_EQ(1, target.SetContent(&source));
        ZOT_CaptureLogSink log;
        EXPECT_EQ(0, target.Deserialize(&spoiled));
        ExpectSameRules(&source, &target);
    }
}

TEST(ZOT_SearchRuleList, DeserializeRefusesDeepNesting) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList top(nullptr);
    ZOT_SearchRuleList* list = &top;
    // This nests 33 lists below top. AddRule and Serialize accept that depth; the limit of 32 is
    // applied on reading.
    for (uint32_t depth = 0; depth < ZOT_SearchRuleList::MAX_NESTING + 1; ++depth) {
        ZOT_SearchRule* nested = nullptr;
        ASSERT_EQ(1, list->AddRule(&factory, ZOT_RULE_LIST, &nested, kEnd, kEnd));
        list = static_cast<ZOT_SearchRuleList*>(nested);
    }
    ZOT_ConfigObj obj("Rules");
    ASSERT_EQ(1, top.Serialize(&obj));
    ZOT_SearchRuleList read(nullptr);
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, read.Deserialize(&obj));
    EXPECT_TRUE(log.Contains("nested deeper than 32 levels", 5));
    // One level less is read.
    top.DeleteRule(0);
    // The chain hung below rule 0 and went with it, so the pointer must return to top before
    // building starts again.
    list = &top;
    for (uint32_t depth = 0; depth < ZOT_SearchRuleList::MAX_NESTING; ++depth) {
        ZOT_SearchRule* nested = nullptr;
        ASSERT_EQ(1, list->AddRule(&factory, ZOT_RULE_LIST, &nested, kEnd, kEnd));
        list = static_cast<ZOT_SearchRuleList*>(nested);
    }
    ZOT_ConfigObj ok("Rules");
    ASSERT_EQ(1, top.Serialize(&ok));
    // The same list that refused the deeper object is used again, so a refusal must not leave it
    // unusable.
    EXPECT_EQ(1, read.Deserialize(&ok));
    EXPECT_EQ(ZOT_SearchRuleList::MAX_NESTING, read.GetNestingDepth());
}

// ---- XML ------------------------------------------------------------------------------------------------

int ImportRules(const std::string& xml, ZOT_SearchRuleList* list) {
    // A text that does not parse and a tree that the list refuses both give 0. The parsed document
    // is gone when this function returns, so an imported list must not point into it.
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr)) return 0;
    return list->ImportXml(file.GetRoot());
}

std::string ExportRules(ZOT_SearchRuleList* list) {
    // The exporter collects the text, which is returned as a copy because the exporter itself ends
    // with this function.
    ZOT_XmlExporter exporter;
    EXPECT_EQ(1, list->ExportXml(0, &exporter));
    return exporter.GetText();
}

TEST(ZOT_SearchRuleList, XmlRoundTripOfEveryType) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList source(nullptr);
    FillEveryRuleType(&source, &factory);
    std::string xml = ExportRules(&source);
    ZOT_SearchRuleList read(nullptr);
    ASSERT_EQ(1, ImportRules(xml, &read)) << xml;
    ExpectSameRules(&source, &read);
    // Only the ids that an import in order would not give are written.
    EXPECT_NE(std::string::npos,
              xml.find("<rules logic='XOR' id='40' name='second level' match-required='1'>"));
    EXPECT_NE(std::string::npos, xml.find("<rules logic='NOR' id='7'>"));
    // An import would give 41 by itself after the 40 before it, so writing it would be redundant.
    EXPECT_EQ(std::string::npos, xml.find("id='41'"));
    // Several rule types share the element name, so the type attribute has to carry the number 5
    // or the rule would come back as the type that the bare element stands for.
    EXPECT_NE(std::string::npos, xml.find("<name op='CS' type='5'>"));
    EXPECT_NE(std::string::npos, xml.find("<rule op='"));
    // MONTH is an operator without a number, written as the value text and not as an op attribute.
    // XmlRefusals covers the two given together.
    EXPECT_NE(std::string::npos, xml.find("<mtime>MONTH</mtime>"));
    // A second export is the same text.
    EXPECT_EQ(xml, ExportRules(&read));
}

TEST(ZOT_SearchRuleList, XmlRefusals) {
    struct Case {
        const char* xml;
        const char* logged;
    };
    // Each text breaks one rule of the format. The one with mismatched tags stops in the parser,
    // while the others are well formed and are refused by the import.
    const Case cases[] = {
        {"<rules><colour op='EQ'>red</colour></rules>", "<colour>: unknown rule element"},
        {"<rules><name op='EQ' opp='x'>a</name></rules>", "unknown attribute 'opp'"},
        {"<rules><name op='EQUALS'>a</name></rules>", "unknown operator 'EQUALS'"},
        {"<rules logic='MAYBE'><name>a</name></rules>", "unknown rule logic 'MAYBE'"},
        {"<rules><size op='GE'>Bytes(x)</size></rules>", "invalid size number in 'Bytes(x)'"},
        {"<rules><name type='6'>a</name></rules>", "rule type 6 is not written as <name>"},
        {"<rules><rule op='EQ'>a</rule></rules>", "a <rule> element needs a type attribute"},
        {"<rules><name>a</name><name id='0'>b</name></rules>", "duplicate rule id 0"},
        {"<rules><ctime op='LE'>MONTH</ctime></rules>", "takes no op attribute"},
        {"<rules><category op='EQ'><plugin>p</plugin><colour>x</colour></category></rules>",
         "<colour>: unexpected element"},
        {"<rules><name op='EQ'><b>x</b></name></rules>", "unexpected element <b>"},
        {"<rules>text<name>a</name></rules>", "unexpected text in a rule list"},
        {"<list><name>a</name></rules>", ""},
        {"<list><name>a</name></list>", "a rule list is a <rules> element"},
    };
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchRuleList original(nullptr);
    FillEveryRuleType(&original, &factory);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ZOT_SearchRuleList list(nullptr);
        // The list is filled beforehand, so a refused import must keep the existing rules and not
        // merely stay empty.
        ASSERT_EQ(1, list.SetContent(&original));
        ZOT_CaptureLogSink log;
        EXPECT_EQ(0, ImportRules(c.xml, &list));
        EXPECT_TRUE(log.Contains(c.logged, 5)) << c.logged;
        ExpectSameRules(&original, &list);
    }
}

TEST(ZOT_SearchRuleList, XmlNestingLimit) {
    // The count includes the outermost element, which is the list being read itself. So 33
    // elements give a nesting depth of 32, the deepest that is accepted, and 34 are refused.
    auto nested = [](uint32_t levels) {
        std::string xml;
        for (uint32_t i = 0; i < levels; ++i)
            xml += "<rules>";
        xml += "<name>a</name>";
        for (uint32_t i = 0; i < levels; ++i)
            xml += "</rules>";
        return xml;
    };
    ZOT_SearchRuleList list(nullptr);
    EXPECT_EQ(1, ImportRules(nested(ZOT_SearchRuleList::MAX_NESTING + 1), &list));
    EXPECT_EQ(ZOT_SearchRuleList::MAX_NESTING, list.GetNestingDepth());
    ZOT_CaptureLogSink log;
    EXPECT_EQ(0, ImportRules(nested(ZOT_SearchRuleList::MAX_NESTING + 2), &list));
    EXPECT_TRUE(log.Contains("rules nested deeper than 32 levels", 5));
}

} // namespace
