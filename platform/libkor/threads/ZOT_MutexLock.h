// ZOT_MutexLock: holds a ZOT_Mutex for one scope (infinite wait), so every return path unlocks it.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"

class ZOT_MutexLock {
public:
    // A hold that only reads: its release is not counted (ZOT_Mutex::UnlockUnchanged), so that what
    // others copied of the guarded data stays current. Nothing may change under it.
    struct ReadOnly {};

    explicit ZOT_MutexLock(ZOT_Mutex& mutex)
        : m_mutex(mutex), m_locked(mutex.Lock(ZOT_INFINITE) == ZOT_WAIT_OBTAINED) {}
    ZOT_MutexLock(ZOT_Mutex& mutex, ReadOnly) : ZOT_MutexLock(mutex) { m_readOnly = true; }
    ~ZOT_MutexLock() {
        if (!m_locked) return;
        if (m_readOnly)
            m_mutex.UnlockUnchanged();
        else
            m_mutex.Unlock();
    }
    ZOT_MutexLock(const ZOT_MutexLock&) = delete;
    ZOT_MutexLock& operator=(const ZOT_MutexLock&) = delete;

    // False only when the mutex is invalid (the lock could not be taken).
    [[nodiscard]] bool IsLocked() const { return m_locked; }

private:
    ZOT_Mutex& m_mutex;
    bool m_locked;
    bool m_readOnly = false;
};
