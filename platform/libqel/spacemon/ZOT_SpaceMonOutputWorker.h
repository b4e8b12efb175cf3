// ZOT_SpaceMonOutputWorker: a thread of the disk space monitor engine that runs the actions of the monitors
// (e-mail, commands), so that an action that waits never stalls the sampling.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>

class ZOT_SpaceMonCtrl;

// Owned and started by its controller, which outlives it; stops within about 100 ms of a request
// unless a task is running.
class ZOT_SpaceMonOutputWorker : public ZOT_ThreadObj {
public:
    ZOT_SpaceMonOutputWorker(ZOT_SpaceMonCtrl* ctrl, uint32_t workerId)
        : m_ctrl(ctrl), m_workerId(workerId) {}
    ~ZOT_SpaceMonOutputWorker() override {
        StopThread("ZOT_SpaceMonOutputWorker::~ZOT_SpaceMonOutputWorker");
    }

    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetWorkerId() const { return m_workerId; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }

private:
    ZOT_SpaceMonCtrl* m_ctrl;
    uint32_t m_workerId;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
};
