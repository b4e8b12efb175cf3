// ZOT_MemPool: interface of the platform's memory pools — many small buffers carved from large pages.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Event.h"

#include <cstdint>

// A pool is used by one thread at a time and is never copied. Buffers stay valid until the pool is
// cleared (ClearAll, Reset, Init) or destroyed, unless a pool takes single buffers back (ReleaseBuffer).
class ZOT_MemPool : public ZOT_Object {
public:
    ZOT_MemPool() = default;
    ~ZOT_MemPool() override = default;
    ZOT_MemPool(const ZOT_MemPool&) = delete;
    ZOT_MemPool& operator=(const ZOT_MemPool&) = delete;

    // Prepares the pool for use (drops anything held); nonzero when it is ready.
    virtual int Init() = 0;
    // Frees every page; every buffer handed out becomes invalid. Nonzero.
    virtual int ClearAll() = 0;
    // Returns the pool to its initial state; nonzero when it is ready for allocations again.
    virtual int Reset() = 0;
    // Length bytes (not aligned unless the pool says so), or null when the length is too large for
    // the pool or memory runs out.
    virtual char* AllocBuffer(uint32_t length) = 0;
    // Takes one buffer back where the pool supports it; 1 when it was taken, 0 otherwise.
    virtual int ReleaseBuffer(void* buffer) = 0;
    // Sum of the lengths of the buffers currently handed out.
    [[nodiscard]] virtual uint64_t GetAllocatedLength() const = 0;

    // Signalled while the pool is ready for allocations (set by Init and Reset).
    [[nodiscard]] ZOT_Event* GetReady() { return &m_ready; }

protected:
    ZOT_Event m_ready{1, 0};
};
