// ZOT_SystemMonitorCounter: one measured quantity of the system monitor — its code, name, icon, maxima
// and a ring of the last 60 samples.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <mutex>

// Counter codes (one bit each, so that a set of counters fits in one flags word).
enum : uint32_t {
    ZOT_SYSMON_CPU_USAGE = 1,
    ZOT_SYSMON_USER_CPU_USAGE = 2,
    ZOT_SYSMON_KERNEL_CPU_USAGE = 4,
    ZOT_SYSMON_TOTAL_MEMORY = 8,
    ZOT_SYSMON_MEMORY_USAGE = 16,
    ZOT_SYSMON_USED_MEMORY = 32,
    ZOT_SYSMON_FREE_MEMORY = 64,
    ZOT_SYSMON_DISK_ACTIVITY = 128,
    ZOT_SYSMON_DISK_READ_ACTIVITY = 256,
    ZOT_SYSMON_DISK_WRITE_ACTIVITY = 512,
    ZOT_SYSMON_DISK_TRANSFER = 1024,
    ZOT_SYSMON_DISK_READ_RATE = 2048,
    ZOT_SYSMON_DISK_WRITE_RATE = 4096,
    ZOT_SYSMON_DISK_IOPS = 8192,
    ZOT_SYSMON_DISK_READ_IOPS = 16384,
    ZOT_SYSMON_DISK_WRITE_IOPS = 32768,
    ZOT_SYSMON_TOTAL_DISK_SPACE = 65536,
    ZOT_SYSMON_DISK_SPACE_USAGE = 131072,
    ZOT_SYSMON_USED_DISK_SPACE = 262144,
    ZOT_SYSMON_FREE_DISK_SPACE = 524288,
    ZOT_SYSMON_ALL_COUNTERS = 0xFFFFF,
};

// One sample: when it was taken (100-ns units since 1601), its value, and a spare word.
struct tagZOT_SYSTEM_COUNTER_VALUE {
    uint64_t time;
    double value;
    uint64_t reserved;
};
static_assert(sizeof(tagZOT_SYSTEM_COUNTER_VALUE) == 24);

// Thread-safe: the monitor thread adds samples while status requests read them; every member takes
// the counter's own lock, and samples are handed out by value.
class ZOT_SystemMonitorCounter : public ZOT_Object {
public:
    static constexpr uint32_t kMaxValueCount = 60;

    // defaultMax: the scale used while no maximum is known (GetNormalizedMaxValue).
    explicit ZOT_SystemMonitorCounter(uint32_t counterType = 0, double defaultMax = 100.0);
    ZOT_SystemMonitorCounter(const ZOT_SystemMonitorCounter&) = delete;
    ZOT_SystemMonitorCounter& operator=(const ZOT_SystemMonitorCounter&) = delete;

    // "CPU Usage", ... for the codes above; "INV" for any other.
    static const char* GetName(uint32_t counterType);
    // The clients' resource path of the counter's icon; the ram disk icon for an unknown code.
    static const char* GetIconName(uint32_t counterType);
    [[nodiscard]] const char* GetName() const { return GetName(m_counterType); }
    [[nodiscard]] const char* GetIconName() const { return GetIconName(m_counterType); }

    [[nodiscard]] uint32_t GetCounterType() const { return m_counterType; }
    static constexpr uint32_t GetMaxValueCount() { return kMaxValueCount; }

    // How many of the newest samples a view shows (1-60; default 60).
    [[nodiscard]] uint32_t GetValueCount() const;
    void SerValueCount(uint32_t count);

    // Samples held (0-60) and the ring slot of the newest one.
    [[nodiscard]] uint32_t GetTotalValues() const;
    [[nodiscard]] uint32_t GetLastIndex() const;

    [[nodiscard]] uint32_t GetRepStatus() const;
    void SetRepStatus(uint32_t status);

    // Stores a sample in the next ring slot (the oldest one once 60 are held) and raises the maximum
    // when the value exceeds it.
    void AddValue(double value, uint64_t time);
    // The sample in ring slot index (0-59); a zero sample for a slot not filled yet or out of range.
    [[nodiscard]] tagZOT_SYSTEM_COUNTER_VALUE GetValue(uint32_t index) const;
    // The newest value; 0.0 while there is none.
    [[nodiscard]] double GetLastValue() const;
    // The newest sample through out; 0 (out untouched) while there is none.
    int GetLastValue(tagZOT_SYSTEM_COUNTER_VALUE* out) const;

    [[nodiscard]] double GetMaxValue() const;
    void SetMaxValue(double value);
    [[nodiscard]] double GetDefaultMaxValue() const;
    void SetDefaultMaxValue(double value);
    // Fixes the scale: GetNormalizedMaxValue answers this value from now on.
    void SetFixedMaxValue(double value);
    [[nodiscard]] int IsFixedMaxValue() const;
    // The fixed maximum when set; else the maximum, or the default maximum while the maximum is 0.0.
    [[nodiscard]] double GetNormalizedMaxValue() const;

private:
    mutable std::mutex m_lock;
    const uint32_t m_counterType;
    uint32_t m_valueCount = kMaxValueCount;
    uint32_t m_totalValues = 0;
    uint32_t m_lastIndex = 0;
    uint32_t m_repStatus = 10;
    double m_maxValue = 0.0;
    double m_defaultMaxValue;
    double m_fixedMaxValue = 0.0;
    int m_fixedMax = 0;
    tagZOT_SYSTEM_COUNTER_VALUE m_values[kMaxValueCount] = {};
};
