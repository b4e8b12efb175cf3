/*
 * Checks how a category table becomes a sorted list and then a short list of labelled values for
 * display. Init takes the categories from a hash table, Sort orders them, and BuildValueList
 * produces the values, folding what exceeds the limit into one last entry. The calls are made in
 * that order because the values follow the order the list has when they are built.
 */
#include "libqel/classify/ZOT_CatListEx.h"
#include "libqel/classify/ZOT_ClsCatHash.h"
#include "libqel/classify/ZOT_SortCategories.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Creates the categories in the given order, numbered from 0. The count is derived from the size,
// so counts and sizes do not run in step: 500 gives 500 % 7 + 1 = 4, while 300 gives 7.
void Fill(ZOT_ClsCatHash& table, const std::vector<std::pair<std::string, uint64_t>>& sizes) {
    uint32_t i = 0;
    for (const auto& [label, size] : sizes) {
        tagZOT_CLS_CATEGORY* c = table.Get(label.c_str(), static_cast<uint32_t>(label.size()), i++);
        c->count = static_cast<uint32_t>(size % 7 + 1);
        c->size = size;
    }
}

struct Value {
    std::string label;
    uint32_t count;
    uint64_t size;
};

// Copies the values out, so a result stays usable after the list is rebuilt.
std::vector<Value> Values(ZOT_CatListEx& list) {
    std::vector<Value> out;
    for (auto* item = list.GetValueList()->GetHead(); item; item = item->GetNext())
        out.push_back({item->GetData()->label, item->GetData()->count, item->GetData()->size});
    return out;
}

} // namespace

// The value list keeps the totals of all categories whatever the limit; the rest goes into one
// "Others (N)" value at the end.
TEST(ZOT_CatListEx, ValueListWithLimitsKeepsTheTotals) {
    ZOT_ClsCatHash table;
    Fill(table, {{"a", 500}, {"b", 400}, {"c", 300}, {"d", 200}, {"e", 100}});
    uint32_t totalCount = 0;
    uint64_t totalSize = 0;
    for (auto* c : table.GetCategories()) {
        totalCount += c->count;
        totalSize += c->size;
    }
    // The "Others" entry uses up one place of the limit. With five categories and limit 4, three
    // keep their names and two are folded, hence "Others (2)"; limit 1 leaves room for nothing but
    // "Others (5)".
    struct Case {
        uint32_t limit;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {0, {"a", "b", "c", "d", "e"}},     // no limit
        {5, {"a", "b", "c", "d", "e"}},     // exactly the limit
        {9, {"a", "b", "c", "d", "e"}},     // above it
        {4, {"a", "b", "c", "Others (2)"}}, // one below
        {2, {"a", "Others (4)"}},           {1, {"Others (5)"}},
    };
    for (const Case& c : cases) {
        ZOT_CatListEx list;
        ASSERT_EQ(list.Init(&table), 1);
        ASSERT_EQ(list.Sort(ZOT_CAT_SORT_SIZE), 1);
        ASSERT_EQ(list.BuildValueList(c.limit), 1);
        std::vector<Value> values = Values(list);
        std::vector<std::string> labels;
        uint32_t count = 0;
        uint64_t size = 0;
        for (const Value& v : values) {
            labels.push_back(v.label);
            count += v.count;
            size += v.size;
        }
        EXPECT_EQ(labels, c.labels) << c.limit;
        EXPECT_EQ(count, totalCount) << c.limit;
        EXPECT_EQ(size, totalSize) << c.limit;
        if (c.limit == 4) {
            EXPECT_EQ(values.back().size, 300u); // d + e
            // The folded count is a sum as well: d has 5 and e has 3, so the last value holds 8.
            EXPECT_EQ(values.back().count, table.Find("d", 1)->count + table.Find("e", 1)->count);
        }
    }
}

TEST(ZOT_CatListEx, InitSortAndRebuild) {
    ZOT_CatListEx list;
    EXPECT_EQ(list.Init(nullptr), 0);
    ZOT_NameHashTable<tagZOT_CLS_CATEGORY*> plain;
    // A plain name table has the right element type but is refused, because Init needs the
    // category table itself.
    EXPECT_EQ(list.Init(&plain), 0);

    ZOT_ClsCatHash empty;
    // An empty table is valid input, unlike the two above: sorting and building succeed and give
    // no values.
    ASSERT_EQ(list.Init(&empty), 1);
    EXPECT_EQ(list.GetCatCount(), 0u);
    EXPECT_EQ(list.Sort(ZOT_CAT_SORT_COUNT), 1);
    EXPECT_EQ(list.BuildValueList(45), 1);
    EXPECT_EQ(list.GetValueList()->Count(), 0u);

    ZOT_ClsCatHash table;
    Fill(table, {{"small", 1}, {"big", 900}, {"mid", 50}});
    // The same list object is initialised again and must now show the three new categories.
    ASSERT_EQ(list.Init(&table), 1);
    ASSERT_EQ(list.GetCatCount(), 3u);
    EXPECT_STREQ(list.GetCatList()[0]->name, "small"); // creation order before sorting
    // An unknown sort key is reported as a failure.
    EXPECT_EQ(list.Sort(99), 0);
    ASSERT_EQ(list.Sort(ZOT_CAT_SORT_NAME), 1);
    EXPECT_STREQ(list.GetCatList()[0]->name, "big");
    ASSERT_EQ(list.BuildValueList(0), 1);
    ASSERT_EQ(list.BuildValueList(2), 1); // a second build replaces the first
    std::vector<Value> values = Values(list);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].label, "big");
    EXPECT_EQ(values[1].label, "Others (2)");

    // Labels longer than a value's label capacity are cut, never overrun.
    ZOT_ClsCatHash longNames;
    std::string name(5000, 'n');
    longNames.Get(name.c_str(), static_cast<uint32_t>(name.size()), 0);
    ZOT_CatListEx cut;
    ASSERT_EQ(cut.Init(&longNames), 1);
    ASSERT_EQ(cut.BuildValueList(0), 1);
    // One character of the capacity goes to the terminating zero.
    EXPECT_EQ(strlen(cut.GetValueList()->GetHead()->GetData()->label), ZOT_CAT_VALUE_LABEL_SIZE - 1);
}
