/*
 * Finds a fixed byte pattern in a buffer, exactly or ignoring ASCII case, by looking for two of
 * its bytes at their known distance before comparing the whole. Compile has to run first: it
 * stores the pattern, picks the two positions whose bytes are estimated to be rarest and notes
 * whether the processor has AVX2. Find then tests 32 or 16 start positions per step, lets Verify
 * confirm each candidate and leaves the end of the buffer to FindScalar.
 */
#include "libqel/rules/ZOT_LiteralFinder.h"

#include "libqel/rules/ZOT_CaselessText.h"

#include <array>
#include <cstring>
#include <immintrin.h>

namespace {

// How common a byte is in text and source code, roughly: higher is more common. Bytes in this list
// come first to last from most to least common; letters not listed, digits and punctuation rank
// below them, control and high bytes lowest.
constexpr std::array<uint8_t, 256> BYTE_RANK = [] {
    std::array<uint8_t, 256> rank{};
    for (int c = 0; c < 256; ++c)
        rank[c] = c >= 0x20 && c < 0x7F ? 40 : c == '\n' || c == '\t' || c == '\r' ? 60 : 10;
    const char common[] = " etaoinsrlhdcu\nmpfg_y.,b()w;v=-\"/*k:>x<0{}1'#2ST[]ACEILNRPDMjq&z!3\\%+|";
    // Listed bytes get 250, 248, 246 and so on, down to 112 for '|'. The stop at 70 would keep
    // even a longer list above the 60, 40 and 10 of unlisted bytes.
    uint8_t next = 250;
    for (const char* p = common; *p; ++p) {
        rank[static_cast<unsigned char>(*p)] = next;
        next = next > 70 ? static_cast<uint8_t>(next - 2) : next;
    }
    return rank;
}();

bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How often a pattern byte should turn up as a candidate: both letter cases count when case is ignored.
unsigned Score(unsigned char c, bool caseless) {
    if (!caseless || !IsLetter(c)) return BYTE_RANK[c];
    // Setting or clearing bit 0x20 gives the lower or upper case letter. The sum can exceed 255,
    // hence the wider return type.
    return BYTE_RANK[c | 0x20] + BYTE_RANK[c & ~0x20];
}

} // namespace

void ZOT_LiteralFinder::Compile(std::string_view pattern, bool caseless) {
    m_caseless = caseless;
    m_pattern = caseless ? std::string() : std::string(pattern);
    if (caseless) {
        m_pattern.reserve(pattern.size());
        // Folding single bytes keeps the pattern's length and changes only A-Z, so letters outside
        // ASCII still have to match byte for byte.
        for (char c : pattern)
            m_pattern.push_back(static_cast<char>(ZOT_CaselessText::FoldByte(static_cast<unsigned char>(c))));
    }
    m_avx2 = __builtin_cpu_supports("avx2");
    const size_t m = m_pattern.size();
    // The positions and bytes of an earlier pattern stay in place here; Find answers for an empty
    // pattern before using them.
    if (m == 0) return;
    // The rarest byte, then the rarest at another place (the same place for a one-byte pattern).
    const auto* p = reinterpret_cast<const unsigned char*>(m_pattern.data());
    // For "size" with case respected, 'z' (124) and 's' (236) are picked, giving positions 0 and
    // 2. Ignoring case, 'i' scores 240 + 144 = 384 against 394 for 's', so the positions are 1 and
    // 2.
    size_t best = 0;
    for (size_t i = 1; i < m; ++i)
        if (Score(p[i], caseless) < Score(p[best], caseless)) best = i;
    size_t second = best;
    for (size_t i = 0; i < m; ++i) {
        if (i == best) continue;
        // While second equals best nothing has been chosen yet, so the first other position is
        // taken whatever its score.
        if (second == best || Score(p[i], caseless) < Score(p[second], caseless)) second = i;
    }
    // The positions are stored in ascending order, so a bound checked for m_pos2 also covers the
    // load at m_pos1.
    m_pos1 = static_cast<uint32_t>(best < second ? best : second);
    m_pos2 = static_cast<uint32_t>(best < second ? second : best);
    // OR with 0x20 turns 'Z' (0x5A) into 'z' (0x7A), the case the pattern is stored in. Other
    // bytes need mask 0: '_' (0x5F) would become 0x7F and never equal itself.
    auto maskOf = [&](unsigned char c) -> unsigned char { return caseless && IsLetter(c) ? 0x20 : 0; };
    m_byte1 = p[m_pos1];
    m_byte2 = p[m_pos2];
    m_mask1 = maskOf(m_byte1);
    m_mask2 = maskOf(m_byte2);
}

