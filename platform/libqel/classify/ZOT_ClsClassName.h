// ZOT_ClsClassName: the heap-held name of a class and of a class result.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

// Replaces name with a heap copy of text; a null or empty text leaves it null. The text may be the
// old name itself: it is copied before the old one is freed. 0 when memory runs out: the name is
// then null and outLength holds the bytes asked for (the caller reports it).
inline int ZOT_ClsReplaceName(char*& name, const char* text, size_t* outLength) {
    char* copy = nullptr;
    if (text && *text) {
        size_t length = strlen(text) + 1;
        copy = new (std::nothrow) char[length];
        if (!copy) {
            delete[] name;
            name = nullptr;
            *outLength = length;
            return 0;
        }
        memcpy(copy, text, length);
    }
    delete[] name;
    name = copy;
    return 1;
}
