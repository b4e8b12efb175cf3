/*
 * Tests the doubly linked list in two ways: fixed cases with results worked out by hand, and long
 * random runs against a plain vector that models the same list. Contents are read through one
 * helper that also verifies the links, the tail and the count, so a comparison of values or ids
 * checks the structure too. The random runs are done once with the plain walk and once with the
 * hash of ids and names, and both must agree with the model. Ids, names and values are changed in
 * list and model together, and the two are compared after each step.
 */
#include "libkor/containers/ZOT_List.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Walks the list both ways and checks the links, the ends and the count agree.
template <class T> std::vector<ZOT_ListItem<T>*> Items(const ZOT_List<T>& list) {
    std::vector<ZOT_ListItem<T>*> forward;
    ZOT_ListItem<T>* prev = nullptr;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        EXPECT_EQ(item->GetPrev(), prev);
        forward.push_back(item);
        prev = item;
        // Ends the walk if the links form a loop: with a count of 3 it stops after 5 items, and
        // the size check below then fails instead of the test hanging.
        if (forward.size() > list.Count() + 1) break;
    }
    EXPECT_EQ(list.GetTail(), prev);
    EXPECT_EQ(forward.size(), list.Count());
    return forward;
}

template <class T> std::vector<T> Values(const ZOT_List<T>& list) {
    std::vector<T> out;
    // Going through Items means that each comparison of values also checks the links in both
    // directions.
    for (auto* item : Items(list))
        out.push_back(item->GetData());
    return out;
}

std::vector<uint32_t> Ids(const ZOT_List<uint32_t>& list) {
    std::vector<uint32_t> out;
    for (auto* item : Items(list))
        out.push_back(item->GetId());
    return out;
}

} // namespace

TEST(ZOT_List, IdsStartAtFirstIdAndRestartAfterClear) {
    ZOT_List<uint32_t> list(5);
    uint32_t id = 0;
    ASSERT_EQ(list.AddItemToTail(100u, &id), 1);
    EXPECT_EQ(id, 5u);
    ASSERT_EQ(list.AddItemToTail(101u, &id), 1);
    EXPECT_EQ(id, 6u);
    EXPECT_EQ(list.DeleteItem(6u), 1);
    // Without an argument GetNextItemId gives the id the next add will hand out; with an id it
    // gives the id of the following item.
    EXPECT_EQ(list.GetNextItemId(), 7u) << "deleting never lowers the next id";
    ASSERT_EQ(list.AddItemToHead(102u, &id), 1);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(list.Clear(), 1);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.GetHead(), nullptr);
    ASSERT_EQ(list.AddItemToTail(103u, &id), 1);
    // Clear sets the counter back to the first id given to the constructor, so 5 is handed out a
    // second time.
    EXPECT_EQ(id, 5u);
}

// However an item leaves the list, its id is not handed out again; a caller's own id takes none.
TEST(ZOT_List, IdsAreNeverReusedAfterAnUnlink) {
    ZOT_List<uint32_t> list(1);
    uint32_t id = 0;
    std::vector<uint32_t> given;
    // The lambdas capture by reference, so each one acts on the id handed out just before it is
    // called.
    const std::vector<std::function<void()>> unlinks = {
        [&] { EXPECT_EQ(1, list.DeleteItem(id)); },
        [&] { EXPECT_EQ(1, list.DeleteTailItem()); },
        [&] {
            ZOT_ListItem<uint32_t>* item = list.GetListItem(id);
            // RemoveListItem only unlinks; the item then belongs to the caller, who has to delete
            // it or insert it again.
            ASSERT_EQ(1, list.RemoveListItem(item));
            delete item;
        },
        [&] { EXPECT_EQ(1, list.DeleteItemByPos(list.Count() - 1)); },
    };
    for (const auto& unlink : unlinks) {
        ASSERT_EQ(1, list.AddItemToTail(0u, &id));
        given.push_back(id);
        unlink();
        // Each round leaves one item with id 100, so the list ends with four items sharing that id
        // while the counter has only moved from 1 to 5.
        ASSERT_EQ(1, list.AddItemToTail(0u, 100u)); // the caller's id
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), given);
    EXPECT_EQ(5u, list.GetNextItemId());
    EXPECT_EQ(4u, list.Count());
}

TEST(ZOT_List, ItemsWithoutIdCarryNoIdAndAreFoundByIt) {
    ZOT_List<uint32_t> list;
    list.AddItemToTail(1u, 3u);
    list.AddItemToTail(2u);
    list.AddItemToTail(3u, "named");
    uint32_t data = 0;
    // ZOT_NO_ID works as a search key although IsValidId rejects it: the first item has id 3, so
    // the search stops at the second, whose data is 2.
    EXPECT_EQ(list.GetItem(ZOT_NO_ID, &data), 1);
    EXPECT_EQ(data, 2u) << "the first item without an id";
    EXPECT_EQ(list.GetListItem("named")->GetId(), ZOT_NO_ID);
    EXPECT_FALSE(ZOT_List<uint32_t>::IsValidId(ZOT_NO_ID));
    EXPECT_TRUE(ZOT_List<uint32_t>::IsValidId(0));
}

