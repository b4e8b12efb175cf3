#include "libkor/base/ZOT_ByteCoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Byte order is fixed (lowest byte first) whatever the machine, and values survive the round trip.
TEST(ZOT_ByteCoding, LittleEndianLayoutAndRoundTrip) {
    uint8_t buffer[16];
    memset(buffer, 0xEE, sizeof(buffer));
    uint8_t* end = ZOT_PutU64(ZOT_PutU32(ZOT_PutU16(buffer, 0x0201), 0x06050403u), 0x0E0D0C0B0A090807ull);
    EXPECT_EQ(end, buffer + 14);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(buffer[i], i + 1) << i;
    EXPECT_EQ(buffer[14], 0xEE); // nothing written past the end
    EXPECT_EQ(ZOT_GetU16(buffer), 0x0201);
    EXPECT_EQ(ZOT_GetU32(buffer + 2), 0x06050403u);
    EXPECT_EQ(ZOT_GetU64(buffer + 6), 0x0E0D0C0B0A090807ull);
    ZOT_PutU32(buffer, 0xFFFFFFFFu);
    ZOT_PutU64(buffer + 4, ~0ull);
    EXPECT_EQ(ZOT_GetU32(buffer), 0xFFFFFFFFu);
    EXPECT_EQ(ZOT_GetU64(buffer + 4), ~0ull);
}

// The standard check value, and a CRC continued piece by piece equals the CRC of the whole.
TEST(ZOT_ByteCoding, Crc32) {
    const std::string text = "123456789";
    EXPECT_EQ(ZOT_Crc32(0, text.data(), text.size()), 0xCBF43926u);
    EXPECT_EQ(ZOT_Crc32(0, "", 0), 0u);
    uint32_t crc = ZOT_Crc32(0, text.data(), 4);
    EXPECT_EQ(ZOT_Crc32(crc, text.data() + 4, text.size() - 4), 0xCBF43926u);
}

// Large and unaligned pieces (the wide paths of a fast CRC) agree with the bit-by-bit definition.
TEST(ZOT_ByteCoding, Crc32OfLargeUnalignedPiecesMatchesTheDefinition) {
    std::vector<uint8_t> data(300001);
    uint32_t seed = 12345;
    for (uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    auto reference = [](uint32_t crc, const uint8_t* p, size_t n) {
        crc = ~crc;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const uint32_t whole = reference(0, data.data(), data.size());
    EXPECT_EQ(ZOT_Crc32(0, data.data(), data.size()), whole);
    for (size_t cut : {size_t(1), size_t(7), size_t(64), size_t(4099), size_t(262144)}) {
        const uint32_t first = ZOT_Crc32(0, data.data(), cut);
        EXPECT_EQ(first, reference(0, data.data(), cut)) << cut;
        EXPECT_EQ(ZOT_Crc32(first, data.data() + cut, data.size() - cut), whole) << cut;
    }
}
