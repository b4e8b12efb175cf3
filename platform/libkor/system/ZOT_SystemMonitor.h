// ZOT_SystemMonitor: the server's system monitor — a thread that samples processor, memory and disk
// activity once a second, and the total and free space of a monitored root, into a report.
#pragma once

#include "libkor/system/ZOT_PerfMonitor.h"
#include "libkor/system/ZOT_SystemMonitorReport.h"
#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Status values (the kind of the server status's system view).
enum : uint32_t {
    ZOT_SYSMON_STATUS_NONE = 0,    // nothing sampled yet
    ZOT_SYSMON_STATUS_NORMAL = 3,  // sampled, load below the warning level
    ZOT_SYSMON_STATUS_WARNING = 4, // processor or memory usage at or above 90 %
    ZOT_SYSMON_STATUS_ERROR = 5,   // the statistics could not be read
};

// Lifecycle: StartProcess (status 11 while the thread samples), StopAll (back to 10). The figures and
// the report may be read from any thread at any time. The performance monitor belongs to the
// sampling thread while it runs: set its source folder only while the monitor is stopped.
class ZOT_SystemMonitor : public ZOT_ThreadObj {
public:
    ZOT_SystemMonitor();
    ~ZOT_SystemMonitor() override;

    // Samples the counters whose codes are set in flags (0: all) for the disk that holds root, on a
    // new thread, the first sample at once. 0 with an errno-style error when it already runs
    // (EBUSY), root is empty (EINVAL), the statistics do not read or the thread cannot start.
    int StartProcess(uint32_t flags, const char* root, uint32_t* error);
    // Stops the sampling thread (within about 100 ms) and waits for it. 1.
    int StopAll();

    // Worker steps, also for tests that drive the monitor without its thread (never while it runs):
    // DoInit prepares the performance monitor for root, DoSample takes one sample of every selected
    // counter (1 when the statistics read).
    int DoInit(uint32_t flags, const char* root, uint32_t* error);
    int DoSample();

    uint32_t ThreadFunc() override;

    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode.load(); }
    [[nodiscard]] int IsInitCompleted() const { return m_initCompleted.load(); }
    [[nodiscard]] uint32_t GetMonitorFlags() const { return m_monitorFlags.load(); }
    // Physical memory (bytes), its part available to new work, and the share in use (percent).
    [[nodiscard]] uint64_t GetTotalMemory() const { return m_totalMemory.load(); }
    [[nodiscard]] uint64_t GetFreeMemory() const { return m_freeMemory.load(); }
    [[nodiscard]] uint32_t GetMemoryUsage() const { return m_memoryUsage.load(); }
    // The root's file system: its size and the space an unprivileged user may still use (bytes).
    [[nodiscard]] uint64_t GetTotalDiskSpace() const { return m_totalDiskSpace.load(); }
    [[nodiscard]] uint64_t GetFreeDiskSpace() const { return m_freeDiskSpace.load(); }
    // The monitored root ("" before DoInit).
    [[nodiscard]] std::string GetRoot() const;

    ZOT_PerfMonitor* GetPerfMonitor() { return &m_perf; }
    ZOT_SystemMonitorReport* GetReport() { return &m_report; }

    // Sampling period of the thread in milliseconds.
    static constexpr uint32_t kSamplePeriodMs = 1000;

private:
    void Add(uint32_t code, double value, int valid, uint64_t time);

    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    std::atomic<uint32_t> m_statusCode{ZOT_SYSMON_STATUS_NONE};
    std::atomic<int> m_initCompleted{0};
    std::atomic<uint32_t> m_monitorFlags{ZOT_SYSMON_ALL_COUNTERS};
    std::atomic<uint64_t> m_totalMemory{0};
    std::atomic<uint64_t> m_freeMemory{0};
    std::atomic<uint32_t> m_memoryUsage{0};
    std::atomic<uint64_t> m_totalDiskSpace{0};
    std::atomic<uint64_t> m_freeDiskSpace{0};
    mutable std::mutex m_rootLock;
    std::string m_root;
    std::mutex m_startLock; // one StartProcess or StopAll at a time
    ZOT_PerfMonitor m_perf;
    uint32_t m_perfIds[16] = {}; // the performance counter of each type, by the type's bit
    ZOT_SystemMonitorReport m_report;
};
