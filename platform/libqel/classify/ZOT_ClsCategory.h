// tagZOT_CLS_CATEGORY and tagZOT_CAT_VALUE: one category of a built-in classification and one display value.
#pragma once

#include <cstdint>

// One category (an extension, an owner, a year, ...). Created by the classifier from a memory pool;
// never freed one by one: the pool that holds it releases it.
struct tagZOT_CLS_CATEGORY {
    char* name;      // NUL-terminated label; the first member, as readers expect
    uint32_t count;  // results in the category
    uint64_t size;   // their total size in bytes
    uint64_t order;  // natural order of the label (size band, date, hour, ...) for sort mode 3
    int32_t mark;    // filter mark that the views set on selected categories
    uint32_t length; // length of name in bytes
};

// Capacity of a display value's label, terminator included.
inline constexpr uint32_t ZOT_CAT_VALUE_LABEL_SIZE = 4096;

// One display value built from the categories: a category or the remainder of a limited list.
struct tagZOT_CAT_VALUE {
    uint32_t count;                       // results the value stands for
    uint64_t size;                        // their total size in bytes
    char label[ZOT_CAT_VALUE_LABEL_SIZE]; // text shown for the value
};
