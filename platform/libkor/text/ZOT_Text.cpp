/*
 * Copies, compares, splits, reverses, shortens and measures 8-bit texts without breaking valid
 * UTF-8 at a size limit. ZOT_Utf8SequenceLength is the base: it validates one sequence, and code
 * that walks a text steps one byte when it answers 0, so invalid input still makes progress.
 * SafeCut uses it to find a cut position, and BoundedCopy uses SafeCut to fill and terminate a
 * buffer for the copy, token and shortening functions. The functions share no state; a tokenizer's
 * progress lives in the caller's position.
 */
#include "libkor/text/ZOT_Text.h"

#include <cstring>
#include <string>

namespace {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The largest cut <= limit that does not split a valid UTF-8 sequence of text.
uint32_t SafeCut(const char* text, uint32_t limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t start = limit;
    // p[start] is the first byte that would be dropped, so text must be readable at limit. Three
    // steps back suffice because a sequence has at most three continuation bytes after its lead.
    for (uint32_t back = 0; back < 3 && start > 0 && IsContinuation(p[start]); ++back)
        --start;
    if (start == limit) return limit;
    uint32_t len = ZOT_Utf8SequenceLength(p + start);
    // With bytes 61 C3 A9 and limit 2, start moves to 1 and the sequence would end at 3, so the
    // cut is 1. Where no valid sequence crosses the limit, the limit itself is kept.
    return (len > 0 && start + len > limit) ? start : limit;
}

uint32_t BoundedCopy(char* dest, const char* src, size_t srcLen, uint32_t capacity) {
    // capacity must not be 0 here, or capacity - 1 would wrap; callers check it first.
    uint32_t n = srcLen < capacity ? static_cast<uint32_t>(srcLen) : capacity - 1;
    if (n < srcLen) n = SafeCut(src, n);
    // memmove, unlike memcpy, allows src and dest to overlap.
    memmove(dest, src, n);
    dest[n] = '\0';
    return n;
}

} // namespace

