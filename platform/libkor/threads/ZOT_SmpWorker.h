// ZOT_SmpWorker: one thread of the worker pool; takes tasks from the pool's input queue and runs them.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

#include <cstdint>

class ZOT_SmpLoader;

// Created, started and stopped by its ZOT_SmpLoader, which outlives it.
class ZOT_SmpWorker : public ZOT_ThreadObj {
public:
    ZOT_SmpWorker(ZOT_SmpLoader* loader, uint32_t workerId);
    ~ZOT_SmpWorker() override;

    // Runs tasks until the stop event is set, waiting at most 100 ms at a time for one.
    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetWorkerId() const { return m_workerId; }

private:
    ZOT_SmpLoader* m_loader;
    uint32_t m_workerId;
};
