// ZOT_NameHashTable<T>: values by name in 256 list buckets (8-bit sum of the name's bytes).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>
#include <memory>
#include <new>

// Owns its bucket lists, items and name copies, never the values. No lock: the owner guards a shared
// table. Names compare exactly (case-sensitive); a lookup returns the value added first.
template <class T> class ZOT_NameHashTable : public ZOT_Object {
public:
    static constexpr uint32_t kBuckets = 256;

    ZOT_NameHashTable() = default;
    ZOT_NameHashTable(const ZOT_NameHashTable&) = delete;
    ZOT_NameHashTable& operator=(const ZOT_NameHashTable&) = delete;

    static uint32_t BucketOf(const char* name) {
        uint8_t sum = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
            sum = static_cast<uint8_t>(sum + *p);
        return sum;
    }

    // 0 for a null name or when memory runs out (nothing added).
    int AddItem(T data, const char* name) {
        if (!name) return 0;
        ZOT_List<T>* bucket = Bucket(BucketOf(name));
        return bucket ? bucket->AddItemToTail(data, name) : 0;
    }

    int GetItem(const char* name, T* outData) const {
        if (!name) return 0;
        const ZOT_List<T>* bucket = m_buckets[BucketOf(name)].get();
        return bucket ? bucket->GetItem(name, outData) : 0;
    }

    [[nodiscard]] uint32_t GetBucketsInUse() const { return m_bucketsInUse; }

    // Deletes every bucket list and leaves each bucket empty; the values are not the table's.
    void Clear() {
        for (auto& bucket : m_buckets)
            bucket.reset();
        m_bucketsInUse = 0;
    }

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
