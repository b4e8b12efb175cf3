/*
 * Checks how a file's name, size, attribute bits and owner account become the labels that group
 * files in a classification. The helpers are static and work on their arguments alone, so the
 * tests run tables of inputs against expected labels. Edge values, null pointers and a short
 * buffer are covered as well.
 */
#include "libqel/classify/ZOT_ClsKeyBuilder.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZOT_ClsKeyBuilder, ExtensionLabels) {
    struct Case {
        const char* name;
        const char* label;
    };
    // The text after the last dot counts, but a dot that opens the name does not start an
    // extension: ".profile" gives NOEXT while ".hidden.txt" gives TXT.
    const Case cases[] = {
        {"photo.jpg", "JPG"},     {"Photo.JpEg", "JPEG"},
        {"archive.tar.gz", "GZ"}, {"README", "NOEXT"},
        {".profile", "NOEXT"},    {"trailing.", "NOEXT"},
        {"..", "NOEXT"},          {".hidden.txt", "TXT"},
        {"a.c++", "C++"},         {"x.\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"}, // only a-z are folded
        {nullptr, "NOEXT"},       {"", "NOEXT"},
    };
    for (const Case& c : cases) {
        char out[64];
        uint32_t len = ZOT_ClsKeyBuilder::BuildExtensionLabel(c.name, out, sizeof(out));
        EXPECT_STREQ(out, c.label) << (c.name ? c.name : "(null)");
        EXPECT_EQ(len, std::string(c.label).size());
    }
    // Four bytes hold three characters and the terminator, so "ABCDEF" is cut to "ABC".
    char small[4];
    ZOT_ClsKeyBuilder::BuildExtensionLabel("a.abcdef", small, sizeof(small));
    EXPECT_STREQ(small, "ABC");
}

// The band edges are the bounds that the size filters use.
TEST(ZOT_ClsKeyBuilder, SizeBandsAtTheirEdges) {
    struct Case {
        uint64_t size;
        const char* label;
    };
    const Case cases[] = {
        {0, "Zero-Length Files"},
        {1, "Tiny Files (1 Byte ... 1 KB)"},
        {1023, "Tiny Files (1 Byte ... 1 KB)"},
        {1024, "Small Files (1 KB ... 100 KB)"},
        {102399, "Small Files (1 KB ... 100 KB)"},
        {102400, "Medium-Sized Files (100 KB ... 10 MB)"},
        {10485759, "Medium-Sized Files (100 KB ... 10 MB)"},
        {10485760, "Large Files (10 MB ... 100 MB)"},
        {104857599, "Large Files (10 MB ... 100 MB)"},
        {104857600, "Very Large Files (100 MB ... 1 GB)"},
        {1073741823, "Very Large Files (100 MB ... 1 GB)"},
        {1073741824, "Huge Files (More Than 1 GB)"},
        {UINT64_MAX, "Huge Files (More Than 1 GB)"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ZOT_ClsKeyBuilder::GetSizeBandLabel(ZOT_ClsKeyBuilder::GetSizeBand(c.size)), c.label)
            << c.size;
    // The band count is one past the last valid index, and such an index gives null.
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetSizeBandLabel(ZOT_ClsKeyBuilder::kSizeBandCount), nullptr);
}

TEST(ZOT_ClsKeyBuilder, AttributeNamesAndDomains) {
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeBit("Hidden"), 2u);
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeBit("Read-Only"), 1u);
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeBit("Reparse-Point"), 1024u);
    // Names are matched case-sensitively, and 0xFFFFFFFF means that no attribute has the name.
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeBit("hidden"), 0xFFFFFFFFu);
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeBit(nullptr), 0xFFFFFFFFu);
    EXPECT_STREQ(ZOT_ClsKeyBuilder::GetAttributeName(0x10), "Directory");
    EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeName(0x8), nullptr);
    uint32_t count = 0;
    const auto* names = ZOT_ClsKeyBuilder::GetAttributeNames(&count);
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(ZOT_ClsKeyBuilder::GetAttributeBit(names[i].name), names[i].bit);

    struct Case {
        const char* account;
        const char* domain;
    };
    // The domain is the part before a backslash or after an @. An account with neither, or with
    // nothing before the backslash, gives an empty string, as does null.
    const Case cases[] = {{"alice", ""},
                          {"EXAMPLE\\alice", "EXAMPLE"},
                          {"alice@corp.example.org", "corp.example.org"},
                          {"\\bob", ""},
                          {nullptr, ""}};
    for (const Case& c : cases) {
        char out[64];
        ZOT_ClsKeyBuilder::BuildDomainLabel(c.account, out, sizeof(out));
        EXPECT_STREQ(out, c.domain);
    }
}
