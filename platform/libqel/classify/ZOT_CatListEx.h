// ZOT_CatListEx: a sorted view of a category table and the display values (count, size, label) built from it.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/containers/ZOT_NameHashTable.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>

// Lives for one output section: its array points into the table given to Init, so it must not
// outlive that table. Owns the array and the display values. Not copied.
class ZOT_CatListEx : public ZOT_Object {
public:
    ZOT_CatListEx() = default;
    ~ZOT_CatListEx() override;
    ZOT_CatListEx(const ZOT_CatListEx&) = delete;
    ZOT_CatListEx& operator=(const ZOT_CatListEx&) = delete;

    void Destroy() override { delete this; }

    // Builds the array of the table's categories (in the order they were created). 0 for a null table
    // or when memory runs out; an empty table gives an empty array and 1.
    int Init(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table);
    // Orders the array (ZOT_SortCategories modes); 0 for an unknown mode.
    int Sort(uint32_t sortMode);
    // Builds the display values in array order. With a limit above 0 and more categories than the
    // limit, the first limit - 1 categories get a value each and the rest one value labelled
    // "Others (N)" with their summed count and size, so the values always add up to the totals of
    // all categories. 0 when memory runs out (the list is then empty).
    int BuildValueList(uint32_t limit);

    [[nodiscard]] tagZOT_CLS_CATEGORY** GetCatList() const { return m_categories; }
    [[nodiscard]] uint32_t GetCatCount() const { return m_count; }
    [[nodiscard]] ZOT_List<tagZOT_CAT_VALUE*>* GetValueList() { return &m_values; }
    [[nodiscard]] const ZOT_List<tagZOT_CAT_VALUE*>* GetValueList() const { return &m_values; }

private:
    void ClearValues();

    tagZOT_CLS_CATEGORY** m_categories = nullptr;
    uint32_t m_count = 0;
    QEL_OwnedList<tagZOT_CAT_VALUE> m_values;
};
