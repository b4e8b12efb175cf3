/*
 * Orders arrays of category pointers by a comparison that is picked once from the sort mode and
 * then handed to std::sort. Each comparison answers like strcmp, and those that rank by a number
 * end in the label comparison, which settles their ties. The qsort entry point reuses the size
 * comparison, so both routes agree on the default order.
 */
#include "libqel/classify/ZOT_SortCategories.h"

#include <algorithm>
#include <cstring>

namespace {

// A null label counts as an empty one and so comes before every label with text.
int CompareNames(const tagZOT_CLS_CATEGORY* a, const tagZOT_CLS_CATEGORY* b) {
    const char* na = a->name ? a->name : "";
    const char* nb = b->name ? b->name : "";
    return strcmp(na, nb);
}

// Compares instead of subtracting, so no difference can wrap or be narrowed to int; 5 against 3
// gives -1 and puts the larger value first.
template <class T> int Descending(T a, T b) {
    return a > b ? -1 : (a < b ? 1 : 0);
}

int CompareSize(const tagZOT_CLS_CATEGORY* a, const tagZOT_CLS_CATEGORY* b) {
    if (int c = Descending(a->size, b->size)) return c;
    if (int c = Descending(a->count, b->count)) return c;
    return CompareNames(a, b);
}

int CompareCount(const tagZOT_CLS_CATEGORY* a, const tagZOT_CLS_CATEGORY* b) {
    if (int c = Descending(a->count, b->count)) return c;
    if (int c = Descending(a->size, b->size)) return c;
    return CompareNames(a, b);
}

int CompareNatural(const tagZOT_CLS_CATEGORY* a, const tagZOT_CLS_CATEGORY* b) {
    if (a->order != b->order) return a->order < b->order ? -1 : 1;
    return CompareNames(a, b);
}

using Compare = int (*)(const tagZOT_CLS_CATEGORY*, const tagZOT_CLS_CATEGORY*);

Compare PickCompare(uint32_t sortMode) {
    switch (sortMode) {
    case ZOT_CAT_SORT_SIZE:
        return CompareSize;
    case ZOT_CAT_SORT_COUNT:
        return CompareCount;
    case ZOT_CAT_SORT_NAME:
        return CompareNames;
    case ZOT_CAT_SORT_NATURAL:
        return CompareNatural;
    default:
        return nullptr;
    }
}

} // namespace

int ZOT_SortCategories(tagZOT_CLS_CATEGORY** categories, uint32_t count, uint32_t sortMode) {
    Compare compare = PickCompare(sortMode);
    if (!compare || (!categories && count)) return 0;
    // A null array with a count of 0 passes the check above and succeeds here.
    if (count < 2) return 1;
    // std::sort needs a strict order, so equal entries must give false: hence "< 0".
    std::sort(
        categories, categories + count,
        [compare](const tagZOT_CLS_CATEGORY* a, const tagZOT_CLS_CATEGORY* b) { return compare(a, b) < 0; });
    return 1;
}

// qsort passes the address of each array element, and the elements are themselves pointers, hence
// the extra dereference.
int ZOT_SearchClsSortCategories(const void* entry1, const void* entry2) {
    const auto* a = *static_cast<tagZOT_CLS_CATEGORY* const*>(entry1);
    const auto* b = *static_cast<tagZOT_CLS_CATEGORY* const*>(entry2);
    return CompareSize(a, b);
}