// The caller must make sure that a whole pattern length is readable at text.
bool ZOT_LiteralFinder::Verify(const unsigned char* text) const {
    if (!m_caseless) return memcmp(text, m_pattern.data(), m_pattern.size()) == 0;
    return ZOT_CaselessText::SameFolded(reinterpret_cast<const char*>(text), m_pattern.data(),
                                        m_pattern.size());
}

size_t ZOT_LiteralFinder::FindScalar(const unsigned char* text, size_t length, size_t from) const {
    const size_t m = m_pattern.size();
    // Starts before from must already be ruled out; the vector searches pass the first start they
    // have not tested.
    for (size_t i = from; i + m <= length; ++i) {
        if ((text[i + m_pos1] | m_mask1) == m_byte1 && (text[i + m_pos2] | m_mask2) == m_byte2 &&
            Verify(text + i))
            return i;
    }
    return npos;
}

size_t ZOT_LiteralFinder::FindSse2(const unsigned char* text, size_t length) const {
    const size_t m = m_pattern.size();
    const __m128i b1 = _mm_set1_epi8(static_cast<char>(m_byte1));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(m_byte2));
    const __m128i k1 = _mm_set1_epi8(static_cast<char>(m_mask1));
    const __m128i k2 = _mm_set1_epi8(static_cast<char>(m_mask2));
    size_t i = 0;
    // Both loads of a step stay inside the buffer: start i + pos2 + 16 <= length.
    for (; i + m_pos2 + 16 <= length && i + m <= length; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m_pos1));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m_pos2));
        const __m128i eq =
            _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(x, k1), b1), _mm_cmpeq_epi8(_mm_or_si128(y, k2), b2));
        // Bit k stands for a pattern starting at i + k. Taking the lowest bit first makes the
        // result the earliest match.
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(eq));
        while (bits) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
            // The loop bound covers the two loads, not the whole pattern at each start: with
            // length 20, pattern length 8 and m_pos2 of 1, the step at 0 yields starts up to 15,
            // but only those up to 12 fit.
            if (at + m <= length && Verify(text + at)) return at;
            // Clears the lowest set bit, moving on to the next candidate.
            bits &= bits - 1;
        }
    }
    // With length 40, pattern length 4 and m_pos2 of 3, the steps at 0 and 16 run, the one at 32
    // would read too far, and the scalar search takes over at 32.
    return FindScalar(text, length, i);
}

// The attribute allows AVX2 instructions in this function alone, so it may be called only after
// the processor check in Compile. The steps are those of FindSse2 with 32 starts at a time.
__attribute__((target("avx2"))) size_t ZOT_LiteralFinder::FindAvx2(const unsigned char* text,
                                                                   size_t length) const {
    const size_t m = m_pattern.size();
    const __m256i b1 = _mm256_set1_epi8(static_cast<char>(m_byte1));
    const __m256i b2 = _mm256_set1_epi8(static_cast<char>(m_byte2));
    const __m256i k1 = _mm256_set1_epi8(static_cast<char>(m_mask1));
    const __m256i k2 = _mm256_set1_epi8(static_cast<char>(m_mask2));
    size_t i = 0;
    for (; i + m_pos2 + 32 <= length && i + m <= length; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + m_pos1));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + m_pos2));
        const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(x, k1), b1),
                                            _mm256_cmpeq_epi8(_mm256_or_si256(y, k2), b2));
        unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(eq));
        while (bits) {
            const size_t at = i + static_cast<size_t>(__builtin_ctz(bits));
            if (at + m <= length && Verify(text + at)) return at;
            bits &= bits - 1;
        }
    }
    return FindScalar(text, length, i);
}

size_t ZOT_LiteralFinder::Find(const char* data, size_t length) const {
    const size_t m = m_pattern.size();
    // An empty pattern matches at 0, even in an empty buffer.
    if (m == 0) return 0;
    if (length < m) return npos;
    const auto* text = reinterpret_cast<const unsigned char*>(data);
    return m_avx2 ? FindAvx2(text, length) : FindSse2(text, length);
}
