// ZOT_List: the platform's name comparator for sorting lists.
#include "libkor/containers/ZOT_List.h"

#include <cstring>

int zot_compare_items(const void* entry1, const void* entry2) {
    const char* a = static_cast<const tagZOT_LIST_SORT_ENTRY*>(entry1)->name;
    const char* b = static_cast<const tagZOT_LIST_SORT_ENTRY*>(entry2)->name;
    return strcmp(a ? a : "", b ? b : "");
}