TEST(ZOT_List, AddItemByPosPlacesOrRefuses) {
    // Positions 0 up to the count are accepted, and the count itself appends: with three items,
    // position 3 puts 9 last and position 4 is refused without changing the list.
    struct Case {
        uint32_t pos;
        int result;
        std::vector<uint32_t> values;
    } cases[] = {
        {0, 1, {9, 1, 2, 3}}, {1, 1, {1, 9, 2, 3}}, {2, 1, {1, 2, 9, 3}},
        {3, 1, {1, 2, 3, 9}}, {4, 0, {1, 2, 3}},    {0xFFFFFFFF, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        ZOT_List<uint32_t> list;
        for (uint32_t v : {1u, 2u, 3u})
            list.AddItemToTail(v);
        EXPECT_EQ(list.AddItemByPos(9u, c.pos), c.result) << c.pos;
        EXPECT_EQ(Values(list), c.values) << c.pos;
    }
    // The id, name and out-id forms land at the same place.
    ZOT_List<uint32_t> list(40);
    // The list grows from 1 to 1 2, then 3 1 2, then 3 1 2 4; position 5 is past the end of four
    // items, so that add is refused. Only the out-id form draws an id from the counter, which
    // gives 40.
    list.AddItemToTail(1u);
    uint32_t id = 0;
    EXPECT_EQ(list.AddItemByPos(2u, 1, &id), 1);
    EXPECT_EQ(id, 40u);
    EXPECT_EQ(list.AddItemByPos(3u, 0, 77u), 1);
    EXPECT_EQ(list.AddItemByPos(4u, 3, "four"), 1);
    EXPECT_EQ(list.AddItemByPos(5u, 5, "none"), 0);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{3, 1, 2, 4}));
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{77, ZOT_NO_ID, 40, ZOT_NO_ID}));
    EXPECT_STREQ(list.GetItemNameByPos(3), "four");
}

TEST(ZOT_List, AddBeforeAfterAndInsert) {
    ZOT_List<uint32_t> list(10);
    list.AddItemToTail(1u);
    auto* one = list.GetHead();
    uint32_t id = 0;
    // The new items go around the fixed item 1: first 0 1, then 0 1 3, and adding 2 directly after
    // 1 pushes 3 back to give 0 1 2 3.
    EXPECT_EQ(list.AddItemBefore(0u, one), 1);
    EXPECT_EQ(list.AddItemAfter(3u, one, &id), 1);
    EXPECT_EQ(id, 10u);
    EXPECT_EQ(list.AddItemAfter(2u, one), 1);
    EXPECT_EQ(list.AddItemBefore(9u, nullptr), 0);
    EXPECT_EQ(list.AddItemAfter(9u, nullptr, &id), 0);
    // A refused add leaves the caller's variable as it was, here still the 10 from the earlier
    // add.
    EXPECT_EQ(id, 10u);
    EXPECT_EQ(list.GetNextItemId(), 11u) << "a refused add takes no id";
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{0, 1, 2, 3}));

    // Remove hands the item over; Insert gives it back at another place.
    auto* taken = list.GetListItemByPos(0);
    EXPECT_EQ(list.RemoveListItem(taken), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(list.InsertItemAfter(taken, list.GetTail()), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(list.RemoveListItem(taken), 1);
    // The anchor is looked up while the item is out of the list 1 2 3, so position 1 is the item
    // with value 2 and 0 lands between 1 and 2.
    EXPECT_EQ(list.InsertItemBefore(taken, list.GetListItemByPos(1)), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 0, 2, 3}));
    EXPECT_EQ(list.InsertItemBefore(nullptr, one), 0);
    EXPECT_EQ(list.InsertItemAfter(taken, nullptr), 0);
    EXPECT_EQ(list.RemoveListItem(nullptr), 0);
    EXPECT_EQ(list.Count(), 4u);
}

