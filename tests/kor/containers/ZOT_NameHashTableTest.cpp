/*
 * Checks a name table that picks one of 256 buckets by adding up the bytes of the name and then
 * tells names within a bucket apart by their full text. Lookups are case sensitive, and a null
 * name is neither stored nor found. Repeated names are compared with a std::map that remembers the
 * first value.
 */
#include "libkor/containers/ZOT_NameHashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

TEST(ZOT_NameHashTable, NamesWithTheSameByteSumKeepTheirOwnValues) {
    ZOT_NameHashTable<uint32_t> table;
    // 97 + 98 = 195 in either order, so both names share a bucket and the text has to separate
    // them.
    EXPECT_EQ(ZOT_NameHashTable<uint32_t>::BucketOf("ab"), ZOT_NameHashTable<uint32_t>::BucketOf("ba"));
    ASSERT_EQ(table.AddItem(1u, "ab"), 1);
    ASSERT_EQ(table.AddItem(2u, "ba"), 1);
    EXPECT_EQ(table.GetBucketsInUse(), 1u);
    struct Case {
        const char* name;
        int found;
        uint32_t value;
    } cases[] = {{"ab", 1, 1}, {"ba", 1, 2}, {"AB", 0, 0}, {"a", 0, 0}, {"abc", 0, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(table.GetItem(c.name, &value), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(value, c.value) << (c.name ? c.name : "(null)");
    }
    EXPECT_EQ(table.AddItem(3u, nullptr), 0);
}

TEST(ZOT_NameHashTable, BucketIsTheUnsignedByteSumModulo256) {
    // Sums wrap at 256: 0xff + 0x01 = 256 gives 0, and 0x80 + 0x80 + 0x05 = 261 gives 5.
    struct Case {
        const char* name;
        uint32_t bucket;
    } cases[] = {{"", 0},
                 {"a", 97},
                 {"ab", 195},
                 {"\xff", 255},
                 {"\xff\x01", 0},
                 {"\x80\x80\x05", 5},
                 {"\xc3\xa9", (0xc3 + 0xa9) & 0xFF}};
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_NameHashTable<int>::BucketOf(c.name), c.bucket) << c.name;

    // Names with bytes above 127 are stored and found like any other.
    ZOT_NameHashTable<int> table;
    table.AddItem(1, "\xff");
    table.AddItem(2, "");
    int value = 0;
    EXPECT_EQ(table.GetItem("\xff", &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(table.GetItem("", &value), 1);
    EXPECT_EQ(value, 2);
}

TEST(ZOT_NameHashTable, ManyNamesMatchAMap) {
    ZOT_NameHashTable<uint32_t> table;
    std::map<std::string, uint32_t> firstValue;
    for (uint32_t i = 0; i < 6000; ++i) {
        std::string name = "file" + std::to_string(i % 4000) + ".txt";
        ASSERT_EQ(table.AddItem(i, name.c_str()), 1);
        // Names 0 to 1999 are added twice. emplace keeps the first value, and lookups must answer
        // the same: file0.txt goes in with 0 and 4000 and answers 0.
        firstValue.emplace(name, i);
    }
    for (const auto& [name, expected] : firstValue) {
        uint32_t value = 0;
        ASSERT_EQ(table.GetItem(name.c_str(), &value), 1) << name;
        ASSERT_EQ(value, expected) << name;
    }
    uint32_t value = 0;
    EXPECT_EQ(table.GetItem("file4000.txt", &value), 0);
    EXPECT_EQ(table.GetItem("File1.txt", &value), 0);
}
