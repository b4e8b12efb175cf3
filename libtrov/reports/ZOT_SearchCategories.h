// ZOT_SearchCategories: the categories of one classification of a report, sorted for display.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_NameHashTable.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>
#include <memory>

// Owns the array, not the category records: those live in the memory pool of the classification that
// made them (a report display's pool), which must outlive the list. The "Categories" object records
// which categories the user selected. Not thread-safe.
class ZOT_SearchCategories : public ZOT_Object {
public:
    // Collects the categories of the table and sorts them by ZOT_SearchClsSortCategories. Valid flag 0
    // when the array cannot be allocated.
    ZOT_SearchCategories(uint32_t filterMode, uint64_t totalSpace,
                         const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table);
    ZOT_SearchCategories(const ZOT_SearchCategories&) = delete;
    ZOT_SearchCategories& operator=(const ZOT_SearchCategories&) = delete;

    [[nodiscard]] uint32_t GetFilterMode() const { return m_filterMode; }
    // Null when the list is empty.
    [[nodiscard]] tagZOT_CLS_CATEGORY** GetCatList() const { return m_categories.get(); }
    [[nodiscard]] uint32_t GetCatCount() const { return m_count; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    [[nodiscard]] ZOT_ConfigObj* GetSelectedCategories() { return &m_selected; }

private:
    uint32_t m_filterMode;
    std::unique_ptr<tagZOT_CLS_CATEGORY*[]> m_categories;
    uint32_t m_count = 0;
    uint64_t m_totalSpace;
    ZOT_ConfigObj m_selected;
};

// Copies up to count category pointers of a classification's table into array (sized by the caller
// for count pointers), in the order the categories were made. 1.
int ZOT_CollectCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, tagZOT_CLS_CATEGORY** array,
                          uint32_t count);
