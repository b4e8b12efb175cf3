// Report views: one classification per mode, computed once and cached, sorted for display.
#include "libtrov/reports/ZOT_SearchReportDisplay.h"

#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_SortCategories.h"
#include "trov/SearchedTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Labels(const ZOT_SearchCategories* list) {
    std::vector<std::string> labels;
    for (uint32_t i = 0; i < list->GetCatCount(); ++i)
        labels.emplace_back(list->GetCatList()[i]->name);
    return labels;
}

// Pointer equality stands for caching here: the same list object returned for a mode means that no
// new list was built for it.
TEST(ZOT_SearchReportDisplay, CachesOneSortedListPerMode) {
    SearchedTree t;
    auto report = t.Search();
    ZOT_SearchReportDisplay display(nullptr, nullptr, nullptr, nullptr, 7);
    ASSERT_TRUE(ZOT_IsCreated(&display));
    EXPECT_EQ(display.GetFilterMode(), 100u);
    EXPECT_EQ(display.GetReportId(), 7u);

    ZOT_SearchCategories* byExt = nullptr;
    ASSERT_EQ(display.GetCategories(report.get(), &byExt), 1);
    ASSERT_NE(byExt, nullptr);
    EXPECT_EQ(byExt->GetFilterMode(), 100u);
    // The sum of the three extension groups: 40000 + 3015 + 260 = 43275.
    EXPECT_EQ(byExt->GetTotalSpace(), 43275u);
    // Largest total size first: DAT 40000, TXT 3015, LOG 260.
    ASSERT_EQ(byExt->GetCatCount(), 3u);
    std::vector<std::string> labels = Labels(byExt);
    // Checks each neighbouring pair with the category comparison function; a result of 0 or less
    // means the pair is in order. It takes the addresses of the list entries, not the entries
    // themselves.
    for (uint32_t i = 1; i < byExt->GetCatCount(); ++i)
        EXPECT_LE(ZOT_SearchClsSortCategories(&byExt->GetCatList()[i - 1], &byExt->GetCatList()[i]), 0);
    EXPECT_GE(byExt->GetCatList()[0]->size, byExt->GetCatList()[1]->size);
    EXPECT_EQ(byExt->GetCatList()[0]->size, 40000u);

    ZOT_SearchCategories* again = nullptr;
    ASSERT_EQ(display.GetCategories(report.get(), &again), 1);
    EXPECT_EQ(again, byExt);
    EXPECT_EQ(display.GetCachedModes(), 1u);

    // The cached count grows only when a mode is asked for the first time: file size makes it 2
    // and directory 3. Going back to 100 and then to file size finds the lists already there, so
    // it stays 3.
    struct Step {
        uint32_t mode;
        bool sameAsFirst;
        uint32_t cached;
    } steps[] = {{QEL_CLS_FileSize, false, 2},
                 {QEL_CLS_Directory, false, 3},
                 {100, true, 3},
                 {QEL_CLS_FileSize, false, 3}};
    ZOT_SearchCategories* bySize = nullptr;
    for (const Step& s : steps) {
        display.SetFilterMode(s.mode);
        ZOT_SearchCategories* list = nullptr;
        ASSERT_EQ(display.GetCategories(report.get(), &list), 1) << s.mode;
        EXPECT_EQ(list == byExt, s.sameAsFirst) << s.mode;
        EXPECT_EQ(list->GetFilterMode(), s.mode);
        EXPECT_EQ(display.GetCachedModes(), s.cached) << s.mode;
        if (s.mode == QEL_CLS_FileSize) {
            // The first step stores the file size list and the last step, after two other modes,
            // must get that same object back.
            if (!bySize) bySize = list;
            EXPECT_EQ(list, bySize);
        }
        // Whatever the mode, the category counts must add up to the 6 files of the report, so no
        // file is lost or counted twice.
        uint32_t files = 0;
        for (uint32_t i = 0; i < list->GetCatCount(); ++i)
            files += list->GetCatList()[i]->count;
        EXPECT_EQ(files, 6u) << s.mode;
    }
}

TEST(ZOT_SearchReportDisplay, ClearSelectionKeepsListsAndEmptyReportGivesAnEmptyList) {
    SearchedTree t;
    auto report = t.Search();
    ZOT_SearchReportDisplay display(nullptr, nullptr, nullptr, nullptr, 1);
    ZOT_SearchCategories* first = nullptr;
    ASSERT_EQ(display.GetCategories(report.get(), &first), 1);
    display.SetFilterMode(QEL_CLS_Directory);
    ZOT_SearchCategories* second = nullptr;
    ASSERT_EQ(display.GetCategories(report.get(), &second), 1);
    // Marks a selection in both lists, while the display's current mode is directory. Clearing
    // must therefore reach every cached list, not just the one on view.
    first->GetSelectedCategories()->AddField("TXT", "1");
    second->GetSelectedCategories()->AddField("x", "1");
    ASSERT_EQ(display.ClearSelectedCategories(), 1);
    EXPECT_EQ(first->GetSelectedCategories()->GetFieldCount(), 0u);
    EXPECT_EQ(second->GetSelectedCategories()->GetFieldCount(), 0u);
    // Only the selections go. Both lists stay cached, so the pointers first and second remain
    // usable after the clear.
    EXPECT_EQ(display.GetCachedModes(), 2u);

    ZOT_SearchReport empty;
    // Uses its own display, since the first one already holds lists built from the other report.
    ZOT_SearchReportDisplay emptyDisplay(nullptr, nullptr, nullptr, nullptr, 2);
    ZOT_SearchCategories* none = nullptr;
    ASSERT_EQ(emptyDisplay.GetCategories(&empty, &none), 1);
    EXPECT_TRUE(ZOT_IsCreated(none));
    EXPECT_EQ(none->GetCatCount(), 0u);
    // An empty report still yields a created list object, but its array is null, so code that
    // walks it must be bounded by GetCatCount.
    EXPECT_EQ(none->GetCatList(), nullptr);
}

} // namespace
