// ZOT_Mutex: owning wrapper of a platform mutex (recursive, timed lock), the lock the system's code uses.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Sync.h"

#include <atomic>
#include <cstdint>

// Not copied; no locking of its own beyond the platform mutex. An invalid wrapper (no platform
// object) answers 0 to every operation.
class ZOT_Mutex : public ZOT_VirtualMutex, public ZOT_SyncObject, public ZOT_Object {
public:
    // Creates the platform mutex; logs "Cannot create ZOT_VirtualMutex" and stays invalid without one.
    ZOT_Mutex();
    // Takes ownership of a platform mutex made elsewhere (null gives an invalid wrapper, logged).
    explicit ZOT_Mutex(ZOT_VirtualMutex* platform);
    ~ZOT_Mutex() override;
    ZOT_Mutex(const ZOT_Mutex&) = delete;
    ZOT_Mutex& operator=(const ZOT_Mutex&) = delete;

    void Destroy() override { delete this; }

    // 1 locked, 15 time-out (ZOT_INFINITE waits without limit), 0 without a platform mutex.
    uint32_t Lock(uint32_t timeoutMs) override { return m_platform ? m_platform->Lock(timeoutMs) : 0; }
    // 1 released, 0 when the calling thread does not hold it. Counts the release first, while held.
    int Unlock() override {
        m_releases.fetch_add(1, std::memory_order_release);
        return m_platform ? m_platform->Unlock() : 0;
    }
    // Releases a hold that changed nothing of what the mutex guards: not counted.
    int UnlockUnchanged() { return m_platform ? m_platform->Unlock() : 0; }
    // Releases so far, read-only ones aside (nested ones too). What was built from the guarded data in one
    // hold is still current while this stays at the value read in that hold plus one (the hold's own
    // release): a reader can keep such a copy without taking the lock to check it.
    [[nodiscard]] uint64_t GetReleaseCount() const { return m_releases.load(std::memory_order_acquire); }

    uint32_t SyncWait(uint32_t timeoutMs) override { return Lock(timeoutMs); }
    int SyncRelease() override { return Unlock(); }

private:
    ZOT_VirtualMutex* m_platform;
    std::atomic<uint64_t> m_releases{0};
};
