// ZOT_FileScannerW: one directory-scanning worker of a ZOT_FileScanner and the scan tasks it holds.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <atomic>
#include <cstdint>

// The count is changed by the worker and read by the scanner's pollers: an atomic word. The worker's
// thread and scanning loop come with the search engine.
class ZOT_FileScannerW : public ZOT_Object {
public:
    explicit ZOT_FileScannerW(uint32_t workerId = 0) : m_workerId(workerId) {}
    ZOT_FileScannerW(const ZOT_FileScannerW&) = delete;
    ZOT_FileScannerW& operator=(const ZOT_FileScannerW&) = delete;

    [[nodiscard]] uint32_t GetWorkerId() const { return m_workerId; }
    // Scan tasks the worker holds (taken, not finished).
    [[nodiscard]] uint32_t GetTaskCount() const { return m_taskCount.load(std::memory_order_relaxed); }
    void SetTaskCount(uint32_t count) { m_taskCount.store(count, std::memory_order_relaxed); }
    void AddTask() { m_taskCount.fetch_add(1, std::memory_order_relaxed); }
    // One task finished; never below 0.
    void TaskDone() {
        uint32_t count = m_taskCount.load(std::memory_order_relaxed);
        while (count && !m_taskCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
        }
    }

private:
    uint32_t m_workerId;
    std::atomic<uint32_t> m_taskCount{0};
};
