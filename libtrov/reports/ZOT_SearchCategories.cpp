/*
 * Gathers the category pointers of a classification's table into an array, which the constructor
 * also sorts for display and the free function leaves in the table's order.
 */
#include "libtrov/reports/ZOT_SearchCategories.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/classify/ZOT_ClsCatHash.h"
#include "libqel/classify/ZOT_SortCategories.h"

#include <cstdlib>
#include <new>

ZOT_SearchCategories::ZOT_SearchCategories(uint32_t filterMode, uint64_t totalSpace,
                                           const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table)
    : m_filterMode(filterMode), m_totalSpace(totalSpace), m_selected("Categories") {
    const ZOT_ClsCatHash* categories = ZOT_ClsCatHash::From(table);
    uint32_t count = categories ? categories->GetCount() : 0;
    if (count == 0) return; // an empty classification needs no array
    m_categories.reset(new (std::nothrow) tagZOT_CLS_CATEGORY*[count]);
    if (!m_categories) {
        ZOT_REPORT(5, "ZOT_SearchCategories::ZOT_SearchCategories: Cannot alloc category list");
        SetValid(0);
        return;
    }
    // m_count is what was collected, not what the table announced, so the sort and later readers
    // stay within the filled slots.
    m_count = ZOT_ClsCatHash::CollectCategories(table, m_categories.get(), count);
    if (m_count >= 2)
        qsort(m_categories.get(), m_count, sizeof(tagZOT_CLS_CATEGORY*), ZOT_SearchClsSortCategories);
}

int ZOT_CollectCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, tagZOT_CLS_CATEGORY** array,
                          uint32_t count) {
    // A null array or a zero count copies nothing and still gives 1.
    if (array && count) ZOT_ClsCatHash::CollectCategories(table, array, count);
    return 1;
}
