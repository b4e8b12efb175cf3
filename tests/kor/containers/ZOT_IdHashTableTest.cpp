/*
 * Checks that the table finds ids that share a bucket, keeps the first value added for an id, and
 * counts the buckets in use. Two tests use hand-picked ids; the last one adds thousands of
 * pseudo-random ids to the table and to a std::map, then looks up the whole id range in both.
 */
#include "libkor/containers/ZOT_IdHashTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>

TEST(ZOT_IdHashTable, IdsSharingABucketAreEachFound) {
    ZOT_IdHashTable<uint32_t> table;
    // The bucket is the low ten bits of the id: 1029 is 1024 + 5 and 2053 is 2048 + 5, so both
    // land with 5.
    EXPECT_EQ(ZOT_IdHashTable<uint32_t>::BucketOf(5), ZOT_IdHashTable<uint32_t>::BucketOf(1029));
    ASSERT_EQ(table.AddItem(50u, 5), 1);
    ASSERT_EQ(table.AddItem(10290u, 1029), 1);
    EXPECT_EQ(table.GetBucketsInUse(), 1u);
    struct Case {
        uint32_t id;
        int found;
        uint32_t value;
    } cases[] = {
        {5, 1, 50}, {1029, 1, 10290}, {2053, 0, 0} /* same bucket, absent */, {6, 0, 0} /* no bucket */};
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(table.GetItem(c.id, &value), c.found) << c.id;
        EXPECT_EQ(value, c.value) << c.id;
    }
}

TEST(ZOT_IdHashTable, EdgeIdsAndDuplicates) {
    ZOT_IdHashTable<const char*> table;
    table.AddItem("zero", 0);
    table.AddItem("max", 0xFFFFFFFF);
    table.AddItem("1023", 1023);
    table.AddItem("second zero", 0);
    EXPECT_EQ(table.GetBucketsInUse(), 2u) << "0xFFFFFFFF shares bucket 1023";
    const char* value = nullptr;
    EXPECT_EQ(table.GetItem(0, &value), 1);
    EXPECT_STREQ(value, "zero") << "the first added wins";
    EXPECT_EQ(table.GetItem(0xFFFFFFFF, &value), 1);
    EXPECT_STREQ(value, "max");
    EXPECT_EQ(table.GetItem(1023, &value), 1);
    EXPECT_STREQ(value, "1023");
}

TEST(ZOT_IdHashTable, ManyIdsMatchAMap) {
    std::mt19937 rng(7);
    ZOT_IdHashTable<uint32_t> table;
    std::map<uint32_t, uint32_t> firstValue;
    std::set<uint32_t> buckets;
    for (uint32_t i = 0; i < 20000; ++i) {
        // The fixed seed repeats the same ids in each run; 20000 draws from 50000 ids leave many
        // ids absent, so misses are tested as well.
        uint32_t id = rng() % 50000;
        ASSERT_EQ(table.AddItem(i, id), 1);
        // emplace ignores an id that is already present, which mirrors the table: a repeated add
        // returns 1, yet lookups keep giving the first value.
        firstValue.emplace(id, i);
        buckets.insert(id & 0x3FF);
    }
    EXPECT_EQ(table.GetBucketsInUse(), buckets.size());
    for (uint32_t id = 0; id < 50000; ++id) {
        uint32_t value = 0xDEAD;
        auto it = firstValue.find(id);
        ASSERT_EQ(table.GetItem(id, &value), it != firstValue.end() ? 1 : 0) << id;
        if (it != firstValue.end()) {
            ASSERT_EQ(value, it->second) << id;
        }
    }
}
