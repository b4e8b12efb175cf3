/*
 * Parses decimal text in one shared routine that works in 64 bits with a separate limit for each
 * sign. The 32-bit and 64-bit wrappers choose the limits and narrow the result. The output is
 * written only after the whole text has been accepted.
 */
#include "libkor/base/ZOT_Number.h"

#include <cstring>

namespace {

// Parses "[-]digits" into its low bits; 0 when the text is not of that form or its magnitude exceeds
// maxPositive (no sign) or maxNegative (with '-').
int ParseDecimal(const char* text, size_t length, uint64_t maxPositive, uint64_t maxNegative, uint64_t* out) {
    if (!text || length == 0) return 0;
    size_t pos = 0;
    const bool negative = text[0] == '-';
    if (negative) pos = 1;
    if (pos == length) return 0;
    // The magnitude is checked against the limit for its sign, and a negative result is then
    // formed by wrapping: "-1" becomes 64 one bits, which Parse32 cuts to 0xFFFFFFFF.
    const uint64_t limit = negative ? maxNegative : maxPositive;
    uint64_t value = 0;
    for (; pos < length; ++pos) {
        const unsigned char c = static_cast<unsigned char>(text[pos]);
        if (c < '0' || c > '9') return 0;
        const uint64_t digit = c - '0';
        // Tests before multiplying, so value cannot overflow. With limit 4294967295 and value
        // 429496729, digit 5 passes because 4294967290 / 10 is 429496729, but digit 6 gives
        // 429496728 and is refused.
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    *out = negative ? 0ull - value : value;
    return 1;
}

int Parse32(const char* text, size_t length, uint32_t* out) {
    uint64_t bits = 0;
    if (!out || !ParseDecimal(text, length, 0xFFFFFFFFull, 0x80000000ull, &bits)) return 0;
    *out = static_cast<uint32_t>(bits);
    return 1;
}

int Parse64(const char* text, size_t length, uint64_t* out) {
    if (!out || !ParseDecimal(text, length, 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, out)) return 0;
    return 1;
}

size_t Length(const char* text) {
    return text ? strlen(text) : 0;
}

} // namespace

int ZOT_ParseUInt32(const char* text, uint32_t* out) {
    return Parse32(text, Length(text), out);
}
int ZOT_ParseUInt32(const char* text, uint32_t length, uint32_t* out) {
    return Parse32(text, length, out);
}

int ZOT_ParseInt32(const char* text, int32_t* out) {
    uint32_t bits = 0;
    if (!out || !Parse32(text, Length(text), &bits)) return 0;
    *out = static_cast<int32_t>(bits);
    return 1;
}

int ZOT_ParseUInt64(const char* text, uint64_t* out) {
    return Parse64(text, Length(text), out);
}
int ZOT_ParseUInt64(const char* text, uint32_t length, uint64_t* out) {
    return Parse64(text, length, out);
}
