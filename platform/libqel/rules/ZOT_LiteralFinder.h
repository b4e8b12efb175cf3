// ZOT_LiteralFinder: finds a byte string in a buffer, exactly or with ASCII letter case ignored, with a
// vector scan for two of the pattern's rarest bytes and a check of each place where both stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Built once per search and used by any number of threads (Find is const). Ignoring case folds A-Z
// and a-z only, so it is safe on any bytes (content is not assumed to be UTF-8). The two bytes the
// scan looks for are chosen as the least frequent in ordinary text and code, so few false candidates
// reach the full comparison; 32 bytes are tested per step with AVX2 where the processor has it, 16
// with SSE2 otherwise.
class ZOT_LiteralFinder {
public:
    ZOT_LiteralFinder() = default;
    ZOT_LiteralFinder(std::string_view pattern, bool caseless) { Compile(pattern, caseless); }

    void Compile(std::string_view pattern, bool caseless);
    [[nodiscard]] size_t GetLength() const { return m_pattern.size(); }
    [[nodiscard]] bool IsCaseless() const { return m_caseless; }

    // Offset of the first occurrence in data[0, length), or npos. An empty pattern is found at 0.
    [[nodiscard]] size_t Find(const char* data, size_t length) const;

    static constexpr size_t npos = std::string::npos;

private:
    // The pattern stands at text (length bytes available from there are at least GetLength()).
    [[nodiscard]] bool Verify(const unsigned char* text) const;
    size_t FindScalar(const unsigned char* text, size_t length, size_t from) const;
    size_t FindSse2(const unsigned char* text, size_t length) const;
    size_t FindAvx2(const unsigned char* text, size_t length) const;

    std::string m_pattern; // lower-cased when caseless
    bool m_caseless = false;
    bool m_avx2 = false;
    // The two scanned positions (first <= second) with the byte each must show once OR-ed with its mask
    // (0x20 for a letter when case is ignored: 'A' | 0x20 == 'a').
    uint32_t m_pos1 = 0, m_pos2 = 0;
    unsigned char m_byte1 = 0, m_byte2 = 0;
    unsigned char m_mask1 = 0, m_mask2 = 0;
};
