/*
 * Checks how a list of named amounts becomes the rows of a pie: a share above one percent keeps
 * its own row, and the smaller ones are summed into a last row named "Others (n)". The first test
 * sends a table of cases through a helper that copies the rows into plain values. The second reads
 * the pie directly, for the remainder flag and for a list in which no category earns its own row.
 */
#include "libtrov/summary/ZOT_SummaryPie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The percent is held as text with two decimals, so rows compare exactly without a floating point
// tolerance.
struct Row {
    std::string name;
    uint64_t value;
    std::string percent;
};

// Rows are copied out, names included, because the list and the pie end with this call.
std::vector<Row> Rows(const std::vector<std::pair<const char*, uint64_t>>& categories) {
    ZOT_List<uint64_t> list;
    for (const auto& [name, value] : categories)
        list.AddItemToTail(value, name);
    ZOT_SummaryPie pie(&list);
    std::vector<Row> rows;
    for (const tagZOT_SUMMARY_PIE_ROW& row : pie.GetRows()) {
        char percent[32];
        snprintf(percent, sizeof(percent), "%.2f", row.percent);
        rows.push_back({row.name, row.value, percent});
    }
    return rows;
}

TEST(ZOT_SummaryPie, OwnRowsAboveOnePercentAndOneRemainder) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, uint64_t>> categories;
        std::vector<Row> expected;
    };
    const Case cases[] = {
        {"99.5 and 0.5", {{"big", 995}, {"small", 5}}, {{"big", 995, "99.50"}, {"Others (1)", 5, "0.50"}}},
        {"exactly 1.00 % goes to the remainder",
         {{"a", 99}, {"b", 1}},
         {{"a", 99, "99.00"}, {"Others (1)", 1, "1.00"}}},
        {"just above 1 % keeps its row", {{"a", 197}, {"b", 3}}, {{"a", 197, "98.50"}, {"b", 3, "1.50"}}},
        {"zero values are passed over",
         {{"a", 10}, {"none", 0}, {"b", 10}},
         {{"a", 10, "50.00"}, {"b", 10, "50.00"}}},
        {"list order is kept, the remainder sums values and percents",
         {{"x", 1}, {"a", 500}, {"y", 2}, {"b", 497}},
         {{"a", 500, "50.00"}, {"b", 497, "49.70"}, {"Others (2)", 3, "0.30"}}},
        {"empty list", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Row> rows = Rows(c.categories);
        // Stops the case on a different size, since the loop below indexes both vectors by the
        // same position.
        ASSERT_EQ(rows.size(), c.expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].name, c.expected[i].name);
            EXPECT_EQ(rows[i].value, c.expected[i].value);
            EXPECT_EQ(rows[i].percent, c.expected[i].percent);
        }
    }
}

TEST(ZOT_SummaryPie, AllCategoriesBelowOnePercentGiveOnlyTheRemainder) {
    ZOT_List<uint64_t> list;
    // 200 categories of one each: 0.5 % apiece.
    std::vector<std::string> names;
    // All names are stored before the first pointer is handed to the list, because a growing
    // vector may move its strings and leave earlier c_str() pointers dangling.
    for (int i = 0; i < 200; ++i)
        names.push_back("c" + std::to_string(i));
    for (const std::string& name : names)
        list.AddItemToTail(uint64_t{1}, name.c_str());
    ZOT_SummaryPie pie(&list);
    ASSERT_EQ(pie.GetRows().size(), 1u);
    EXPECT_STREQ(pie.GetRows()[0].name, "Others (200)");
    EXPECT_EQ(pie.GetRows()[0].value, 200u);
    EXPECT_TRUE(pie.GetRows()[0].remainder);
    // A tolerance is used because the percent is a floating point value.
    EXPECT_NEAR(pie.GetRows()[0].percent, 100.0, 1e-9);
}

} // namespace
