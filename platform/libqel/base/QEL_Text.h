// QEL_Text: bounded copies into the fixed NUL-terminated text arrays of the model records.
#pragma once

#include "libkor/text/ZOT_Text.h"

#include <cstddef>
#include <cstring>

// Copies text into a buffer of capacity bytes (terminator included), always NUL-terminated and cut,
// when longer, before the character that does not fit whole; null gives "".
inline void QEL_SetText(char* buffer, size_t capacity, const char* text) {
    if (!buffer || capacity == 0) return;
    if (!text) {
        buffer[0] = 0;
        return;
    }
    // The bytes past the cut tell whether it splits a character.
    const size_t len = ZOT_Utf8Cut(text, strnlen(text, capacity + 3), capacity - 1);
    memmove(buffer, text, len);
    buffer[len] = 0;
}

// The same for a fixed array.
template <size_t N> inline void QEL_SetText(char (&field)[N], const char* text) {
    static_assert(N > 0);
    QEL_SetText(field, N, text);
}