TEST(ZOT_List, NameLookups) {
    ZOT_List<uint32_t> list;
    // Names need not be unique: two items are called "one", and a lookup by name gives the one
    // nearer the head.
    list.AddItemToTail(1u, "one", 11u);
    list.AddItemToTail(2u, 12u);
    list.AddItemToTail(3u, "One");
    list.AddItemToTail(4u, "one");

    uint32_t data = 0;
    EXPECT_EQ(list.GetItem("one", &data), 1);
    EXPECT_EQ(data, 1u) << "first match from the head";
    EXPECT_EQ(list.GetItem("One", &data), 1);
    EXPECT_EQ(data, 3u) << "case-sensitive";
    EXPECT_EQ(list.GetItem("ONE", &data), 0);
    EXPECT_EQ(list.GetItem(static_cast<const char*>(nullptr), &data), 0);

    EXPECT_STREQ(list.GetItemNameById(11), "one");
    // The list lookup returns an empty string for an item without a name and null for an absent
    // id, so callers can tell them apart; GetName on the item itself returns null when it has no
    // name.
    EXPECT_STREQ(list.GetItemNameById(12), "") << "unnamed item";
    EXPECT_EQ(list.GetItemNameById(13), nullptr) << "absent id";
    EXPECT_EQ(list.GetItemNameByPos(4), nullptr);

    char buffer[8] = "garbage";
    EXPECT_EQ(list.GetItemName(13, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "") << "emptied even on failure";
    list.SetItemName(12, "a-rather-long-name");
    // The size includes the terminator, so 4 bytes keep three characters, and a name cut short
    // still counts as success.
    EXPECT_EQ(list.GetItemName(12, buffer, 4), 1);
    EXPECT_STREQ(buffer, "a-r");

    // Only a full match is valid: "on" is a prefix of a stored name and is refused, as are the
    // empty and the null name.
    struct {
        const char* name;
        int valid;
    } validity[] = {{"one", 1}, {"One", 1}, {"on", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& c : validity)
        EXPECT_EQ(list.IsItemValid(c.name), c.valid) << (c.name ? c.name : "(null)");
}

TEST(ZOT_List, RenamingRefusesEmptyAndNullAndKeepsOldName) {
    ZOT_List<uint32_t> list;
    list.AddItemToTail(1u, "old", 1u);
    // An item cannot lose its name by renaming: empty and null are refused and the old name stays
    // in place.
    EXPECT_EQ(list.SetItemName(1, ""), 0);
    EXPECT_EQ(list.SetItemName(1, nullptr), 0);
    EXPECT_EQ(list.SetItemName(2, "x"), 0);
    EXPECT_STREQ(list.GetItemNameById(1), "old");
    EXPECT_EQ(list.RenameItem("old", ""), 0);
    EXPECT_EQ(list.RenameItem("old", nullptr), 0);
    EXPECT_EQ(list.RenameItem(nullptr, "x"), 0);
    EXPECT_EQ(list.ChangeItemName("absent", "x"), 0);
    EXPECT_STREQ(list.GetItemNameById(1), "old");
    EXPECT_EQ(list.RenameItem("old", "new"), 1);
    EXPECT_EQ(list.ChangeItemName("new", "newer"), 1);
    EXPECT_STREQ(list.GetItemNameById(1), "newer");
    // Finds the item by its name and changes its id from 1 to 7; "old" fails on the next line
    // because the item was renamed before.
    EXPECT_EQ(list.SetItemId("newer", 7), 1);
    EXPECT_EQ(list.SetItemId("old", 8), 0);
    EXPECT_EQ(list.SetItemId(nullptr, 8), 0);
    EXPECT_STREQ(list.GetItemNameById(7), "newer");
    EXPECT_EQ(list.GetHead()->SetName(""), 0);
    EXPECT_STREQ(list.GetHead()->GetName(), "newer");
}

TEST(ZOT_List, NeighbourIdsAndPositions) {
    ZOT_List<uint32_t> list(1);
    uint32_t a = 0, b = 0, c = 0;
    list.AddItemToTail(0u, &a);
    list.AddItemToTail(0u, &b);
    list.AddItemToTail(0u, &c);
    EXPECT_EQ(list.GetNextItemId(a), b);
    // ZOT_NO_ID stands both for no neighbour and for an unknown id, so the result alone does not
    // tell a caller which of the two it was.
    EXPECT_EQ(list.GetNextItemId(c), ZOT_NO_ID);
    EXPECT_EQ(list.GetPrevItemId(a), ZOT_NO_ID);
    EXPECT_EQ(list.GetPrevItemId(c), b);
    EXPECT_EQ(list.GetNextItemId(99), ZOT_NO_ID);
    EXPECT_EQ(list.GetItemPos(c), 2u);
    EXPECT_EQ(list.GetItemPos(99), ZOT_NO_ID);
    // Moves the counter from 4 to 50, and the next add that asks for an id receives exactly that
    // number.
    list.SetNextItemId(50);
    uint32_t d = 0;
    list.AddItemToTail(0u, "d", &d);
    EXPECT_EQ(d, 50u);
}

TEST(ZOT_List, MovesAtTheEndsKeepOrder) {
    ZOT_List<uint32_t> list;
    list.AddItemToTail(1u, "a", 1u);
    list.AddItemToTail(2u, "b", 2u);
    list.AddItemToTail(3u, "c", 3u);
    // Moving an item further than the end it is already at counts as success and changes nothing;
    // 0 is kept for an item that is absent or null.
    EXPECT_EQ(list.MoveItemUp(1u), 1);
    EXPECT_EQ(list.MoveItemDown("c"), 1);
    EXPECT_EQ(list.MoveItemToHead("a"), 1);
    EXPECT_EQ(list.MoveItemToTail(3u), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(list.MoveItemUp(9u), 0);
    EXPECT_EQ(list.MoveItemDown("z"), 0);
    EXPECT_EQ(list.MoveItemToHead(9u), 0);
    EXPECT_EQ(list.MoveItemUp(static_cast<ZOT_ListItem<uint32_t>*>(nullptr)), 0);
    // Moving 3 up turns 1 2 3 into 1 3 2, then moving 1 down gives 3 1 2. After that, 2 to the
    // head gives 2 3 1, and "c", the value 3, to the tail gives 2 1 3.
    EXPECT_EQ(list.MoveItemUp(list.GetTail()), 1);
    EXPECT_EQ(list.MoveItemDown(1u), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{3, 1, 2}));
    EXPECT_EQ(list.MoveItemToHead(2u), 1);
    EXPECT_EQ(list.MoveItemToTail("c"), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(list.Count(), 3u);
}

TEST(ZOT_List, DeleteHandsBackTheValueWhichStaysAlive) {
    ZOT_List<std::string*> list;
    auto value = std::make_unique<std::string>("payload");
    uint32_t id;
    list.AddItemToTail(value.get(), &id);
    std::string* out = nullptr;
    // Deleting frees the list's item and not the string it points to; the unique_ptr still owns
    // that, so reading it afterwards is valid.
    EXPECT_EQ(list.DeleteItem(id, &out), 1);
    ASSERT_EQ(out, value.get());
    EXPECT_EQ(*out, "payload");
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.DeleteItem(id, &out), 0);
}

TEST(ZOT_List, DeletesByEveryKey) {
    ZOT_List<uint32_t> list;
    for (uint32_t v = 0; v < 6; ++v)
        list.AddItemToTail(v, std::to_string(v).c_str(), v + 100);
    // Values 0 to 5 carry the ids 100 to 105. Removing id 102 leaves 0 1 3 4 5, name "4" leaves 0
    // 1 3 5, position 1 leaves 0 3 5, and dropping head and tail leaves 3.
    EXPECT_EQ(list.DeleteItem(102u), 1);
    EXPECT_EQ(list.DeleteItem("4"), 1);
    EXPECT_EQ(list.DeleteItemByPos(1), 1); // value 1
    EXPECT_EQ(list.DeleteHeadItem(), 1);
    EXPECT_EQ(list.DeleteTailItem(), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{3}));
    EXPECT_EQ(list.DeleteItem(102u), 0);
    EXPECT_EQ(list.DeleteItem("4"), 0);
    EXPECT_EQ(list.DeleteItem(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(list.DeleteItemByPos(1), 0);
    EXPECT_EQ(list.DeleteListItem(nullptr), 0);
    EXPECT_EQ(list.DeleteHeadItem(), 1);
    EXPECT_EQ(list.DeleteHeadItem(), 0);
    EXPECT_EQ(list.DeleteTailItem(), 0);
    uint32_t data;
    EXPECT_EQ(list.GetHeadItem(&data), 0);
    EXPECT_EQ(list.GetTailItem(&data), 0);
    EXPECT_EQ(list.GetItemByPos(0, &data), 0);
}

TEST(ZOT_List, SortByName) {
    ZOT_List<uint32_t> empty;
    EXPECT_EQ(empty.SortItemsByName(), 1);

    ZOT_List<uint32_t> list;
    list.AddItemToTail(2u, "b", 20u);
    list.AddItemToTail(1u, "a", 10u);
    list.AddItemToTail(3u, "c", 30u);
    EXPECT_EQ(list.SortItemsByName(), 1);
    EXPECT_EQ(Values(list), (std::vector<uint32_t>{1, 2, 3}));
    // The ids follow their values, so sorting reorders whole items and does not just exchange the
    // data.
    EXPECT_EQ(Ids(list), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(list.Count(), 3u);

    // Byte order, case-sensitive; unnamed items sort first.
    ZOT_List<uint32_t> mixed;
    // Bytes compare as unsigned: "B" (0x42) comes before "a" (0x61) and "b" (0x62), and a name
    // starting with 0xC3 comes last, where a signed comparison would put it before the letters.
    mixed.AddItemToTail(1u, "b");
    mixed.AddItemToTail(2u, "B");
    mixed.AddItemToTail(3u);
    mixed.AddItemToTail(4u, "\xc3\xa9");
    mixed.AddItemToTail(5u, "a");
    EXPECT_EQ(mixed.SortItemsByName(), 1);
    EXPECT_EQ(Values(mixed), (std::vector<uint32_t>{3, 2, 5, 1, 4}));

    // A caller's comparator: descending by value.
    EXPECT_EQ(mixed.SortItems([](const void* x, const void* y) {
        auto value = [](const void* e) {
            return static_cast<ZOT_ListItem<uint32_t>*>(static_cast<const tagZOT_LIST_SORT_ENTRY*>(e)->item)
                ->GetData();
        };
        return value(x) < value(y) ? 1 : value(x) > value(y) ? -1 : 0;
    }),
              1);
    EXPECT_EQ(Values(mixed), (std::vector<uint32_t>{5, 4, 3, 2, 1}));
}

// A list never shares items, so it cannot be copied; NULL never passes for an id.
template <class L>
concept AddsWithNull = requires(L list, typename L::Item item) {
    // The concept holds only if this call compiles, and the asserts below require that it does
    // not. A NULL meant as a missing name or out pointer thus stops the build instead of being
    // taken as id 0.
    list.AddItemToTail(item.GetData(), NULL);
};
static_assert(!std::is_copy_constructible_v<ZOT_List<int*>> && !std::is_copy_assignable_v<ZOT_List<int*>>);
static_assert(!AddsWithNull<ZOT_List<int*>> && !AddsWithNull<ZOT_List<uint32_t>>);

// The instantiations the system uses must resolve each overload without casts.
TEST(ZOT_List, OverloadsResolveForPointerNumberAndTextValues) {
    int x = 1, y = 2;
    ZOT_List<int*> pointers(10);
    uint32_t id = 0;
    EXPECT_EQ(pointers.AddItemToTail(&x, "x"), 1);
    EXPECT_EQ(pointers.AddItemToTail(&y, &id), 1);
    // The literal 0 has to compile and mean an id, unlike NULL; the lookup of id 0 below returns
    // this item.
    EXPECT_EQ(pointers.AddItemToTail(&x, 0), 1); // id 0, not a null name
    EXPECT_EQ(pointers.AddItemToTail(&y, nullptr), 1);
    EXPECT_EQ(pointers.AddItemToHead(&y, 5UL), 1);
    int* out = nullptr;
    EXPECT_EQ(pointers.GetItem(0, &out), 1);
    EXPECT_EQ(out, &x);
    EXPECT_EQ(pointers.GetItem("x", &out), 1);
    EXPECT_EQ(pointers.GetItem(5UL, &out), 1);
    EXPECT_EQ(out, &y);
    EXPECT_EQ(pointers.GetTail()->GetName(), nullptr);

    ZOT_List<uint32_t> numbers;
    EXPECT_EQ(numbers.AddItemToTail(7u, 3u), 1);
    EXPECT_EQ(numbers.AddItemToTail(8u, &id), 1);
    // -1 converts to the value of ZOT_NO_ID, so the item has a name but no id.
    EXPECT_EQ(numbers.AddItemToTail(9u, "nine", -1), 1);
    uint32_t n = 0;
    EXPECT_EQ(numbers.GetItem(3, &n), 1);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(numbers.GetListItem("nine")->GetId(), ZOT_NO_ID);

    char a[] = "alpha";
    ZOT_List<char*> texts;
    EXPECT_EQ(texts.AddItemToTail(a, "name"), 1);
    // With char* as the value type, a value looks much like a name; the second argument alone must
    // decide between name and id.
    EXPECT_EQ(texts.AddItemToTail(a, 4), 1);
    char* t = nullptr;
    EXPECT_EQ(texts.GetItem(4, &t), 1);
    EXPECT_EQ(t, a);
    EXPECT_EQ(texts.GetItem("name", &t), 1);
    ZOT_ListItem<char*>* item = nullptr;
    EXPECT_EQ(texts.AddItemToTail(a, "third", &item), 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, texts.GetTail());
    // The out pointer for the new item is optional: with null the item is still added.
    EXPECT_EQ(texts.AddItemToTail(a, "fourth", nullptr), 1);
}

// ---- Random operations against a reference model --------------------------------------------

namespace {

// One expected list item; an empty optional means that the item has no name, which is distinct
// from an empty name.
struct ModelEntry {
    uint32_t data;
    uint32_t id;
    std::optional<std::string> name;
};

// A list whose lookups go through the hash of ids and names, or the plain walk.
class ModelList : public ZOT_List<uint32_t> {
public:
    // The starting id 1000 has to match the model's m_nextId, and the index is set up while the
    // list is still empty, so each later change has to keep it up to date.
    explicit ModelList(bool indexed) : ZOT_List<uint32_t>(1000) {
        if (indexed) IndexItems();
    }
};

// Holds the list under test and a vector in the order the list should have. Each step draws one
// operation, applies it to both and compares them, so an error is noticed at the step that caused
// it.
class ListModelRun {
public:
    ListModelRun(uint32_t seed, bool indexed) : m_rng(seed), m_list(indexed) {}

    void Step() {
        // Each step takes a new number, even when it adds nothing, so no two items in the model
        // share a value and data identifies an item.
        uint32_t value = m_serial++;
        switch (Pick(23)) {
        case 0:
            Add(m_list.AddItemToHead(value), 0, {value, ZOT_NO_ID, {}});
            break;
        case 1: {
            std::string name = RandomName();
            Add(m_list.AddItemToHead(value, name.c_str()), 0, {value, ZOT_NO_ID, name});
            break;
        }
        case 2: {
            // An operation that asks for an id is expected to receive the counter's current value
            // and advance it by one; operations without an id or with the caller's own leave
            // m_nextId alone.
            uint32_t id = 0, expected = m_nextId++;
            Add(m_list.AddItemToHead(value, &id), 0, {value, expected, {}});
            EXPECT_EQ(id, expected);
            break;
        }
        case 3: {
            uint32_t id = RandomId();
            // Size is the model's size, which the list call does not affect, so the order in which
            // the arguments are evaluated does not matter.
            Add(m_list.AddItemToTail(value, id), Size(), {value, id, {}});
            break;
        }
        case 4: {
            std::string name = RandomName();
            uint32_t id = 0, expected = m_nextId++;
            Add(m_list.AddItemToTail(value, name.c_str(), &id), Size(), {value, expected, name});
            EXPECT_EQ(id, expected);
            break;
        }
        case 5: {
            std::string name = RandomName();
            uint32_t id = RandomId();
            Add(m_list.AddItemToTail(value, name.c_str(), id), Size(), {value, id, name});
            break;
        }
        case 6: {
            // Draws 0 to Size() + 1: Size() itself appends, and the one position beyond it must be
            // refused.
            uint32_t pos = Pick(Size() + 2);
            std::string name = RandomName();
            int r = m_list.AddItemByPos(value, pos, name.c_str());
            if (pos <= Size())
                Add(r, pos, {value, ZOT_NO_ID, name});
            else
                EXPECT_EQ(r, 0);
            break;
        }
        case 7: {
            // There is no item to serve as anchor in an empty list; the break leaves only the
            // switch, so Compare still runs.
            if (m_model.empty()) break;
            uint32_t pos = Pick(Size());
            uint32_t id = 0, expected = m_nextId++;
            Add(m_list.AddItemAfter(value, m_list.GetListItemByPos(pos), &id), pos + 1,
                {value, expected, {}});
            EXPECT_EQ(id, expected);
            break;
        }
        case 8: {
            if (m_model.empty()) break;
            uint32_t pos = Pick(Size());
            Add(m_list.AddItemBefore(value, m_list.GetListItemByPos(pos)), pos, {value, ZOT_NO_ID, {}});
            break;
        }
        case 9: {
            uint32_t id = RandomId();
            // The expected item is looked up before the list changes, and its data is read before
            // erase invalidates the iterator.
            auto it = FindId(id);
            uint32_t out = 0;
            EXPECT_EQ(m_list.DeleteItem(id, &out), it != m_model.end());
            if (it != m_model.end()) {
                EXPECT_EQ(out, it->data);
                m_model.erase(it);
            }
            break;
        }
        case 10: {
            std::string name = RandomName();
            auto it = FindName(name);
            EXPECT_EQ(m_list.DeleteItem(name.c_str()), it != m_model.end());
            if (it != m_model.end()) m_model.erase(it);
            break;
        }
        case 11: {
            // Draws one position past the end as well, so a refused delete is covered, also on an
            // empty list, where only 0 can be drawn.
            uint32_t pos = Pick(Size() + 1);
            EXPECT_EQ(m_list.DeleteItemByPos(pos), pos < Size());
            if (pos < Size()) m_model.erase(m_model.begin() + pos);
            break;
        }
        case 12: {
            uint32_t id = RandomId();
            auto it = FindId(id);
            EXPECT_EQ(m_list.MoveItemToHead(id), it != m_model.end());
            // The rotation moves one element to the front and shifts those before it back by one:
            // a b c with the iterator at c becomes c a b.
            if (it != m_model.end()) std::rotate(m_model.begin(), it, it + 1);
            break;
        }
        case 13: {
            std::string name = RandomName();
            auto it = FindName(name);
            EXPECT_EQ(m_list.MoveItemToTail(name.c_str()), it != m_model.end());
            // The mirror case: a b c with the iterator at a becomes b c a, and the others keep
            // their order.
            if (it != m_model.end()) std::rotate(it, it + 1, m_model.end());
            break;
        }
        case 14: {
            uint32_t id = RandomId();
            auto it = FindId(id);
            EXPECT_EQ(m_list.MoveItemUp(id), it != m_model.end());
            // A first item stays where it is while the list still reports success, so the model
            // swaps only when there is a predecessor.
            if (it != m_model.end() && it != m_model.begin()) std::iter_swap(it, it - 1);
            break;
        }
        case 15: {
            std::string name = RandomName();
            auto it = FindName(name);
            EXPECT_EQ(m_list.MoveItemDown(name.c_str()), it != m_model.end());
            if (it != m_model.end() && it + 1 != m_model.end()) std::iter_swap(it, it + 1);
            break;
        }
        case 16: {
            std::string oldName = RandomName(), newName = RandomName();
            auto it = FindName(oldName);
            EXPECT_EQ(m_list.RenameItem(oldName.c_str(), newName.c_str()), it != m_model.end());
            // Only the first match is renamed; the new name may already be in use or equal the old
            // one, and the list must accept both.
            if (it != m_model.end()) it->name = newName;
            break;
        }
        case 17: {
            uint32_t id = RandomId();
            std::string name = RandomName();
            auto it = FindId(id);
            EXPECT_EQ(m_list.SetItemName(id, name.c_str()), it != m_model.end());
            if (it != m_model.end()) it->name = name;
            break;
        }
        case 18: {
            if (m_model.empty()) break;
            // Take an item out and put it back elsewhere.
            uint32_t from = Pick(Size());
            auto* item = m_list.GetListItemByPos(from);
            EXPECT_EQ(m_list.RemoveListItem(item), 1);
            // The entry goes back unchanged, since an item that is taken out keeps its id, name
            // and data, and inserting it draws no new id.
            ModelEntry entry = m_model[from];
            m_model.erase(m_model.begin() + from);
            if (m_model.empty()) {
                // The only item was taken out, so a temporary one serves as anchor. It is added
                // without an id, so the counter stays put, and it is the tail once the item stands
                // before it, so DeleteTailItem removes it.
                m_list.AddItemToTail(0u);
                EXPECT_EQ(m_list.InsertItemBefore(item, m_list.GetHead()), 1);
                m_list.DeleteTailItem();
                m_model.push_back(entry);
                break;
            }
            uint32_t to = Pick(Size());
            EXPECT_EQ(m_list.InsertItemAfter(item, m_list.GetListItemByPos(to)), 1);
            // The target position counts in the list without the item: from a b c, taking a leaves
            // b c, and inserting after position 1 gives b c a.
            m_model.insert(m_model.begin() + to + 1, entry);
            break;
        }
        case 19: {
            ASSERT_EQ(m_list.SortItemsByName(), 1);
            // Equal names may end in any order: check sortedness and the same items, then follow the list.
            std::vector<ModelEntry> sorted = Snapshot();
            // value_or makes a missing name count as empty, which puts unnamed items first, as the
            // list's sort does.
            for (size_t i = 1; i < sorted.size(); ++i)
                EXPECT_LE(sorted[i - 1].name.value_or(""), sorted[i].name.value_or(""));
            auto key = [](const ModelEntry& e) { return e.data; };
            std::vector<uint32_t> a, b;
            for (auto& e : sorted)
                a.push_back(key(e));
            for (auto& e : m_model)
                b.push_back(key(e));
            // Values are unique within a run, so equal sorted values show that the sort neither
            // lost nor doubled an item.
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            EXPECT_EQ(a, b);
            // The model takes over the list's order among equal names; without this, Compare and
            // later steps by position would disagree with a correct list.
            m_model = sorted;
            break;
        }
        case 20: {
            // Lookups that change nothing.
            uint32_t id = RandomId();
            auto it = FindId(id);
            uint32_t out = 0;
            EXPECT_EQ(m_list.GetItem(id, &out), it != m_model.end());
            EXPECT_EQ(m_list.GetItemPos(id),
                      it == m_model.end() ? ZOT_NO_ID : static_cast<uint32_t>(it - m_model.begin()));
            // ZOT_NO_ID is expected when the id is absent, when its item is last, and also when
            // the following item simply has no id.
            uint32_t nextExpected = it == m_model.end() || it + 1 == m_model.end() ? ZOT_NO_ID : (it + 1)->id;
            EXPECT_EQ(m_list.GetNextItemId(id), nextExpected);
            std::string name = RandomName();
            auto nt = FindName(name);
            EXPECT_EQ(m_list.GetItem(name.c_str(), &out), nt != m_model.end());
            if (nt != m_model.end()) {
                EXPECT_EQ(out, nt->data);
            }
            EXPECT_EQ(m_list.IsItemValid(name.c_str()), nt != m_model.end());
            break;
        }
        case 22: {
            std::string name = RandomName();
            uint32_t id = RandomId();
            auto it = FindName(name);
            EXPECT_EQ(m_list.SetItemId(name.c_str(), id), it != m_model.end());
            // The new id may duplicate another or lie at or beyond the counter; Compare then
            // checks that the counter did not move.
            if (it != m_model.end()) it->id = id;
            break;
        }
        case 21:
            // Clears in only one of 40 such draws, about once in 920 steps, so the list has time
            // to grow between clears.
            if (Pick(40) == 0) {
                m_list.Clear();
                m_model.clear();
                m_nextId = 1000;
            }
            break;
        }
        Compare();
    }

private:
    uint32_t Size() const { return static_cast<uint32_t>(m_model.size()); }
    // The distribution includes both ends, hence n - 1; for n = 0 that would wrap to the largest
    // uint32_t, so 0 is returned without drawing.
    uint32_t Pick(uint32_t n) { return n ? std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng) : 0; }
    // Few names and ids, so that duplicates and hits are common.
    std::string RandomName() { return std::string(1, static_cast<char>('a' + Pick(8))); }
    uint32_t RandomId() {
        uint32_t r = Pick(10);
        if (r == 0) return ZOT_NO_ID;
        // Half of the draws fall between 1000 and m_nextId + 1. With m_nextId at 1003 that is 1000
        // to 1004, so ids handed out earlier are hit, and an item can be given an id that the
        // counter reaches later.
        if (r < 6) return 1000 + Pick(m_nextId - 1000 + 2);
        // Ids 0 to 4 lie below the first generated id, so only a caller can have assigned them.
        return Pick(5);
    }

    // Takes the result of an add already made on the list and repeats it in the model; after a
    // failed add the model stays unchanged.
    void Add(int result, uint32_t pos, ModelEntry entry) {
        EXPECT_EQ(result, 1);
        if (result) m_model.insert(m_model.begin() + pos, std::move(entry));
    }

    std::vector<ModelEntry>::iterator FindId(uint32_t id) {
        // Searches from the front, so among items sharing an id it picks the one nearest the head,
        // the same choice the list has to make with and without the hash.
        return std::find_if(m_model.begin(), m_model.end(), [&](const ModelEntry& e) { return e.id == id; });
    }
    std::vector<ModelEntry>::iterator FindName(const std::string& name) {
        // An entry without a name never equals a string, so unnamed items are not found by name.
        return std::find_if(m_model.begin(), m_model.end(),
                            [&](const ModelEntry& e) { return e.name == name; });
    }

    std::vector<ModelEntry> Snapshot() const {
        std::vector<ModelEntry> out;
        for (auto* item : Items(m_list)) {
            ModelEntry e{item->GetData(), item->GetId(), {}};
            // A null name leaves the optional empty, so Compare can tell a missing name from an
            // empty one.
            if (item->GetName()) e.name = item->GetName();
            out.push_back(e);
        }
        return out;
    }

    void Compare() {
        std::vector<ModelEntry> actual = Snapshot();
        // The sizes are asserted first, because the loop below indexes the model with positions
        // from the list.
        ASSERT_EQ(actual.size(), m_model.size());
        ASSERT_EQ(m_list.Count(), Size());
        for (size_t i = 0; i < actual.size(); ++i) {
            ASSERT_EQ(actual[i].data, m_model[i].data) << "position " << i;
            ASSERT_EQ(actual[i].id, m_model[i].id) << "position " << i;
            ASSERT_EQ(actual[i].name, m_model[i].name) << "position " << i;
        }
        // Checked after each step, so an id drawn by an operation that should not take one, or by
        // a refused one, is noticed.
        EXPECT_EQ(m_list.GetNextItemId(), m_nextId);
    }

    // All choices of a run come from this generator, so the seed and step number in a failure
    // message are enough to repeat it.
    std::mt19937 m_rng;
    ModelList m_list;
    std::vector<ModelEntry> m_model;
    uint32_t m_nextId = 1000;
    uint32_t m_serial = 1;
};

} // namespace

// Also with the hash of ids and names, which must find what the walk finds: the model's few names and ids
// make keys held by several items common.
TEST(ZOT_List, RandomOperationsMatchReferenceModel) {
    for (bool indexed : {false, true})
        for (uint32_t seed : {1u, 2u, 3u}) {
            // Each pairing of mode and seed starts with an empty list and a new model, which makes
            // six runs of 4000 steps.
            ListModelRun run(seed, indexed);
            for (int step = 0; step < 4000; ++step) {
                run.Step();
                // A failed ASSERT only returns from the function it stands in, so the loop has to
                // ask for failures itself. Stopping at the first one keeps later steps from
                // reporting the same difference again.
                if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
                    ADD_FAILURE() << (indexed ? "indexed, " : "") << "seed " << seed << " step " << step;
                    return;
                }
            }
        }
}
