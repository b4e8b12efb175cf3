// ZOT_CaselessText: ASCII letter-case folding and caseless comparisons of byte strings for rule matching.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Folding table: A-Z to a-z, every other byte to itself.
inline constexpr std::array<unsigned char, 256> ZOT_CASELESS_FOLD = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return table;
}();

// A-Z fold to a-z; every other byte compares exactly, so folding never splits or alters a UTF-8
// sequence and names holding any byte compare safely. This is the folding of the wildcard matcher and
// of rule patterns, so EQ, BW, WILDCARD, ... agree on what "the same name" is. Patterns are folded once
// at set-up (Fold); subjects are compared unfolded.
class ZOT_CaselessText {
public:
    static unsigned char FoldByte(unsigned char c) { return kFold[c]; }
    [[nodiscard]] static std::string Fold(std::string_view text);
    [[nodiscard]] static bool HasLetters(std::string_view text);

    // The second argument is a folded pattern.
    [[nodiscard]] static bool Equals(std::string_view subject, std::string_view folded) {
        return subject.size() == folded.size() && SameFolded(subject.data(), folded.data(), folded.size());
    }
    [[nodiscard]] static bool StartsWith(std::string_view subject, std::string_view folded) {
        return subject.size() >= folded.size() && SameFolded(subject.data(), folded.data(), folded.size());
    }
    [[nodiscard]] static bool EndsWith(std::string_view subject, std::string_view folded) {
        return subject.size() >= folded.size() &&
               SameFolded(subject.data() + subject.size() - folded.size(), folded.data(), folded.size());
    }
    // Position of the first occurrence, or npos. An empty pattern is found at 0.
    [[nodiscard]] static size_t Find(std::string_view subject, std::string_view folded);

    // n bytes of a equal the folded bytes of b.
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
