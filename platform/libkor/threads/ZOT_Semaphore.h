// ZOT_Semaphore: owning wrapper of a platform counting semaphore with a maximum count.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cstdint>

// Not copied. An invalid wrapper (no platform object) answers 0 to every operation.
class ZOT_Semaphore : public ZOT_VirtualSemaphore, public ZOT_SyncObject, public ZOT_Object {
public:
    // Logs "Cannot create ZOT_VirtualSemaphore" and stays invalid without a platform semaphore.
    ZOT_Semaphore(uint32_t initialCount, uint32_t maxCount);
    // Takes ownership of a platform semaphore made elsewhere (null gives an invalid wrapper, logged).
    explicit ZOT_Semaphore(ZOT_VirtualSemaphore* platform);
    ~ZOT_Semaphore() override;
    ZOT_Semaphore(const ZOT_Semaphore&) = delete;
    ZOT_Semaphore& operator=(const ZOT_Semaphore&) = delete;

    void Destroy() override { delete this; }

    // 1 when a count was taken, 15 time-out, 0 without a platform semaphore.
    uint32_t Wait(uint32_t timeoutMs) override { return m_platform ? m_platform->Wait(timeoutMs) : 0; }
    // Count + 1; 0 at the maximum.
    int Release() override { return m_platform ? m_platform->Release() : 0; }
    uint32_t GetCount() override { return m_platform ? m_platform->GetCount() : 0; }

    uint32_t SyncWait(uint32_t timeoutMs) override { return Wait(timeoutMs); }
    int SyncRelease() override { return Release(); }

private:
    ZOT_VirtualSemaphore* m_platform;
};
