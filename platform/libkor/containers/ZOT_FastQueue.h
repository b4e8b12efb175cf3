// ZOT_FastQueue<T>: fixed-capacity ring of values; never allocates after construction.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/log/ZOT_Report.h"

#include <cstdint>
#include <memory>
#include <new>

// No lock (ZOT_FastDataQueue adds one). Values still queued at destruction are not deleted.
// The indices wrap at the capacity, so order holds after any number of pushes.
template <class T> class ZOT_FastQueue : public ZOT_Object {
public:
    // Valid only when the slot array was allocated (capacity 0 holds nothing and is invalid too).
    explicit ZOT_FastQueue(uint32_t capacity) : m_capacity(capacity) {
        if (capacity) m_slots.reset(new (std::nothrow) T[capacity]);
        if (!m_slots) {
            ZOT_REPORT(5, "ZOT_FastQueue::ZOT_FastQueue: MemAlloc error.");
            SetValid(0);
            m_capacity = 0;
        }
    }
    ZOT_FastQueue(const ZOT_FastQueue&) = delete;
    ZOT_FastQueue& operator=(const ZOT_FastQueue&) = delete;

    // 0 when full: the caller keeps the value.
    int PushItem(T value) {
        if (m_count == m_capacity) return 0;
        m_slots[m_write] = value;
        m_write = Next(m_write);
        ++m_count;
        return 1;
    }
    // The oldest value; 0 when empty.
    int PopItem(T* outValue) {
        if (m_count == 0) return 0;
        if (outValue) *outValue = m_slots[m_read];
        m_read = Next(m_read);
        --m_count;
        return 1;
    }

    [[nodiscard]] uint32_t Count() const { return m_count; }
    [[nodiscard]] uint32_t GetCapacity() const { return m_capacity; }
    [[nodiscard]] uint32_t GetReadIndex() const { return m_read; }
    [[nodiscard]] uint32_t GetWriteIndex() const { return m_write; }

private:
    uint32_t Next(uint32_t index) const { return index + 1 == m_capacity ? 0 : index + 1; }

    std::unique_ptr<T[]> m_slots;
    uint32_t m_read = 0;  // slot of the oldest value
    uint32_t m_write = 0; // slot the next value goes to
    uint32_t m_count = 0;
    uint32_t m_capacity;
};
