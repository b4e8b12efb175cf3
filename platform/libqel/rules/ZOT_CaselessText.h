// ZOT_CaselessText: letter-case folding and caseless comparisons of names for rule matching — Unicode
// simple case folding for UTF-8 text, ASCII folding byte by byte for everything else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Folding table: A-Z to a-z, every other byte to itself.
inline constexpr std::array<unsigned char, 256> ZOT_CASELESS_FOLD = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return table;
}();

// Every well-formed UTF-8 character is replaced by its simple case folding (one character for one:
// "Ü" and "ü" fold alike, "ẞ" folds to "ß", but "ß" stays "ß" and never equals "ss"); the bytes of a
// sequence that is not well-formed UTF-8 stay as they are (A-Z still fold), so names in other encodings
// compare byte for byte. This is the folding of the wildcard matcher and of name rule patterns, so EQ,
// BW, WILDCARD, ... agree on what "the same name" is. Patterns are folded once at set-up (Fold);
// subjects are compared as they are when they hold only ASCII (the common case: one pass over a few
// words, no copy) and folded into a per-thread buffer otherwise. All members are thread-safe.
class ZOT_CaselessText {
public:
    static unsigned char FoldByte(unsigned char c) { return kFold[c]; }
    [[nodiscard]] static std::string Fold(std::string_view text);
    // Appends the folded text to *out (which is cleared first).
    static void FoldInto(std::string_view text, std::string* out);
    // The folded text, in the calling thread's buffer (valid until that thread's next call).
    [[nodiscard]] static std::string_view FoldedView(std::string_view text);

    // True when no byte is 0x80 or above.
    [[nodiscard]] static bool IsAscii(std::string_view text) {
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        size_t n = text.size(), i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) return false;
        }
        for (; i < n; ++i)
            if (s[i] & 0x80) return false;
        return true;
    }

    // The second argument is a folded pattern (Fold).
    [[nodiscard]] static bool Equals(std::string_view subject, std::string_view folded) {
        if (!IsAscii(subject)) return FoldedView(subject) == folded;
        return subject.size() == folded.size() && SameFolded(subject.data(), folded.data(), folded.size());
    }
    [[nodiscard]] static bool StartsWith(std::string_view subject, std::string_view folded) {
        if (!IsAscii(subject)) return FoldedView(subject).starts_with(folded);
        return subject.size() >= folded.size() && SameFolded(subject.data(), folded.data(), folded.size());
    }
    [[nodiscard]] static bool EndsWith(std::string_view subject, std::string_view folded) {
        if (!IsAscii(subject)) return FoldedView(subject).ends_with(folded);
        return subject.size() >= folded.size() &&
               SameFolded(subject.data() + subject.size() - folded.size(), folded.data(), folded.size());
    }
    // Whether the folded pattern occurs in the subject. An empty pattern always does.
    [[nodiscard]] static bool Contains(std::string_view subject, std::string_view folded);

    // n bytes of a, folded as ASCII, equal the bytes of b.
    static bool SameFolded(const char* a, const char* b, size_t n) {
        const auto* x = reinterpret_cast<const unsigned char*>(a);
        const auto* y = reinterpret_cast<const unsigned char*>(b);
        for (size_t i = 0; i < n; ++i)
            if (kFold[x[i]] != y[i]) return false;
        return true;
    }

private:
    static constexpr const std::array<unsigned char, 256>& kFold = ZOT_CASELESS_FOLD;
};
