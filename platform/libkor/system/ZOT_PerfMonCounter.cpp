/*
 * Maps a counter type to its object name, counter name and unit through one constant table. The
 * static lookups share Find, which returns the matching row or null, and each turns null into its
 * own marker for an unknown type. Nothing here changes after start-up, so the lookups depend on no
 * order of calls.
 */
#include "libkor/system/ZOT_PerfMonCounter.h"

namespace {

struct PerfCounterName {
    uint32_t type;
    const char* object;
    const char* counter;
    uint32_t units;
};

// A type is known exactly when it has a row here, so a new type needs its row before
// ZOT_PerfMonitor::AddCounter accepts it.
constexpr PerfCounterName kPerfNames[] = {
    {ZOT_PERF_PROCESSOR_TIME, "Processor", "% Processor Time", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_USER_TIME, "Processor", "% User Time", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_PRIVILEGED_TIME, "Processor", "% Privileged Time", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_COMMITTED_IN_USE, "Memory", "% Committed Bytes In Use", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_AVAILABLE_BYTES, "Memory", "Available Bytes", ZOT_PERF_UNIT_BYTES},
    {ZOT_PERF_DISK_TIME, "LogicalDisk", "% Disk Time", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_DISK_READ_TIME, "LogicalDisk", "% Disk Read Time", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_DISK_WRITE_TIME, "LogicalDisk", "% Disk Write Time", ZOT_PERF_UNIT_PERCENT},
    {ZOT_PERF_DISK_BYTES, "LogicalDisk", "Disk Bytes/sec", ZOT_PERF_UNIT_BYTES_PER_SEC},
    {ZOT_PERF_DISK_READ_BYTES, "LogicalDisk", "Disk Read Bytes/sec", ZOT_PERF_UNIT_BYTES_PER_SEC},
    {ZOT_PERF_DISK_WRITE_BYTES, "LogicalDisk", "Disk Write Bytes/sec", ZOT_PERF_UNIT_BYTES_PER_SEC},
    {ZOT_PERF_DISK_TRANSFERS, "LogicalDisk", "Disk Transfers/sec", ZOT_PERF_UNIT_OPS_PER_SEC},
    {ZOT_PERF_DISK_READS, "LogicalDisk", "Disk Reads/sec", ZOT_PERF_UNIT_OPS_PER_SEC},
    {ZOT_PERF_DISK_WRITES, "LogicalDisk", "Disk Writes/sec", ZOT_PERF_UNIT_OPS_PER_SEC},
};

// Compares whole values, although the types are single bits: 3 (1 and 2 combined) matches no row
// and gives null.
const PerfCounterName* Find(uint32_t type) {
    for (const PerfCounterName& entry : kPerfNames)
        if (entry.type == type) return &entry;
    return nullptr;
}

} // namespace

const char* ZOT_PerfMonCounter::GetObjectName(uint32_t type) {
    const PerfCounterName* entry = Find(type);
    return entry ? entry->object : "INV";
}

const char* ZOT_PerfMonCounter::GetCounterName(uint32_t type) {
    const PerfCounterName* entry = Find(type);
    return entry ? entry->counter : "INV";
}

// The unknown case needs a value of its own, because 0 is already the percent unit.
uint32_t ZOT_PerfMonCounter::GetUnits(uint32_t type) {
    const PerfCounterName* entry = Find(type);
    return entry ? entry->units : ZOT_PERF_UNIT_INVALID;
}

int ZOT_PerfMonCounter::IsKnownType(uint32_t type) {
    return Find(type) != nullptr;
}
