// ZOT_SystemMonitorReport: the system monitor's counters — one per measured quantity — and the
// newest value of each, as the server status shows them.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/system/ZOT_SystemMonitorCounter.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Holds one counter for every code of ZOT_SystemMonitorCounter from construction to destruction, so
// a counter pointer handed out stays good for the report's life. The counters lock themselves; the
// getters may be called from any thread while the monitor adds samples.
class ZOT_SystemMonitorReport : public ZOT_Object {
public:
    ZOT_SystemMonitorReport();
    ~ZOT_SystemMonitorReport() override;
    ZOT_SystemMonitorReport(const ZOT_SystemMonitorReport&) = delete;
    ZOT_SystemMonitorReport& operator=(const ZOT_SystemMonitorReport&) = delete;

    // Items: data = a counter (owned), id = its code, name = its name; in code order.
    [[nodiscard]] const ZOT_List<ZOT_SystemMonitorCounter*>* GetCounters() const { return &m_counters; }
    // The counter of one code, null for a code that is not a single known bit.
    [[nodiscard]] ZOT_SystemMonitorCounter* GetCounter(uint32_t code) const;

    // Newest samples, 0.0 while a counter has none. Memory in megabytes, rates in megabytes per
    // second, activities and usages in percent, IOPS in operations per second.
    [[nodiscard]] double GetCpuUsage() const { return Last(ZOT_SYSMON_CPU_USAGE); }
    [[nodiscard]] double GetFreeMemory() const { return Last(ZOT_SYSMON_FREE_MEMORY); }
    [[nodiscard]] double GetMemoryUsage() const { return Last(ZOT_SYSMON_MEMORY_USAGE); }
    [[nodiscard]] double GetDiskActivity() const { return Last(ZOT_SYSMON_DISK_ACTIVITY); }
    [[nodiscard]] double GetDiskReadActivity() const { return Last(ZOT_SYSMON_DISK_READ_ACTIVITY); }
    [[nodiscard]] double GetDiskWriteActivity() const { return Last(ZOT_SYSMON_DISK_WRITE_ACTIVITY); }
    [[nodiscard]] double GetDiskIops() const { return Last(ZOT_SYSMON_DISK_IOPS); }
    [[nodiscard]] double GetDiskReadIops() const { return Last(ZOT_SYSMON_DISK_READ_IOPS); }
    [[nodiscard]] double GetDiskWriteIops() const { return Last(ZOT_SYSMON_DISK_WRITE_IOPS); }
    [[nodiscard]] double GetDiskRate() const { return Last(ZOT_SYSMON_DISK_TRANSFER); }
    [[nodiscard]] double GetDiskReadRate() const { return Last(ZOT_SYSMON_DISK_READ_RATE); }
    [[nodiscard]] double GetDiskWriteRate() const { return Last(ZOT_SYSMON_DISK_WRITE_RATE); }

    [[nodiscard]] ZOT_SystemMonitorCounter* GetCpuUsageCounter() const {
        return GetCounter(ZOT_SYSMON_CPU_USAGE);
    }
    [[nodiscard]] ZOT_SystemMonitorCounter* GetDiskActivityCounter() const {
        return GetCounter(ZOT_SYSMON_DISK_ACTIVITY);
    }
    [[nodiscard]] ZOT_SystemMonitorCounter* GetDiskIopsCounter() const {
        return GetCounter(ZOT_SYSMON_DISK_IOPS);
    }
    [[nodiscard]] ZOT_SystemMonitorCounter* GetDiskRateCounter() const {
        return GetCounter(ZOT_SYSMON_DISK_TRANSFER);
    }

    // Samples held by the first counter; 0 for an empty list.
    [[nodiscard]] uint32_t GetTotalValues() const;

    [[nodiscard]] uint32_t GetRepStatus() const { return m_repStatus.load(); }
    void SetRepStatus(uint32_t status) { m_repStatus.store(status); }
    // A short status text (at most 63 characters are kept).
    [[nodiscard]] std::string GetText() const;
    void SetText(const char* text);

private:
    static constexpr uint32_t kCounterCount = 20;

    [[nodiscard]] double Last(uint32_t code) const;

    ZOT_SystemMonitorCounter* m_byBit[kCounterCount] = {};
    ZOT_List<ZOT_SystemMonitorCounter*> m_counters;
    std::atomic<uint32_t> m_repStatus{10};
    mutable std::mutex m_textLock;
    char m_text[64] = {};
};
