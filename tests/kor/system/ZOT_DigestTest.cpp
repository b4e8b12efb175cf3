#include "libkor/system/ZOT_Digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ZOT_Digest, Sha256KnownVectors) {
    struct Case {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        char out[65];
        ASSERT_EQ(ZOT_CalcSigSHA256(c.text, static_cast<uint32_t>(strlen(c.text)), out, sizeof(out)), 1);
        EXPECT_STREQ(out, c.hex);
    }
}

// Many blocks in one call, and a raw digest that must equal its hex form.
TEST(ZOT_Digest, Sha256MillionA) {
    const std::string text(1000000, 'a');
    uint8_t digest[32];
    ASSERT_EQ(ZOT_CalcSHA256(text.data(), text.size(), digest), 1);
    EXPECT_EQ(digest[0], 0xcd);
    EXPECT_EQ(digest[31], 0xd0);
    char out[65];
    ASSERT_EQ(ZOT_CalcSigSHA256(text.data(), static_cast<uint32_t>(text.size()), out, sizeof(out)), 1);
    EXPECT_STREQ(out, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(ZOT_Digest, Sha256RefusesSmallBufferAndHashesEmbeddedNul) {
    char small[64];
    EXPECT_EQ(ZOT_CalcSigSHA256("abc", 3, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "");
    char a[65], b[65];
    ZOT_CalcSigSHA256("a\0b", 3, a, sizeof(a));
    ZOT_CalcSigSHA256("a\0c", 3, b, sizeof(b));
    EXPECT_STRNE(a, b);
}

TEST(ZOT_Digest, ConstantTimeEquals) {
    EXPECT_EQ(ZOT_ConstantTimeEquals("abc", "abc"), 1);
    EXPECT_EQ(ZOT_ConstantTimeEquals("abc", "abd"), 0);
    EXPECT_EQ(ZOT_ConstantTimeEquals("abc", "ab"), 0);
    EXPECT_EQ(ZOT_ConstantTimeEquals("", ""), 1);
    EXPECT_EQ(ZOT_ConstantTimeEquals(nullptr, ""), 0);
}

// Names made from it must not repeat or be cut: two draws differ, every digit is hex, and a buffer
// without room for the terminator is refused, not filled short.
TEST(ZOT_Digest, RandomHexFillsExactlyAndRefusesASmallBuffer) {
    char a[33], b[33];
    ASSERT_EQ(ZOT_RandomHex(16, a, sizeof(a)), 1);
    ASSERT_EQ(ZOT_RandomHex(16, b, sizeof(b)), 1);
    EXPECT_EQ(strlen(a), 32u);
    EXPECT_EQ(strspn(a, "0123456789abcdef"), 32u);
    EXPECT_STRNE(a, b);
    char small[32] = "x";
    EXPECT_EQ(ZOT_RandomHex(16, small, sizeof(small)), 0);
    EXPECT_STREQ(small, "");
}
