/*
 * Samples processor, disk and memory figures, plus the space on a monitored root, into a report of
 * counters. StartProcess runs DoInit, which sets up the performance counters and the root, and
 * then Lock. ThreadFunc calls DoSample about once a period until the stop event is set. DoSample
 * passes its figures through Add, which filters them by the selected flags, and keeps the main
 * totals in atomics for other threads. DoInit has to succeed before DoSample does anything, and
 * both use the same performance monitor, so they must not overlap.
 */
#include "libkor/system/ZOT_SystemMonitor.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_PerfCounter.h"

#include <sys/statvfs.h>

#include <bit>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr double kWarningPercent = 90.0;

// The performance counters behind the report's activity counters, and the scale between them.
struct PerfSource {
    uint32_t perfType;
    uint32_t code;
    double divisor;
};

// Each perfType must be a single bit below bit 16, because its bit number picks the slot in
// m_perfIds. The divisor turns bytes into megabytes: 5242880 / 1048576 gives 5.0.
constexpr PerfSource kPerfSources[] = {
    {ZOT_PERF_PROCESSOR_TIME, ZOT_SYSMON_CPU_USAGE, 1.0},
    {ZOT_PERF_USER_TIME, ZOT_SYSMON_USER_CPU_USAGE, 1.0},
    {ZOT_PERF_PRIVILEGED_TIME, ZOT_SYSMON_KERNEL_CPU_USAGE, 1.0},
    {ZOT_PERF_DISK_TIME, ZOT_SYSMON_DISK_ACTIVITY, 1.0},
    {ZOT_PERF_DISK_READ_TIME, ZOT_SYSMON_DISK_READ_ACTIVITY, 1.0},
    {ZOT_PERF_DISK_WRITE_TIME, ZOT_SYSMON_DISK_WRITE_ACTIVITY, 1.0},
    {ZOT_PERF_DISK_BYTES, ZOT_SYSMON_DISK_TRANSFER, kMegabyte},
    {ZOT_PERF_DISK_READ_BYTES, ZOT_SYSMON_DISK_READ_RATE, kMegabyte},
    {ZOT_PERF_DISK_WRITE_BYTES, ZOT_SYSMON_DISK_WRITE_RATE, kMegabyte},
    {ZOT_PERF_DISK_TRANSFERS, ZOT_SYSMON_DISK_IOPS, 1.0},
    {ZOT_PERF_DISK_READS, ZOT_SYSMON_DISK_READ_IOPS, 1.0},
    {ZOT_PERF_DISK_WRITES, ZOT_SYSMON_DISK_WRITE_IOPS, 1.0},
};

} // namespace

ZOT_SystemMonitor::ZOT_SystemMonitor() {
    if (!m_report.IsValid()) SetValid(0);
}

ZOT_SystemMonitor::~ZOT_SystemMonitor() {
    // The thread runs this class's ThreadFunc on its members, so it has to end before they are
    // destroyed.
    StopThread("ZOT_SystemMonitor::~ZOT_SystemMonitor");
}

// Returns a copy, so the caller holds no lock while using it and DoInit may replace the root
// meanwhile.
std::string ZOT_SystemMonitor::GetRoot() const {
    std::lock_guard lock(m_rootLock);
    return m_root;
}

int ZOT_SystemMonitor::DoInit(uint32_t flags, const char* root, uint32_t* error) {
    if (!root || !*root) {
        if (error) *error = EINVAL;
        return 0;
    }
    // Zero selects every counter; otherwise unknown bits are dropped, so 0x100001 becomes 1.
    m_monitorFlags.store(flags ? flags & ZOT_SYSMON_ALL_COUNTERS : ZOT_SYSMON_ALL_COUNTERS);
    // A later DoInit finds the counters already registered and keeps their ids.
    if (m_perf.GetNumOfCounters() == 0) {
        for (const PerfSource& source : kPerfSources) {
            if (!m_perf.AddCounter(source.perfType, &m_perfIds[std::countr_zero(source.perfType)])) {
                if (error) *error = ENOMEM;
                return 0;
            }
        }
    }
    // Cleared until all steps are done, so after a failed Init DoSample returns 0 at once. The
    // previous root stays in place in that case.
    m_initCompleted.store(0);
    if (!m_perf.Init(root, error)) {
        m_statusCode.store(ZOT_SYSMON_STATUS_ERROR);
        return 0;
    }
    {
        std::lock_guard lock(m_rootLock);
        m_root = root;
    }
    m_initCompleted.store(1);
    return 1;
}

