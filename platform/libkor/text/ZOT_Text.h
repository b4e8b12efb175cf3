// ZOT_Text: bounded copies, letter case, comparison, tokenizers and name shortening of 8-bit texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Copies src into dest (capacity bytes including the NUL), always terminated; a null src gives "".
// Returns the number of bytes copied (without the NUL). A UTF-8 sequence is never cut in half.
uint32_t ZOT_StrnCpy(char* dest, const char* src, uint32_t capacity);

// Appends src to the text in dest, bounded by capacity like ZOT_StrnCpy; returns the new length.
uint32_t ZOT_StrnCat(char* dest, const char* src, uint32_t capacity);

// 1 when both texts are equal regardless of ASCII letter case (null texts equal only each other).
int ZOT_StrCompareNoCase(const char* a, const char* b);

// ASCII letter case in place and into a bounded copy; bytes >= 0x80 are left as they are.
void ZOT_StrToUpper(char* text);
void ZOT_StrToLower(char* text);
uint32_t ZOT_StrCopyToUpper(const char* src, char* dest, uint32_t capacity);
uint32_t ZOT_StrCopyToLower(const char* src, char* dest, uint32_t capacity);

// Reverses the text into dest (bounded). UTF-8 sequences are kept whole, so the reversed text is as
// valid as the original; returns the length written.
uint32_t ZOT_ReverseStringEx(const char* src, char* dest, uint32_t capacity);

// Tokenizers: read the next word of text from *position, copy it into token (bounded) and advance
// *position past the word and its separator. They return 1 when a word was found, else 0 with an
// empty token.
//   Token1: words separated by runs of blanks (space, tab, CR, LF); leading blanks are skipped.
//   Token2: the text up to the next separator character (one separator, empty words are words);
//           0 only at the end of the text.
//   Token3: words separated by runs of any of the separator characters; empty words are skipped.
int ZOT_GetToken1(const char* text, uint32_t* position, char* token, uint32_t capacity);
int ZOT_GetToken2(const char* text, uint32_t* position, char* token, uint32_t capacity, char separator);
int ZOT_GetToken3(const char* text, uint32_t* position, char* token, uint32_t capacity,
                  const char* separators);

// Shortens text to at most maxChars characters (UTF-8 characters, not bytes) by replacing its middle
// with "...", keeping the start and the end ("a very lon...ing name"). A text that fits is copied.
// Returns 1 when the result fits into capacity, 0 when it had to be cut further.
int ZOT_BuildShortName(const char* text, uint32_t maxChars, char* out, uint32_t capacity);

// Length of the UTF-8 sequence starting at p when it is valid and complete (1-4), else 0.
uint32_t ZOT_Utf8SequenceLength(const unsigned char* p);

// The bytes of text (length bytes, NUL or not) to keep when it must fit limit bytes: limit, or less so
// that no valid UTF-8 sequence is cut in half; length when it fits. Reads no byte past length.
size_t ZOT_Utf8Cut(const char* text, size_t length, size_t limit);

// Characters the length bytes of text show: a valid UTF-8 sequence is one, and so is every byte that
// belongs to none (it shows as one replacement character).
uint32_t ZOT_Utf8CharCount(const char* text, size_t length);

// Terminal columns text takes: a wide (East Asian, emoji) character two, a combining mark none, any
// other character or stray byte one. Padding by it lines up columns that bytes would not.
uint32_t ZOT_DisplayWidth(std::string_view text);
// text followed by blanks up to width columns (as it is when already that wide).
std::string ZOT_PadToWidth(std::string_view text, uint32_t width);

// Value of a hex digit (0-9, a-f, A-F), or -1 for any other character.
int ZOT_HexDigitValue(char c);
