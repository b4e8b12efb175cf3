#include "libqel/classify/ZOT_ClsCatHash.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// An allocator that records every request, standing in for a memory pool.
struct CountingPool {
    std::vector<std::unique_ptr<char[]>> blocks;
    uint64_t bytes = 0;
    static void* Alloc(void* context, uint32_t length) {
        auto* pool = static_cast<CountingPool*>(context);
        pool->blocks.emplace_back(new char[length + 1]);
        pool->bytes += length;
        return pool->blocks.back().get() + 1; // deliberately odd addresses
    }
};

} // namespace

TEST(ZOT_ClsCatHash, GetCreatesOnceAndBothLookupsAgree) {
    CountingPool pool;
    ZOT_ClsCatHash table(CountingPool::Alloc, &pool);
    tagZOT_CLS_CATEGORY* a = table.Get("JPG", 3, 7);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(tagZOT_CLS_CATEGORY), 0u);
    EXPECT_STREQ(a->name, "JPG");
    EXPECT_EQ(a->count, 0u);
    EXPECT_EQ(a->size, 0u);
    EXPECT_EQ(a->order, 7u);
    EXPECT_EQ(table.Get("JPG", 3, 9), a); // found, order of the first creation kept
    EXPECT_EQ(a->order, 7u);
    EXPECT_EQ(table.Find("JPG", 3), a);
    EXPECT_EQ(table.Find("JP", 2), nullptr);
    EXPECT_EQ(table.Find("JPGX", 3), a); // the length decides, not the terminator
    tagZOT_CLS_CATEGORY* viaBase = nullptr;
    ASSERT_EQ(table.GetItem("JPG", &viaBase), 1);
    EXPECT_EQ(viaBase, a);
    EXPECT_EQ(table.GetCount(), 1u);
    EXPECT_EQ(pool.blocks.size(), 1u);
    EXPECT_EQ(ZOT_ClsCatHash::From(&table), &table);

    tagZOT_CLS_CATEGORY* empty = table.Get("", 0, 0); // an empty label is a category like any other
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->name, "");
    EXPECT_EQ(table.GetCount(), 2u);
}

// Labels whose bytes add up to the same sum share one bucket of the name table; the private index
// must still tell them apart, keep creation order and grow past its first size.
TEST(ZOT_ClsCatHash, ManyCollidingLabels) {
    ZOT_ClsCatHash table;
    std::vector<std::string> labels;
    std::string base = "ABCDEFG";
    do
        labels.push_back(base);
    while (std::next_permutation(base.begin(), base.end()) && labels.size() < 3000);
    for (size_t i = 0; i < labels.size(); ++i) {
        tagZOT_CLS_CATEGORY* c = table.Get(labels[i].c_str(), static_cast<uint32_t>(labels[i].size()), i);
        ASSERT_NE(c, nullptr);
        c->count = static_cast<uint32_t>(i);
    }
    ASSERT_EQ(table.GetCount(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        tagZOT_CLS_CATEGORY* c = table.Find(labels[i].c_str(), static_cast<uint32_t>(labels[i].size()));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->count, i);
        EXPECT_EQ(table.GetCategories()[i], c);
        tagZOT_CLS_CATEGORY* viaBase = nullptr;
        ASSERT_EQ(table.GetItem(labels[i].c_str(), &viaBase), 1);
        EXPECT_EQ(viaBase, c);
    }
    std::vector<tagZOT_CLS_CATEGORY*> array(5);
    EXPECT_EQ(ZOT_ClsCatHash::CollectCategories(&table, array.data(), 5), 5u);
    EXPECT_EQ(array[4], table.GetCategories()[4]);
    ZOT_NameHashTable<tagZOT_CLS_CATEGORY*> plain;
    EXPECT_EQ(ZOT_ClsCatHash::CollectCategories(&plain, array.data(), 5), 0u);
    EXPECT_EQ(ZOT_ClsCatHash::From(&plain), nullptr);
}

TEST(ZOT_ClsCatHash, RefusesWhatCannotBeStored) {
    ZOT_CaptureLogSink log;
    ZOT_ClsCatHash table;
    std::string huge(40000, 'x');
    EXPECT_EQ(table.Get(huge.c_str(), static_cast<uint32_t>(huge.size()), 0), nullptr);
    EXPECT_TRUE(log.Contains("category label too long", 5));
    EXPECT_EQ(table.Get(nullptr, 0, 0), nullptr);

    // An allocator that runs dry: the failure is reported and nothing half-made stays behind.
    ZOT_ClsCatHash dry([](void*, uint32_t) -> void* { return nullptr; }, nullptr);
    EXPECT_EQ(dry.Get("A", 1, 0), nullptr);
    EXPECT_EQ(dry.GetCount(), 0u);
    EXPECT_EQ(dry.Find("A", 1), nullptr);
    EXPECT_TRUE(log.Contains("Cannot alloc", 5));
}
