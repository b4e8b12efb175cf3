/*
 * Folds letter case so that names can be compared without regard to it. FoldInto walks the text
 * once: ASCII bytes go through the table, well-formed UTF-8 sequences are decoded, folded by ICU
 * and encoded again, and other bytes are copied. Contains scans an ASCII subject in place and
 * folds any other subject into the thread's buffer first; its pattern must already be folded.
 */
#include "libqel/rules/ZOT_CaselessText.h"

#include <unicode/uchar.h>

namespace {

// The code point of the well-formed UTF-8 sequence at s[0, n) and its length; 0 when the bytes there
// start no well-formed sequence (overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeUtf8(const unsigned char* s, size_t n, uint32_t* cp) {
    const unsigned char c = s[0];
    size_t len;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        // Continuation bytes and bytes from 0xF8 up end here. ASCII would too, but FoldInto
        // handles it before calling.
        return 0;
    }
    if (n < len) return 0;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
    // 4. For C3 9C the value is 3, then (3 << 6) | 0x1C = 0xDC, which is "Ü".
    uint32_t value = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (s[k] & 0x3F);
    }
    // The minimum catches overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return len;
}

void AppendUtf8(uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

void ZOT_CaselessText::FoldInto(std::string_view text, std::string* out) {
    // The text must not be a view into *out, as it is emptied before the text is read.
    out->clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out->push_back(static_cast<char>(kFold[c]));
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t len = DecodeUtf8(s + i, n - i, &cp);
        if (len == 0) {
            out->push_back(static_cast<char>(c)); // not UTF-8: the byte as it is
            // Only one byte is passed over, so decoding resumes at the next: in C3 41 the C3 is
            // copied and the "A" still folds.
            ++i;
            continue;
        }
        // Simple folding maps one code point to one code point (the default, non-Turkic mapping).
        AppendUtf8(static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT)), out);
        // Advances by the source length, which can differ from the length written: "ẞ" takes three
        // bytes and its folding "ß" two.
        i += len;
    }
}

std::string ZOT_CaselessText::Fold(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    FoldInto(text, &folded);
    return folded;
}

std::string_view ZOT_CaselessText::FoldedView(std::string_view text) {
    thread_local std::string buffer;
    FoldInto(text, &buffer);
    return buffer;
}

bool ZOT_CaselessText::Contains(std::string_view subject, std::string_view folded) {
    const size_t m = folded.size();
    if (m == 0) return true;
    // The pattern must not be a FoldedView result of this thread, because folding the subject
    // overwrites that buffer.
    if (!IsAscii(subject)) return FoldedView(subject).find(folded) != std::string_view::npos;
    if (m > subject.size()) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    const auto first = static_cast<unsigned char>(folded[0]);
    // Cannot wrap, since a pattern longer than the subject has already returned.
    const size_t last = subject.size() - m;
    for (size_t i = 0; i <= last; ++i)
        if (kFold[s[i]] == first && SameFolded(subject.data() + i + 1, folded.data() + 1, m - 1)) return true;
    return false;
}
