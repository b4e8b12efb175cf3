/*
 * Checks the decimal parsers ZOT_ParseUInt32, ZOT_ParseInt32 and ZOT_ParseUInt64, which return 1
 * and store the number, or return 0 and leave the output alone. A text is digits with at most one
 * leading minus; spaces, a plus sign, hex and exponents are refused. Negative texts are stored as
 * their two's complement bits, so the unsigned parsers take "-1" too. Outputs are preset, so that
 * a write on refusal shows.
 */
#include "libkor/base/ZOT_Number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Must differ from the numbers the tables expect on success, or an untouched output would look
// like a parsed one.
constexpr uint32_t kDefault32 = 12345;
constexpr uint64_t kDefault64 = 987654321ull;

TEST(ZOT_Number, ParseUInt32Table) {
    struct Case {
        const char* text;
        int ok;
        uint32_t value;
    };
    // The accepted range runs from the signed minimum to the unsigned maximum, and one step beyond
    // either end is refused.
    const Case cases[] = {
        {"0", 1, 0},
        {"7", 1, 7},
        {"007", 1, 7},
        {"4294967295", 1, 0xFFFFFFFFu},
        {"4294967296", 0, kDefault32},
        {"99999999999999999999", 0, kDefault32},
        {"-1", 1, 0xFFFFFFFFu},
        {"-0", 1, 0},
        {"-2147483648", 1, 0x80000000u},
        {"-2147483649", 0, kDefault32},
        {"", 0, kDefault32},
        {"-", 0, kDefault32},
        {"+5", 0, kDefault32},
        {" 5", 0, kDefault32},
        {"5 ", 0, kDefault32},
        {"5x", 0, kDefault32},
        {"0x10", 0, kDefault32},
        {"1e3", 0, kDefault32},
        {"--1", 0, kDefault32},
        {"1-", 0, kDefault32},
    };
    for (const Case& c : cases) {
        uint32_t value = kDefault32;
        EXPECT_EQ(ZOT_ParseUInt32(c.text, &value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    uint32_t value = kDefault32;
    EXPECT_EQ(ZOT_ParseUInt32(nullptr, &value), 0);
    EXPECT_EQ(value, kDefault32);
}

TEST(ZOT_Number, ParseInt32KeepsLow32Bits) {
    struct Case {
        const char* text;
        int ok;
        int32_t value;
    };
    // All 32 bits set read as -1, hence the result for 4294967295.
    const Case cases[] = {
        {"-1", 1, -1},
        {"2147483647", 1, 2147483647},
        {"-2147483648", 1, INT32_MIN},
        {"4294967295", 1, -1}, // the "%u" form of the same bits
        {"4294967296", 0, 77},
        {"abc", 0, 77},
    };
    for (const Case& c : cases) {
        int32_t value = 77;
        EXPECT_EQ(ZOT_ParseInt32(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ZOT_Number, ParseUInt64Table) {
    struct Case {
        const char* text;
        int ok;
        uint64_t value;
    };
    const Case cases[] = {
        {"18446744073709551615", 1, 0xFFFFFFFFFFFFFFFFull},
        {"18446744073709551616", 0, kDefault64},
        {"-1", 1, 0xFFFFFFFFFFFFFFFFull},
        {"-9223372036854775808", 1, 0x8000000000000000ull},
        {"-9223372036854775809", 0, kDefault64},
        {"4294967296", 1, 4294967296ull},
        {"12 ", 0, kDefault64},
    };
    for (const Case& c : cases) {
        uint64_t value = kDefault64;
        EXPECT_EQ(ZOT_ParseUInt64(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ZOT_Number, LongTextsAreParsedWhole) {
    // Many leading zeros are still one number; a long run of digits never parses a prefix.
    uint32_t value = kDefault32;
    EXPECT_EQ(ZOT_ParseUInt32((std::string(100, '0') + "42").c_str(), &value), 1);
    EXPECT_EQ(value, 42u);
    value = kDefault32;
    // Cut after ten digits this would be 1111111111, which fits 32 bits, so a parser that stopped
    // early would wrongly succeed.
    EXPECT_EQ(ZOT_ParseUInt32((std::string(100, '1')).c_str(), &value), 0);
    EXPECT_EQ(value, kDefault32);
}

TEST(ZOT_Number, LengthFormStopsAtLength) {
    uint32_t value = 0;
    EXPECT_EQ(ZOT_ParseUInt32("123456", 3, &value), 1);
    EXPECT_EQ(value, 123u);
    uint64_t value64 = 5;
    // The literal is split because "\03" would be one octal escape; the length 4 covers '1', '2',
    // NUL and '3'.
    EXPECT_EQ(ZOT_ParseUInt64("12\0"
                              "3",
                              4, &value64),
              0); // an embedded NUL is a stray character
    EXPECT_EQ(value64, 5u);
}

} // namespace
