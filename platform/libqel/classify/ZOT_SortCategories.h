// ZOT_SortCategories: the orders in which category arrays are presented.
#pragma once

#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>

// Sort modes of ZOT_SortCategories.
enum : uint32_t {
    ZOT_CAT_SORT_SIZE = 0,    // total size, largest first
    ZOT_CAT_SORT_COUNT = 1,   // result count, largest first
    ZOT_CAT_SORT_NAME = 2,    // label, byte order
    ZOT_CAT_SORT_NATURAL = 3, // the mode's natural order (size bands, dates, hours, ...), then label
    ZOT_CAT_SORT_NONE = 0xFFFFFFFF,
};

// Sorts the array in place. Ties fall back to the other key and finally to the label, so the order
// never depends on the table's bucket order. 1 on success; 0 for a null array with entries or an
// unknown sort mode (the array is then left as it was).
int ZOT_SortCategories(tagZOT_CLS_CATEGORY** categories, uint32_t count, uint32_t sortMode);

// qsort comparison of two tagZOT_CLS_CATEGORY* entries in the default order (ZOT_CAT_SORT_SIZE).
int ZOT_SearchClsSortCategories(const void* entry1, const void* entry2);
