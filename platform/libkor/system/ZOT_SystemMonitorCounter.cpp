/*
 * Keeps the recent samples of one quantity in a fixed ring, together with the maxima that give a
 * view its scale, and maps counter codes to display names and icons. AddValue advances the ring
 * and raises the maximum, and the getters read slots, the newest sample or the scale. Instance
 * state that can change is guarded by one mutex, which is not recursive, so a method holding it
 * must not call another that locks. Each call is consistent in itself, but a sample may arrive
 * between two calls.
 */
#include "libkor/system/ZOT_SystemMonitorCounter.h"

namespace {

struct CounterName {
    uint32_t type;
    const char* name;
    const char* icon;
};

constexpr const char* kCpuIcon = ":/images/cpu_usage_16px.png";
constexpr const char* kMemIcon = ":/images/mem_usage_16px.png";
constexpr const char* kActivityIcon = ":/images/disk_activity_16px.png";
constexpr const char* kTransferIcon = ":/images/disk_transfer_16px.png";
constexpr const char* kIopsIcon = ":/images/disk_iops_16px.png";
constexpr const char* kDiskIcon = ":/images/hard_disk_16px.png";

// Looked up by code, so the order is free. A code without an entry here gets the fallback name and
// icon.
constexpr CounterName kNames[] = {
    {ZOT_SYSMON_CPU_USAGE, "CPU Usage", kCpuIcon},
    {ZOT_SYSMON_USER_CPU_USAGE, "User CPU Usage", kCpuIcon},
    {ZOT_SYSMON_KERNEL_CPU_USAGE, "Kernel CPU Usage", kCpuIcon},
    {ZOT_SYSMON_TOTAL_MEMORY, "Total Memory", kMemIcon},
    {ZOT_SYSMON_MEMORY_USAGE, "Memory Usage", kMemIcon},
    {ZOT_SYSMON_USED_MEMORY, "Used Memory", kMemIcon},
    {ZOT_SYSMON_FREE_MEMORY, "Free Memory", kMemIcon},
    {ZOT_SYSMON_DISK_ACTIVITY, "Disk Activity", kActivityIcon},
    {ZOT_SYSMON_DISK_READ_ACTIVITY, "Disk Read Activity", kActivityIcon},
    {ZOT_SYSMON_DISK_WRITE_ACTIVITY, "Disk Write Activity", kActivityIcon},
    {ZOT_SYSMON_DISK_TRANSFER, "Disk Transfer", kTransferIcon},
    {ZOT_SYSMON_DISK_READ_RATE, "Disk Read Rate", kTransferIcon},
    {ZOT_SYSMON_DISK_WRITE_RATE, "Disk Write Rate", kTransferIcon},
    {ZOT_SYSMON_DISK_IOPS, "Disk IOPS", kIopsIcon},
    {ZOT_SYSMON_DISK_READ_IOPS, "Disk Read IOPS", kIopsIcon},
    {ZOT_SYSMON_DISK_WRITE_IOPS, "Disk Write IOPS", kIopsIcon},
    {ZOT_SYSMON_TOTAL_DISK_SPACE, "Total Disk Space", kDiskIcon},
    {ZOT_SYSMON_DISK_SPACE_USAGE, "Disk Space Usage", kDiskIcon},
    {ZOT_SYSMON_USED_DISK_SPACE, "Used Disk Space", kDiskIcon},
    {ZOT_SYSMON_FREE_DISK_SPACE, "Free Disk Space", kDiskIcon},
};

// Matches the whole code, not single bits: 3, which combines two codes, finds nothing. The result
// points into the static table and must not be freed.
const CounterName* Find(uint32_t type) {
    for (const CounterName& entry : kNames)
        if (entry.type == type) return &entry;
    return nullptr;
}

} // namespace

ZOT_SystemMonitorCounter::ZOT_SystemMonitorCounter(uint32_t counterType, double defaultMax)
    : m_counterType(counterType), m_defaultMaxValue(defaultMax) {}

const char* ZOT_SystemMonitorCounter::GetName(uint32_t counterType) {
    const CounterName* entry = Find(counterType);
    return entry ? entry->name : "INV";
}

const char* ZOT_SystemMonitorCounter::GetIconName(uint32_t counterType) {
    const CounterName* entry = Find(counterType);
    return entry ? entry->icon : ":/images/ram_disk_16px.png";
}

uint32_t ZOT_SystemMonitorCounter::GetValueCount() const {
    std::lock_guard lock(m_lock);
    return m_valueCount;
}

