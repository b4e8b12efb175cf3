// QEL_ModelText: bounded text copies into the fixed arrays of the search model records.
#pragma once

#include <cstdint>
#include <cstring>

// Copies src into dest (capacity bytes including the terminator), always NUL-terminated. Returns 1 when
// the whole text fitted, 0 when it was cut; a cut never ends inside a UTF-8 sequence. A null src stores
// the empty text.
inline int QEL_CopyText(char* dest, uint32_t capacity, const char* src) {
    if (!dest || capacity == 0) return 0;
    if (!src) {
        dest[0] = 0;
        return 1;
    }
    size_t len = strnlen(src, capacity);
    if (len < capacity) {
        memmove(dest, src, len + 1);
        return 1;
    }
    size_t cut = capacity - 1;
    // Back off to the start of a UTF-8 sequence that would be split by the cut.
    size_t back = cut;
    while (back > 0 && cut - back < 3 && (static_cast<unsigned char>(src[back]) & 0xC0) == 0x80)
        --back;
    if (back < cut && (static_cast<unsigned char>(src[back]) & 0xC0) == 0xC0) cut = back;
    memmove(dest, src, cut);
    dest[cut] = 0;
    return 0;
}

// 1 when the text (null counts as empty) fits an array of the capacity with its terminator.
inline int QEL_TextFits(const char* src, uint32_t capacity) {
    return !src || strnlen(src, capacity) < capacity;
}
