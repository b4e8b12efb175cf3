/*
 * Checks the in-place ordering of an array of category pointers for each sort mode, for refused
 * calls and through the comparator handed to qsort. The fixture keeps names and records in two
 * parallel vectors: Add fills them, Build links them and yields the pointer array, and Order reads
 * the labels back through that same array. Build must therefore come after the last Add.
 */
#include "libqel/classify/ZOT_SortCategories.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Fixture {
    std::vector<std::string> names;
    std::vector<tagZOT_CLS_CATEGORY> records;
    std::vector<tagZOT_CLS_CATEGORY*> array;

    void Add(const char* name, uint32_t count, uint64_t size, uint64_t order = 0) {
        names.emplace_back(name);
        // The name stays null until Build, because a later emplace_back can reallocate names and
        // move short strings, leaving an earlier data() pointer dangling.
        records.push_back({nullptr, count, size, order, 0, 0});
    }
    std::vector<tagZOT_CLS_CATEGORY*>& Build() {
        array.clear();
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].name = names[i].data();
            array.push_back(&records[i]);
        }
        return array;
    }
    std::string Order() const {
        std::string out;
        for (const auto* c : array)
            out += std::string(out.empty() ? "" : ",") + c->name;
        return out;
    }
};

} // namespace

// Each sort mode with ties that fall back to the other key and to the label.
TEST(ZOT_SortCategories, Orders) {
    struct Case {
        uint32_t mode;
        const char* expected;
    };
    const Case cases[] = {
        {ZOT_CAT_SORT_SIZE, "big,a-tie,b-tie,few,small"},
        {ZOT_CAT_SORT_COUNT, "few,big,a-tie,b-tie,small"},
        {ZOT_CAT_SORT_NAME, "a-tie,b-tie,big,few,small"},
        {ZOT_CAT_SORT_NATURAL, "small,few,a-tie,b-tie,big"},
    };
    for (const Case& c : cases) {
        // Both ties hold 500 bytes, count 2 and order 3, so only the label puts a-tie ahead of
        // b-tie, which was added first.
        Fixture f;
        f.Add("small", 1, 10, 0);
        f.Add("b-tie", 2, 500, 3);
        f.Add("big", 3, 1000, 9);
        f.Add("a-tie", 2, 500, 3);
        f.Add("few", 7, 400, 1);
        auto& array = f.Build();
        ASSERT_EQ(ZOT_SortCategories(array.data(), static_cast<uint32_t>(array.size()), c.mode), 1);
        EXPECT_EQ(f.Order(), c.expected) << c.mode;
    }
}

TEST(ZOT_SortCategories, RefusesUnknownModeAndNullArray) {
    Fixture f;
    f.Add("b", 1, 1);
    f.Add("a", 2, 2);
    auto& array = f.Build();
    EXPECT_EQ(ZOT_SortCategories(array.data(), 2, 4), 0);
    EXPECT_EQ(f.Order(), "b,a");
    EXPECT_EQ(ZOT_SortCategories(array.data(), 2, ZOT_CAT_SORT_NONE), 0);
    EXPECT_EQ(ZOT_SortCategories(nullptr, 2, ZOT_CAT_SORT_SIZE), 0);
    // A null array is accepted when the count is 0, as there is nothing to sort.
    EXPECT_EQ(ZOT_SortCategories(nullptr, 0, ZOT_CAT_SORT_SIZE), 1);
    EXPECT_EQ(ZOT_SortCategories(array.data(), 1, ZOT_CAT_SORT_NAME), 1);
}

TEST(ZOT_SortCategories, QsortComparatorIsTheSizeOrder) {
    Fixture f;
    f.Add("x", 5, 10);
    f.Add("y", 1, 30);
    f.Add("z", 9, 20);
    auto& array = f.Build();
    // Sizes 30, 20, 10 give y,z,x, whereas ordering by count would give z,x,y.
    qsort(array.data(), array.size(), sizeof(array[0]), ZOT_SearchClsSortCategories);
    EXPECT_EQ(f.Order(), "y,z,x");
}
