// QEL_Text: bounded copies into the fixed NUL-terminated text arrays of the model records.
#pragma once

#include <cstddef>
#include <cstring>

// Copies text into a fixed array, cut to N - 1 bytes and always NUL-terminated; null gives "".
template <size_t N> inline void QEL_SetText(char (&field)[N], const char* text) {
    static_assert(N > 0);
    if (!text) {
        field[0] = 0;
        return;
    }
    size_t len = strnlen(text, N - 1);
    memmove(field, text, len);
    field[len] = 0;
}

// The same for a buffer given by pointer and capacity (bytes, terminator included).
inline void QEL_SetText(char* buffer, size_t capacity, const char* text) {
    if (!buffer || capacity == 0) return;
    if (!text) {
        buffer[0] = 0;
        return;
    }
    size_t len = strnlen(text, capacity - 1);
    memmove(buffer, text, len);
    buffer[len] = 0;
}
