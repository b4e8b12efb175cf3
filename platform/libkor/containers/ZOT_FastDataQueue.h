// ZOT_FastDataQueue<T>: bounded producer/consumer queue — a ZOT_FastQueue<T> ring, a mutex and a
// counting semaphore.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_FastQueue.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libkor/threads/ZOT_Semaphore.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cstdint>

// Safe for any number of producers and consumers: the mutex guards the ring, the semaphore counts the
// values consumers may still take. A push onto a full queue fails and the caller keeps the value.
// Values still queued at destruction are not deleted.
template <class T> class ZOT_FastDataQueue : public ZOT_Object {
public:
    // Valid when the ring, the mutex and the semaphore were all created.
    explicit ZOT_FastDataQueue(uint32_t capacity)
        : m_semaphore(0, capacity == 0xFFFFFFFF ? capacity : capacity + 1), m_ring(capacity) {
        if (!m_ring.IsValid() || !m_mutex.IsValid() || !m_semaphore.IsValid()) SetValid(0);
    }
    ZOT_FastDataQueue(const ZOT_FastDataQueue&) = delete;
    ZOT_FastDataQueue& operator=(const ZOT_FastDataQueue&) = delete;

    // 1 when queued; 0 when full or the lock failed.
    int PushItem(T value) {
        {
            ZOT_MutexLock lock(m_mutex);
            if (!lock.IsLocked() || !m_ring.PushItem(value)) return 0;
        }
        m_semaphore.Release();
        return 1;
    }

    // Waits up to timeoutMs (ZOT_INFINITE: no limit) for a value: 1 and the oldest value, 0 when the
    // wait timed out. Drain with a zero time-out until it returns 0.
    int PopItem(uint32_t timeoutMs, T* outValue) {
        if (m_semaphore.Wait(timeoutMs) != ZOT_WAIT_OBTAINED) return 0;
        ZOT_MutexLock lock(m_mutex);
        return lock.IsLocked() && m_ring.PopItem(outValue);
    }

    [[nodiscard]] uint32_t Count() {
        ZOT_MutexLock lock(m_mutex);
        return m_ring.Count();
    }
    [[nodiscard]] uint32_t GetCapacity() const { return m_ring.GetCapacity(); }

private:
    ZOT_Mutex m_mutex;
    ZOT_Semaphore m_semaphore;
    ZOT_FastQueue<T> m_ring;
};
