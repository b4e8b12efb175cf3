/*
 * Checks a category report, which keeps running totals, a hash table of categories and a list of
 * them in order of first appearance. Adding a category updates the table and, while the fill flag
 * is set, also the list; the totals are fed separately through AddTotals. Copies must carry all of
 * this without leaning on the source's memory.
 */
#include "libqel/classify/ZOT_CatReport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ListLabels(ZOT_CatReport& report) {
    std::vector<std::string> out;
    for (auto* item = report.GetCatList()->GetHead(); item; item = item->GetNext())
        out.push_back(item->GetData()->name);
    return out;
}

} // namespace

// One report object is switched through the modes, so the caption has to follow the current mode.
// 101 must give "File Type", which is the category report wording and not the classifier's
// "Category".
TEST(ZOT_CatReport, CaptionsOfTheCategoryReportTable) {
    struct Case {
        uint32_t mode;
        const char* caption;
    };
    const Case cases[] = {{100, "File Extension"}, {101, "File Type"},   {113, "Category"},
                          {114, "Change Type"},    {122, "Change Hour"}, {134, "Share"},
                          {135, "Category"},       {99, "Category"}};
    ZOT_CatReport report;
    for (const Case& c : cases) {
        report.SetClsMode(c.mode);
        EXPECT_STREQ(report.GetClsModeDescription(), c.caption) << c.mode;
    }
}

TEST(ZOT_CatReport, TotalsAndCategories) {
    ZOT_CatReport report;
    report.AddTotals(0); // an empty file still counts
    report.AddTotals(10);
    EXPECT_EQ(report.GetTotalFiles(), 2u);
    EXPECT_EQ(report.GetTotalSpace(), 10u);

    ASSERT_EQ(report.AddCategory("TXT", 1, 10), 1);
    ASSERT_EQ(report.AddCategory("JPG", 2, 300), 1);
    // A repeated label adds to its entry: counts 1 + 3 = 4 and sizes 10 + 5 = 15, with no second
    // place in the list.
    ASSERT_EQ(report.AddCategory("TXT", 3, 5), 1);
    EXPECT_EQ(report.GetCatCount(), 2u);
    EXPECT_EQ(ListLabels(report), (std::vector<std::string>{"TXT", "JPG"}));
    const tagZOT_CLS_CATEGORY* txt = report.GetCatHash()->Find("TXT", 3);
    ASSERT_NE(txt, nullptr);
    EXPECT_EQ(txt->count, 4u);
    EXPECT_EQ(txt->size, 15u);
    EXPECT_GT(report.GetMemPool()->GetAllocatedLength(), 0u);

    // Without the fill flag the table still gets the category, the list does not.
    report.SetFillCatList(0);
    ASSERT_EQ(report.AddCategory("GZ", 1, 1), 1);
    EXPECT_EQ(report.GetCatCount(), 3u);
    EXPECT_EQ(ListLabels(report).size(), 2u);

    // The categories of another table are added in its order.
    ZOT_ClsCatHash table;
    // Get creates the entry with zero counters and returns it, so the count can be set directly.
    table.Get("PNG", 3, 0)->count = 7;
    table.Get("TXT", 3, 0)->count = 1;
    report.SetFillCatList(1);
    // "TXT" is already known and merely grows from 4 to 5, while "PNG" is new and goes to the end
    // of the list. "GZ" stays out of the list even though the flag is on again.
    ASSERT_EQ(report.AddCategories(&table), 1);
    EXPECT_EQ(ListLabels(report), (std::vector<std::string>{"TXT", "JPG", "PNG"}));
    EXPECT_EQ(report.GetCatHash()->Find("TXT", 3)->count, 5u);

    report.ClearCategories();
    EXPECT_EQ(report.GetCatCount(), 0u);
    EXPECT_EQ(report.GetCatHash()->GetCount(), 0u);
    EXPECT_EQ(report.GetCatList()->Count(), 0u);
    // Clearing drops the categories alone; the two files counted at the start remain.
    EXPECT_EQ(report.GetTotalFiles(), 2u);
}

TEST(ZOT_CatReport, CopiesOwnTheirCategories) {
    auto source = std::make_unique<ZOT_CatReport>();
    source->SetTitle("Extensions");
    source->SetClsMode(122);
    source->AddCategory("B", 1, 2);
    source->AddCategory("A", 3, 4);
    source->AddTotals(6);
    ZOT_CatReport copy(*source);
    ZOT_CatReport assigned;
    // Gives the target contents of its own, which the assignment must replace and not merge.
    assigned.AddCategory("old", 1, 1);
    assigned = *source;
    source.reset(); // the copies must not depend on the source's pool, table or list
    for (ZOT_CatReport* r : {&copy, &assigned}) {
        EXPECT_STREQ(r->GetTitle(), "Extensions");
        EXPECT_STREQ(r->GetClsModeDescription(), "Change Hour");
        EXPECT_EQ(r->GetCatCount(), 2u);
        EXPECT_EQ(r->GetTotalFiles(), 1u);
        EXPECT_EQ(r->GetTotalSpace(), 6u);
        // "B" before "A" shows that a copy keeps the order of adding and does not sort.
        EXPECT_EQ(ListLabels(*r), (std::vector<std::string>{"B", "A"}));
        EXPECT_EQ(r->GetCatHash()->Find("old", 3), nullptr);
        ASSERT_NE(r->GetCatHash()->Find("A", 1), nullptr);
        EXPECT_EQ(r->GetCatHash()->Find("A", 1)->size, 4u);
    }
    // And not on each other.
    copy.AddCategory("A", 1, 100);
    // The copy's "A" has grown to 104 by now, so a shared entry would show here.
    EXPECT_EQ(assigned.GetCatHash()->Find("A", 1)->size, 4u);
    EXPECT_NE(copy.GetCatHash()->Find("A", 1), assigned.GetCatHash()->Find("A", 1));
}