// Clamps to 1-60: 0 becomes 1 and 75 becomes 60. Only the stored view size changes; the ring keeps
// its samples.
void ZOT_SystemMonitorCounter::SerValueCount(uint32_t count) {
    std::lock_guard lock(m_lock);
    m_valueCount = count == 0 ? 1 : count > kMaxValueCount ? kMaxValueCount : count;
}

uint32_t ZOT_SystemMonitorCounter::GetTotalValues() const {
    std::lock_guard lock(m_lock);
    return m_totalValues;
}

uint32_t ZOT_SystemMonitorCounter::GetLastIndex() const {
    std::lock_guard lock(m_lock);
    return m_lastIndex;
}

uint32_t ZOT_SystemMonitorCounter::GetRepStatus() const {
    std::lock_guard lock(m_lock);
    return m_repStatus;
}

void ZOT_SystemMonitorCounter::SetRepStatus(uint32_t status) {
    std::lock_guard lock(m_lock);
    m_repStatus = status;
}

void ZOT_SystemMonitorCounter::AddValue(double value, uint64_t time) {
    std::lock_guard lock(m_lock);
    // The first sample needs its own case because m_lastIndex starts at 0, and advancing it would
    // leave slot 0 empty. Later ones wrap: after slot 59, (59 + 1) % 60 gives 0, which overwrites
    // the oldest.
    m_lastIndex = m_totalValues == 0 ? 0 : (m_lastIndex + 1) % kMaxValueCount;
    m_values[m_lastIndex] = {time, value, 0};
    // Stops at 60, when every slot is filled; from then on only m_lastIndex moves.
    if (m_totalValues < kMaxValueCount) ++m_totalValues;
    // The maximum does not fall when its sample leaves the ring, so it covers all samples since it
    // was last set. It starts at 0.0, so negative values do not raise it.
    if (value > m_maxValue) m_maxValue = value;
}

// The index is a ring slot, not an age. The newest sample is at GetLastIndex; once the ring is
// full, the oldest is one slot further, modulo 60.
tagZOT_SYSTEM_COUNTER_VALUE ZOT_SystemMonitorCounter::GetValue(uint32_t index) const {
    std::lock_guard lock(m_lock);
    // Slots fill from 0 upwards, so before the first wrap a slot beyond the count is empty.
    if (index >= kMaxValueCount || index >= m_totalValues) return {};
    return m_values[index];
}

// A result of 0.0 may also be a real sample; the overload below tells the two apart.
double ZOT_SystemMonitorCounter::GetLastValue() const {
    std::lock_guard lock(m_lock);
    return m_totalValues ? m_values[m_lastIndex].value : 0.0;
}

// Copies value and time under one lock, so they belong to the same sample. A null out only asks
// whether there is one.
int ZOT_SystemMonitorCounter::GetLastValue(tagZOT_SYSTEM_COUNTER_VALUE* out) const {
    std::lock_guard lock(m_lock);
    if (m_totalValues == 0) return 0;
    if (out) *out = m_values[m_lastIndex];
    return 1;
}

double ZOT_SystemMonitorCounter::GetMaxValue() const {
    std::lock_guard lock(m_lock);
    return m_maxValue;
}

// May also lower the maximum, and later samples raise it from there. Setting 0.0 brings the
// default scale back until a larger value arrives.
void ZOT_SystemMonitorCounter::SetMaxValue(double value) {
    std::lock_guard lock(m_lock);
    m_maxValue = value;
}

double ZOT_SystemMonitorCounter::GetDefaultMaxValue() const {
    std::lock_guard lock(m_lock);
    return m_defaultMaxValue;
}

void ZOT_SystemMonitorCounter::SetDefaultMaxValue(double value) {
    std::lock_guard lock(m_lock);
    m_defaultMaxValue = value;
}

// Value and flag change under one lock, so a reader cannot see the flag with an older value. No
// method clears the flag again.
void ZOT_SystemMonitorCounter::SetFixedMaxValue(double value) {
    std::lock_guard lock(m_lock);
    m_fixedMaxValue = value;
    m_fixedMax = 1;
}

int ZOT_SystemMonitorCounter::IsFixedMaxValue() const {
    std::lock_guard lock(m_lock);
    return m_fixedMax;
}

double ZOT_SystemMonitorCounter::GetNormalizedMaxValue() const {
    std::lock_guard lock(m_lock);
    if (m_fixedMax) return m_fixedMaxValue;
    // An idle counter would otherwise give a scale of zero height. With a default of 10.0 the
    // answer is 10.0 until a sample of, say, 2.5 arrives, and 2.5 after it.
    return m_maxValue == 0.0 ? m_defaultMaxValue : m_maxValue;
}
