// ZOT_DataQueue<T>: an unbounded ZOT_Queue<T> shared by producer and consumer threads.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_Queue.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libkor/threads/ZOT_Semaphore.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cstdint>

// The two synchronisation objects: a mutex that guards the queue, and a semaphore whose count is the
// number of values consumers may still take (so consumers sleep until a value arrives). Any number of
// producers and consumers; values are never deleted, not even those left at destruction.
template <class T> class ZOT_DataQueue : public ZOT_Object {
public:
    ZOT_DataQueue() {
        if (!m_mutex.IsValid() || !m_semaphore.IsValid()) SetValid(0);
    }
    ZOT_DataQueue(const ZOT_DataQueue&) = delete;
    ZOT_DataQueue& operator=(const ZOT_DataQueue&) = delete;

    // 1 when queued; 0 when the lock failed or memory ran out (the caller keeps the value).
    int PushItem(T data) {
        {
            ZOT_MutexLock lock(m_mutex);
            if (!lock.IsLocked() || !m_queue.PushItem(data)) return 0;
        }
        m_semaphore.Release();
        return 1;
    }

    // Waits up to timeoutMs for a value: 1 and the oldest value, or 0.
    int PopItem(uint32_t timeoutMs, T* outData) {
        if (m_semaphore.Wait(timeoutMs) != ZOT_WAIT_OBTAINED) return 0;
        ZOT_MutexLock lock(m_mutex);
        return lock.IsLocked() && m_queue.PopItem(outData);
    }

    [[nodiscard]] uint32_t Count() {
        ZOT_MutexLock lock(m_mutex);
        return m_queue.Count();
    }

private:
    // Declared first so that it goes last: the sync objects are destroyed before the queue.
    ZOT_Queue<T> m_queue;
    ZOT_Mutex m_mutex;
    ZOT_Semaphore m_semaphore{0, 0xFFFFFFFF};
};