uint32_t ZOT_Utf8SequenceLength(const unsigned char* p) {
    unsigned char c = p[0];
    if (c < 0x80) return c ? 1 : 0;
    uint32_t len;
    uint32_t min;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
        // min is the smallest code point that needs this length. C0 80 decodes to 0, below 0x80,
        // and is therefore rejected as overlong.
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    for (uint32_t i = 1; i < len; ++i) {
        // Stopping at the first byte that is no continuation also stops at a NUL, so a terminated
        // text is not read past its end.
        if (!IsContinuation(p[i])) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

size_t ZOT_Utf8Cut(const char* text, size_t length, size_t limit) {
    if (!text || length <= limit) return text ? length : 0;
    // The cut looks at most 3 bytes back and 4 ahead: a terminated copy of them is never read past.
    const size_t from = limit > 3 ? limit - 3 : 0;
    char window[8] = {};
    // At most 7 of the 8 zeroed bytes are filled, so the window stays terminated. For limit 10 it
    // starts at byte 7 and the cut is sought at offset 3.
    memcpy(window, text + from, length - from < 7 ? length - from : 7);
    return from + SafeCut(window, static_cast<uint32_t>(limit - from));
}

uint32_t ZOT_Utf8CharCount(const char* text, size_t length) {
    uint32_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; text && i < length; ++count) {
        // A bounded copy, so that a sequence cut at the end is never read past it.
        unsigned char sequence[5] = {};
        memcpy(sequence, p + i, length - i < 4 ? length - i : 4);
        const uint32_t n = ZOT_Utf8SequenceLength(sequence);
        i += n ? n : 1;
    }
    return count;
}

uint32_t ZOT_StrnCpy(char* dest, const char* src, uint32_t capacity) {
    if (!dest || capacity == 0) return 0;
    if (!src) src = "";
    return BoundedCopy(dest, src, strlen(src), capacity);
}

uint32_t ZOT_StrnCat(char* dest, const char* src, uint32_t capacity) {
    if (!dest || capacity == 0) return 0;
    size_t used = strnlen(dest, capacity);
    if (used >= capacity) { // not terminated: terminate at the last byte
        dest[capacity - 1] = '\0';
        return capacity - 1;
    }
    if (!src) return static_cast<uint32_t>(used);
    // The copy gets only the room behind the existing text, NUL included, so the sum returned
    // stays below capacity.
    return static_cast<uint32_t>(used) +
           BoundedCopy(dest + used, src, strlen(src), capacity - static_cast<uint32_t>(used));
}

int ZOT_StrCompareNoCase(const char* a, const char* b) {
    if (!a || !b) return a == b ? 1 : 0;
    for (; *a && *b; ++a, ++b)
        if (AsciiLower(*a) != AsciiLower(*b)) return 0;
    // The loop ends when either text does; the two are equal only if both stand at their NUL, so
    // "ab" and "abc" differ.
    return *a == *b ? 1 : 0;
}

void ZOT_StrToUpper(char* text) {
    if (text)
        for (; *text; ++text)
            *text = AsciiUpper(*text);
}

void ZOT_StrToLower(char* text) {
    if (text)
        for (; *text; ++text)
            *text = AsciiLower(*text);
}

uint32_t ZOT_StrCopyToUpper(const char* src, char* dest, uint32_t capacity) {
    uint32_t n = ZOT_StrnCpy(dest, src, capacity);
    // With capacity 0 nothing was written to dest, so it may hold no NUL for the case loop to stop
    // at.
    if (dest && capacity) ZOT_StrToUpper(dest);
    return n;
}

uint32_t ZOT_StrCopyToLower(const char* src, char* dest, uint32_t capacity) {
    uint32_t n = ZOT_StrnCpy(dest, src, capacity);
    if (dest && capacity) ZOT_StrToLower(dest);
    return n;
}

uint32_t ZOT_ReverseStringEx(const char* src, char* dest, uint32_t capacity) {
    if (!dest || capacity == 0) return 0;
    if (!src) src = "";
    size_t len = strlen(src);
    // The cut is made before reversing, so a text that is too long loses its end, which would have
    // come first in the result.
    if (len >= capacity) len = SafeCut(src, capacity - 1);
    // Reverse from a copy: src and dest may be the same buffer.
    std::string copy(src, len);
    const char* from = copy.c_str();
    const auto* p = reinterpret_cast<const unsigned char*>(from);
    uint32_t out = static_cast<uint32_t>(len);
    dest[out] = '\0';
    size_t i = 0;
    while (i < len) {
        uint32_t seq = ZOT_Utf8SequenceLength(p + i);
        if (seq == 0 || i + seq > len) seq = 1;
        // dest is filled from the back while the source is read from the front; each sequence
        // moves as a block with its bytes in order.
        out -= seq;
        memcpy(dest + out, from + i, seq);
        i += seq;
    }
    return static_cast<uint32_t>(len);
}

int ZOT_GetToken1(const char* text, uint32_t* position, char* token, uint32_t capacity) {
    if (token && capacity) token[0] = '\0';
    if (!text || !position) return 0;
    size_t len = strlen(text);
    size_t i = *position;
    // A position past the end is pulled back to it, so the call finds no word instead of reading
    // outside the text.
    if (i > len) i = len;
    while (i < len && IsBlank(text[i]))
        ++i;
    size_t start = i;
    while (i < len && !IsBlank(text[i]))
        ++i;
    *position = static_cast<uint32_t>(i);
    if (i == start) return 0;
    if (token && capacity) BoundedCopy(token, text + start, i - start, capacity);
    return 1;
}

int ZOT_GetToken2(const char* text, uint32_t* position, char* token, uint32_t capacity, char separator) {
    if (token && capacity) token[0] = '\0';
    if (!text || !position) return 0;
    size_t len = strlen(text);
    size_t i = *position;
    // "a,,b" yields "a", "" and "b" with positions 2, 3 and 4, then 0. After "a," the position is
    // already the length, so no empty last word is reported.
    if (i >= len) {
        *position = static_cast<uint32_t>(len);
        return 0;
    }
    size_t start = i;
    while (i < len && text[i] != separator)
        ++i;
    if (token && capacity) BoundedCopy(token, text + start, i - start, capacity);
    *position = static_cast<uint32_t>(i < len ? i + 1 : i);
    return 1;
}

int ZOT_GetToken3(const char* text, uint32_t* position, char* token, uint32_t capacity,
                  const char* separators) {
    if (token && capacity) token[0] = '\0';
    if (!text || !position) return 0;
    if (!separators) separators = "";
    size_t len = strlen(text);
    size_t i = *position;
    if (i > len) i = len;
    // strchr also finds the terminating NUL of separators, hence the separate test. With no
    // separators the whole text is one word.
    auto isSep = [&](char c) { return c != '\0' && strchr(separators, c) != nullptr; };
    while (i < len && isSep(text[i]))
        ++i;
    size_t start = i;
    while (i < len && !isSep(text[i]))
        ++i;
    *position = static_cast<uint32_t>(i);
    if (i == start) return 0;
    if (token && capacity) BoundedCopy(token, text + start, i - start, capacity);
    return 1;
}

int ZOT_BuildShortName(const char* text, uint32_t maxChars, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    if (!text) text = "";
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t len = strlen(text);
    // Byte offsets where each character starts; invalid bytes count as one character each.
    auto next = [&](size_t i) {
        uint32_t seq = ZOT_Utf8SequenceLength(p + i);
        return i + (seq ? seq : 1);
    };
    size_t chars = 0;
    for (size_t i = 0; i < len; i = next(i))
        ++chars;
    if (chars <= maxChars) {
        ZOT_StrnCpy(out, text, capacity);
        return len < capacity ? 1 : 0;
    }
    if (maxChars <= 3) { // no room for an ellipsis: keep the first characters
        size_t end = 0;
        for (uint32_t c = 0; c < maxChars; ++c)
            end = next(end);
        // A capacity too small for these characters shortens them further, which the comparison
        // with end reports as 0.
        uint32_t n = BoundedCopy(out, text, end, capacity);
        return n == end ? 1 : 0;
    }
    uint32_t keep = maxChars - 3;
    // The head gets the odd character: maxChars 10 keeps 7, split into 4 at the start and 3 at the
    // end around the dots.
    uint32_t headChars = (keep + 1) / 2;
    uint32_t tailChars = keep - headChars;
    size_t headEnd = 0;
    for (uint32_t c = 0; c < headChars; ++c)
        headEnd = next(headEnd);
    // Start of the tail: the character that leaves tailChars characters to the end.
    size_t tailStart = len;
    size_t index = 0;
    // With maxChars 4 tailChars is 0, so index never reaches chars and tailStart stays at len, an
    // empty tail.
    for (size_t i = 0; i < len; i = next(i), ++index)
        if (index == chars - tailChars) {
            tailStart = i;
            break;
        }
    // Built apart from out, which may be the same buffer as text.
    std::string shortName(text, headEnd);
    shortName += "...";
    shortName.append(text + tailStart, len - tailStart);
    ZOT_StrnCpy(out, shortName.c_str(), capacity);
    return shortName.size() < capacity ? 1 : 0;
}

int ZOT_HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

// The code point of a valid sequence of n bytes.
uint32_t DecodedCodePoint(const unsigned char* p, uint32_t n) {
    if (n == 1) return p[0];
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    uint32_t cp = p[0] & (0x7F >> n);
    for (uint32_t k = 1; k < n; ++k)
        cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
}

uint32_t DisplayColumnsOf(uint32_t cp) {
    if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F) || (cp >= 0xFE00 && cp <= 0xFE0F))
        return 0;
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
                      (cp >= 0x3041 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
                      (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
                      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) ||
                      (cp >= 0x1F300 && cp <= 0x1F64F) || (cp >= 0x1F900 && cp <= 0x1F9FF) ||
                      (cp >= 0x20000 && cp <= 0x3FFFD);
    return wide ? 2 : 1;
}

} // namespace

uint32_t ZOT_DisplayWidth(std::string_view text) {
    uint32_t width = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        unsigned char sequence[5] = {};
        // A view need not end in a NUL, so up to 4 bytes go into a zeroed buffer where a sequence
        // cut at the end reads as invalid.
        memcpy(sequence, p + i, text.size() - i < 4 ? text.size() - i : 4);
        const uint32_t n = ZOT_Utf8SequenceLength(sequence);
        width += n ? DisplayColumnsOf(DecodedCodePoint(sequence, n)) : 1;
        i += n ? n : 1;
    }
    return width;
}

std::string ZOT_PadToWidth(std::string_view text, uint32_t width) {
    std::string out(text);
    const uint32_t used = ZOT_DisplayWidth(text);
    // Blanks make up columns, not bytes: U+D55C takes 3 bytes but 2 columns, so width 4 adds 2
    // blanks. Wider text is never cut.
    if (used < width) out.append(width - used, ' ');
    return out;
}
