// ZOT_ClsCatHash: the category table of a classification, a name hash table with a fast private index.
#pragma once

#include "libkor/containers/ZOT_NameHashTable.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <cstdint>
#include <memory>
#include <vector>

// Readers see a ZOT_NameHashTable<tagZOT_CLS_CATEGORY*> (256 buckets by byte sum). The classifier
// adds and finds categories through an open-addressing index with a strong hash instead, because
// byte sums of short labels crowd into few buckets; it also keeps the categories in the order they
// were created, so a list can be built without walking buckets.
//
// Category records and their labels are allocated through the allocator given to the constructor
// (a memory pool: they then live as long as that pool), or from the table's own blocks. Not
// thread-safe.
class ZOT_ClsCatHash : public ZOT_NameHashTable<tagZOT_CLS_CATEGORY*> {
public:
    // Hands out `length` bytes that stay valid as long as the categories are used; null when out of
    // memory. Requests never exceed 32768 bytes.
    using Allocator = void* (*)(void* context, uint32_t length);

    // Without an allocator the table keeps the records in its own blocks.
    explicit ZOT_ClsCatHash(Allocator allocator = nullptr, void* context = nullptr);
    ~ZOT_ClsCatHash() override;
    ZOT_ClsCatHash(const ZOT_ClsCatHash&) = delete;
    ZOT_ClsCatHash& operator=(const ZOT_ClsCatHash&) = delete;

    // The category of a label, or null.
    [[nodiscard]] tagZOT_CLS_CATEGORY* Find(const char* label, uint32_t length) const;
    // The category of a label, created empty (count and size 0) when missing; null when memory runs
    // out. order is the natural order key of a new category.
    tagZOT_CLS_CATEGORY* Get(const char* label, uint32_t length, uint64_t order);

    // Every category, in the order they were created.
    [[nodiscard]] const std::vector<tagZOT_CLS_CATEGORY*>& GetCategories() const { return m_categories; }
    [[nodiscard]] uint32_t GetCount() const { return static_cast<uint32_t>(m_categories.size()); }

    // Forgets every category (and frees the table's own blocks); records taken from a memory pool
    // stay in that pool until it is cleared.
    void Clear();

    // The table behind a ZOT_NameHashTable pointer when it is one of ours, else null.
    static const ZOT_ClsCatHash* From(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table);
    // Copies up to `count` category pointers of a table into the array, in creation order; returns
    // the number copied (0 for a table that is not a category table).
    static uint32_t CollectCategories(const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table,
                                      tagZOT_CLS_CATEGORY** array, uint32_t count);

private:
    struct Slot {
        uint64_t hash;
        tagZOT_CLS_CATEGORY* category; // null: empty slot
    };
    void* Allocate(uint32_t length);
    bool Grow();

    Allocator m_allocator;
    void* m_context;
    std::vector<std::unique_ptr<char[]>> m_blocks; // own storage when there is no pool
    uint32_t m_blockUsed = 0;
    std::vector<tagZOT_CLS_CATEGORY*> m_categories;
    std::vector<Slot> m_slots; // power-of-two size, at most half full
};
