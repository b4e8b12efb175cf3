// ZOT_FileProcWorker: one thread of a ZOT_FileProcessor, taking task numbers from it until none are
// left.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>

class ZOT_FileProcessor;

// Process status: 10 idle, 11 running, 1 completed, 0 failed (a task answered 0).
class ZOT_FileProcWorker : public ZOT_ThreadObj {
public:
    explicit ZOT_FileProcWorker(ZOT_FileProcessor* owner = nullptr) : m_owner(owner) {}
    ~ZOT_FileProcWorker() override { StopThread(); }
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_status.load(); }
    void SetProcessStatus(uint32_t status) { m_status.store(status); }
    uint32_t ThreadFunc() override;

private:
    ZOT_FileProcessor* m_owner;
    std::atomic<uint32_t> m_status{ZOT_THREAD_IDLE};
};