// Records one figure if its code is selected. An invalid figure is still stored, as 0.0 with
// status 5, so the selected counters gain one sample per round and their rings stay in step.
void ZOT_SystemMonitor::Add(uint32_t code, double value, int valid, uint64_t time) {
    if ((m_monitorFlags.load() & code) == 0) return;
    ZOT_SystemMonitorCounter* counter = m_report.GetCounter(code);
    if (!counter) return;
    counter->AddValue(valid ? value : 0.0, time);
    counter->SetRepStatus(valid ? 1 : 5);
}

int ZOT_SystemMonitor::DoSample() {
    if (!m_initCompleted.load()) return 0;
    // One timestamp serves the whole round, so samples of different counters can be matched by
    // time.
    const uint64_t now = ZOT_GetAbsTime();
    uint32_t error = 0;
    // A failure here does not end the round: disk space is still measured, and the error goes into
    // the status and text below.
    const int ok = m_perf.CollectData(&error);

    for (const PerfSource& source : kPerfSources) {
        ZOT_PerfMonCounter* counter = nullptr;
        const int found = m_perf.GetCounter(m_perfIds[std::countr_zero(source.perfType)], &counter);
        // The test on found comes first because counter stays null when the lookup fails.
        const int valid = found && counter->IsValueValid();
        Add(source.code, valid ? counter->GetValue() / source.divisor : 0.0, valid, now);
    }

    const uint64_t total = m_perf.GetTotalMemory();
    const uint64_t available = m_perf.GetAvailableMemory();
    // A total of zero counts as unreadable, which also keeps the division below from dividing by
    // zero.
    const int memValid = ok && total > 0;
    const double usage =
        memValid ? static_cast<double>(total - available) * 100.0 / static_cast<double>(total) : 0.0;
    if (memValid) {
        m_totalMemory.store(total);
        m_freeMemory.store(available);
        // Adding 0.5 before the cast rounds to the nearest percent: 42.6 becomes 43.1 and is
        // stored as 43.
        m_memoryUsage.store(static_cast<uint32_t>(usage + 0.5));
        // The installed total becomes the default scale of the three memory sizes, used until a
        // counter has a maximum of its own.
        for (uint32_t code : {ZOT_SYSMON_TOTAL_MEMORY, ZOT_SYSMON_USED_MEMORY, ZOT_SYSMON_FREE_MEMORY})
            m_report.GetCounter(code)->SetDefaultMaxValue(static_cast<double>(total) / kMegabyte);
    }
    Add(ZOT_SYSMON_TOTAL_MEMORY, static_cast<double>(total) / kMegabyte, memValid, now);
    Add(ZOT_SYSMON_MEMORY_USAGE, usage, memValid, now);
    Add(ZOT_SYSMON_USED_MEMORY, static_cast<double>(total - available) / kMegabyte, memValid, now);
    Add(ZOT_SYSMON_FREE_MEMORY, static_cast<double>(available) / kMegabyte, memValid, now);

    // Space as df shows it: free is what an unprivileged user may still use.
    struct statvfs vfs;
    // The root is copied first, so its lock is not held during the system call. A file system that
    // reports no blocks is treated as invalid.
    const int spaceValid = statvfs(GetRoot().c_str(), &vfs) == 0 && vfs.f_blocks > 0;
    uint64_t diskTotal = 0, diskFree = 0, diskUsed = 0;
    if (spaceValid) {
        diskTotal = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        diskFree = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        diskUsed = static_cast<uint64_t>(vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize;
        m_totalDiskSpace.store(diskTotal);
        m_freeDiskSpace.store(diskFree);
        for (uint32_t code :
             {ZOT_SYSMON_TOTAL_DISK_SPACE, ZOT_SYSMON_USED_DISK_SPACE, ZOT_SYSMON_FREE_DISK_SPACE})
            m_report.GetCounter(code)->SetDefaultMaxValue(static_cast<double>(diskTotal) / kMegabyte);
    }
    // Blocks reserved for privileged users are in neither used nor free, so the share is taken of
    // used + free, not of the total. With 1000 blocks, 300 free and 250 of them available, used is
    // 700 and the result is 700 * 100 / 950, about 73.7 %.
    const double diskUsage =
        diskUsed + diskFree ? static_cast<double>(diskUsed) * 100.0 / static_cast<double>(diskUsed + diskFree)
                            : 0.0;
    Add(ZOT_SYSMON_TOTAL_DISK_SPACE, static_cast<double>(diskTotal) / kMegabyte, spaceValid, now);
    Add(ZOT_SYSMON_DISK_SPACE_USAGE, diskUsage, spaceValid, now);
    Add(ZOT_SYSMON_USED_DISK_SPACE, static_cast<double>(diskUsed) / kMegabyte, spaceValid, now);
    Add(ZOT_SYSMON_FREE_DISK_SPACE, static_cast<double>(diskFree) / kMegabyte, spaceValid, now);

    // Processor usage is read back from the report, so it is the last stored sample, while memory
    // usage is the local figure and counts even if its counter is not selected.
    const double cpu = m_report.GetCpuUsage();
    uint32_t status = ZOT_SYSMON_STATUS_NORMAL;
    // A read failure takes precedence over the load levels; a failed disk space query does not
    // change the status.
    if (!ok)
        status = ZOT_SYSMON_STATUS_ERROR;
    else if (cpu >= kWarningPercent || usage >= kWarningPercent)
        status = ZOT_SYSMON_STATUS_WARNING;
    m_statusCode.store(status);
    m_report.SetRepStatus(status);
    char text[64];
    if (ok)
        snprintf(text, sizeof(text), "CPU %.1f %%, Memory %.1f %%", cpu, usage);
    else
        snprintf(text, sizeof(text), "Cannot read system statistics (ERR:%" PRIu32 ")", error);
    m_report.SetText(text);
    return ok;
}

uint32_t ZOT_SystemMonitor::ThreadFunc() {
    ZOT_PerfCounter clock;
    DoSample();
    // The zero wait checks for a stop between samples, even when sampling takes longer than the
    // period and no pause is left.
    while (GetStopEvent()->Wait(0) != ZOT_WAIT_OBTAINED) {
        const uint64_t elapsed = clock.GetTimeMs();
        if (elapsed >= kSamplePeriodMs) {
            // Restarted before the sample, so sampling time counts towards the period: a 200 ms
            // sample leaves about 800 ms to wait.
            clock.Start();
            DoSample();
            continue;
        }
        // Cannot wrap, since elapsed is below the period here. At 950 ms the wait is 50 ms, and it
        // is at most 100 ms in one go.
        const uint64_t left = kSamplePeriodMs - elapsed;
        if (GetStopEvent()->Wait(static_cast<uint32_t>(left < 100 ? left : 100)) == ZOT_WAIT_OBTAINED) break;
    }
    return 1;
}

int ZOT_SystemMonitor::StartProcess(uint32_t flags, const char* root, uint32_t* error) {
    std::lock_guard lock(m_startLock);
    // Checked before DoInit, which would otherwise change the performance monitor under a sampling
    // thread.
    if (IsRunning()) {
        if (error) *error = EBUSY;
        return 0;
    }
    if (!DoInit(flags, root, error)) return 0;
    // Stored ahead of Lock and set back to idle if Lock fails.
    m_processStatus.store(ZOT_THREAD_RUNNING);
    if (!Lock(error)) {
        m_processStatus.store(ZOT_THREAD_IDLE);
        return 0;
    }
    return 1;
}

int ZOT_SystemMonitor::StopAll() {
    // Holding the lock while the thread ends keeps StartProcess out. The sampling code does not
    // take this lock, so waiting for it here cannot deadlock.
    std::lock_guard lock(m_startLock);
    StopThread("ZOT_SystemMonitor::StopAll");
    m_processStatus.store(ZOT_THREAD_IDLE);
    return 1;
}
