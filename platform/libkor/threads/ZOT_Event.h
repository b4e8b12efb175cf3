// ZOT_Event: owning wrapper of a platform event (manual-reset); stop events and job signals use it.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cstdint>

// Not copied. An invalid wrapper (no platform object) answers 0 to every operation.
class ZOT_Event : public ZOT_VirtualEvent, public ZOT_SyncObject, public ZOT_Object {
public:
    // Flags as ZOT_CreateEvent takes them; logs "Cannot create ZOT_VirtualEvent" and stays invalid
    // without a platform event.
    ZOT_Event(int manualReset = 1, int initialState = 0);
    // Takes ownership of a platform event made elsewhere (null gives an invalid wrapper, logged).
    explicit ZOT_Event(ZOT_VirtualEvent* platform);
    ~ZOT_Event() override;
    ZOT_Event(const ZOT_Event&) = delete;
    ZOT_Event& operator=(const ZOT_Event&) = delete;

    void Destroy() override { delete this; }

    // 1 signalled, 15 time-out, 0 without a platform event.
    uint32_t Wait(uint32_t timeoutMs) override { return m_platform ? m_platform->Wait(timeoutMs) : 0; }
    int Set() override { return m_platform ? m_platform->Set() : 0; }
    int Reset() override { return m_platform ? m_platform->Reset() : 0; }
    int IsSet() override { return m_platform ? m_platform->IsSet() : 0; }

    uint32_t SyncWait(uint32_t timeoutMs) override { return Wait(timeoutMs); }
    int SyncRelease() override { return Set(); }

private:
    ZOT_VirtualEvent* m_platform;
};
