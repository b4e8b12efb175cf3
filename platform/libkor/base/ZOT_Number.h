// ZOT_Number: strict decimal parsing of the numbers that configuration values and parameters hold as text.
#pragma once

#include <cstdint>

// All parsers accept only an optional '-' followed by one or more decimal digits: no blanks, no '+',
// no trailing text. On success they write *out and return 1; on anything else (null or empty text,
// a stray character, a value out of range) they return 0 and leave *out untouched, so the caller keeps
// its default.
//
// 32-bit values are bit patterns that are written both as "%d" and as "%u", so both 32-bit parsers take
// every text from -2147483648 to 4294967295 and keep its low 32 bits: "-1" reads as 0xFFFFFFFF through
// ZOT_ParseUInt32, and "4294967295" reads as -1 through ZOT_ParseInt32.
int ZOT_ParseUInt32(const char* text, uint32_t* out);
int ZOT_ParseInt32(const char* text, int32_t* out);

// 64-bit: every text from -9223372036854775808 to 18446744073709551615, low 64 bits kept ("-1" reads as
// 0xFFFFFFFFFFFFFFFF).
int ZOT_ParseUInt64(const char* text, uint64_t* out);

// Same rules for a text of known length (it need not be NUL-terminated).
int ZOT_ParseUInt64(const char* text, uint32_t length, uint64_t* out);
int ZOT_ParseUInt32(const char* text, uint32_t length, uint32_t* out);
