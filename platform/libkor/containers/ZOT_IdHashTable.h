// ZOT_IdHashTable<T>: values by 32-bit id in 1024 list buckets (low ten bits of the id).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>
#include <memory>
#include <new>

// Owns its bucket lists and items, never the values. No lock: the owner guards a shared table.
// Ids need not be unique; a lookup returns the value added first.
template <class T> class ZOT_IdHashTable : public ZOT_Object {
public:
    static constexpr uint32_t kBuckets = 1024;

    ZOT_IdHashTable() = default;
    ZOT_IdHashTable(const ZOT_IdHashTable&) = delete;
    ZOT_IdHashTable& operator=(const ZOT_IdHashTable&) = delete;

    static constexpr uint32_t BucketOf(uint32_t id) { return id & 0x3FF; }

    // 0 when memory runs out (nothing added).
    int AddItem(T data, uint32_t id) {
        ZOT_List<T>* bucket = Bucket(BucketOf(id));
        return bucket ? bucket->AddItemToTail(data, id) : 0;
    }

    int GetItem(uint32_t id, T* outData) const {
        const ZOT_List<T>* bucket = m_buckets[BucketOf(id)].get();
        return bucket ? bucket->GetItem(id, outData) : 0;
    }

    // Number of bucket lists created so far.
    [[nodiscard]] uint32_t GetBucketsInUse() const { return m_bucketsInUse; }

private:
    ZOT_List<T>* Bucket(uint32_t index) {
        if (!m_buckets[index]) {
            m_buckets[index].reset(new (std::nothrow) ZOT_List<T>(0));
            if (!m_buckets[index]) return nullptr;
            ++m_bucketsInUse;
        }
        return m_buckets[index].get();
    }

    std::unique_ptr<ZOT_List<T>> m_buckets[kBuckets];
    uint32_t m_bucketsInUse = 0;
};
