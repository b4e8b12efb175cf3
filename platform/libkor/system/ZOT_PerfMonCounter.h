// ZOT_PerfMonCounter: one performance counter of ZOT_PerfMonitor — its type (what it measures, named
// as the performance object and counter), unit and latest value.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

// Counter types; the same bits as the system monitor's counter codes where they measure the same.
enum : uint32_t {
    ZOT_PERF_PROCESSOR_TIME = 1,
    ZOT_PERF_USER_TIME = 2,
    ZOT_PERF_PRIVILEGED_TIME = 4,
    ZOT_PERF_COMMITTED_IN_USE = 16,
    ZOT_PERF_AVAILABLE_BYTES = 64,
    ZOT_PERF_DISK_TIME = 128,
    ZOT_PERF_DISK_READ_TIME = 256,
    ZOT_PERF_DISK_WRITE_TIME = 512,
    ZOT_PERF_DISK_BYTES = 1024,
    ZOT_PERF_DISK_READ_BYTES = 2048,
    ZOT_PERF_DISK_WRITE_BYTES = 4096,
    ZOT_PERF_DISK_TRANSFERS = 8192,
    ZOT_PERF_DISK_READS = 16384,
    ZOT_PERF_DISK_WRITES = 32768,
};

// Units of a counter's value.
enum : uint32_t {
    ZOT_PERF_UNIT_PERCENT = 0,
    ZOT_PERF_UNIT_BYTES = 1,
    ZOT_PERF_UNIT_BYTES_PER_SEC = 2,
    ZOT_PERF_UNIT_OPS_PER_SEC = 3,
    ZOT_PERF_UNIT_INVALID = 0xFFFFFFFF,
};

// Not thread-safe: its monitor's owner reads and updates it on one thread.
class ZOT_PerfMonCounter : public ZOT_Object {
public:
    ZOT_PerfMonCounter(uint32_t id, uint32_t type) : m_id(id), m_type(type) {}

    // "Processor", "Memory" or "LogicalDisk"; "INV" for an unknown type.
    static const char* GetObjectName(uint32_t type);
    // "% Processor Time", ...; "INV" for an unknown type.
    static const char* GetCounterName(uint32_t type);
    // One of the units above; ZOT_PERF_UNIT_INVALID (all bits set) for an unknown type.
    static uint32_t GetUnits(uint32_t type);
    // 1 for a type of the table.
    static int IsKnownType(uint32_t type);

    [[nodiscard]] const char* GetObjectName() const { return GetObjectName(m_type); }
    [[nodiscard]] const char* GetCounterName() const { return GetCounterName(m_type); }
    [[nodiscard]] uint32_t GetUnits() const { return GetUnits(m_type); }

    [[nodiscard]] uint32_t GetId() const { return m_id; }
    [[nodiscard]] uint32_t GetType() const { return m_type; }
    // How many collections have set a value (valid or not).
    [[nodiscard]] uint32_t GetUpdateCount() const { return m_updateCount; }
    [[nodiscard]] double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }
    // 1 when the last collection could compute the value (both snapshots held its source).
    [[nodiscard]] int IsValueValid() const { return m_valueValid; }

    // One collection's result: the value (0.0 when not valid) and its validity.
    void Update(double value, int valid) {
        m_value = valid ? value : 0.0;
        m_valueValid = valid;
        ++m_updateCount;
    }

private:
    uint32_t m_id;
    uint32_t m_type;
    uint32_t m_updateCount = 0;
    double m_value = 0.0;
    int m_valueValid = 0;
};
