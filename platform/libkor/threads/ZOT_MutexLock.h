// ZOT_MutexLock: holds a ZOT_Mutex for one scope (infinite wait), so every return path unlocks it.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"

class ZOT_MutexLock {
public:
    explicit ZOT_MutexLock(ZOT_Mutex& mutex)
        : m_mutex(mutex), m_locked(mutex.Lock(ZOT_INFINITE) == ZOT_WAIT_OBTAINED) {}
    ~ZOT_MutexLock() {
        if (m_locked) m_mutex.Unlock();
    }
    ZOT_MutexLock(const ZOT_MutexLock&) = delete;
    ZOT_MutexLock& operator=(const ZOT_MutexLock&) = delete;

    // False only when the mutex is invalid (the lock could not be taken).
    [[nodiscard]] bool IsLocked() const { return m_locked; }

private:
    ZOT_Mutex& m_mutex;
    bool m_locked;
};
