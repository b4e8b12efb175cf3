// ZOT_PerfMonitor: processor, memory and block-device counters computed from two snapshots of the
// kernel's statistics (/proc/stat, /proc/meminfo, /proc/diskstats, /proc/uptime), for the disk that
// holds a monitored root (found through its device number in /sys/dev/block).
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/system/ZOT_PerfMonCounter.h"

#include <cstdint>
#include <string>

// One reading of the kernel's statistics; a part that could not be read keeps its ok flag false.
struct tagZOT_PERF_SNAPSHOT {
    bool cpuOk = false;
    uint64_t cpuTotal = 0;  // every tick of the "cpu" line but guest time (already in user)
    uint64_t cpuIdle = 0;   // idle + iowait
    uint64_t cpuUser = 0;   // user + nice
    uint64_t cpuSystem = 0; // system + irq + softirq
    bool memOk = false;
    uint64_t memTotal = 0; // bytes
    uint64_t memAvailable = 0;
    uint64_t committed = 0;
    uint64_t commitLimit = 0;
    bool diskOk = false; // the device's row was present
    uint64_t reads = 0;
    uint64_t readSectors = 0; // 512-byte units whatever the device's sector size
    uint64_t readMs = 0;
    uint64_t writes = 0;
    uint64_t writeSectors = 0;
    uint64_t writeMs = 0;
    uint64_t ioMs = 0; // time the device was busy
    bool uptimeOk = false;
    double uptime = 0.0; // seconds since boot: the clock of the snapshots
};

// Reads from the live system, or from a folder of recorded files laid out the same way
// (<folder>/proc/stat, <folder>/sys/dev/block/<major>:<minor>/uevent, ...). Counters keep the
// value of the last collection; rates and busy shares need two snapshots, so the first collection
// after Init gives them. A 32-bit counter that wrapped between snapshots is counted across the wrap;
// a device that vanished gives not-valid disk counters until it has been seen twice again.
// Not thread-safe: one owner drives it.
class ZOT_PerfMonitor : public ZOT_Object {
public:
    ZOT_PerfMonitor() = default;
    ~ZOT_PerfMonitor() override;
    ZOT_PerfMonitor(const ZOT_PerfMonitor&) = delete;
    ZOT_PerfMonitor& operator=(const ZOT_PerfMonitor&) = delete;

    // Empty (the default): the live system.
    void SetSourceFolder(const char* folder) { m_source = folder ? folder : ""; }
    [[nodiscard]] const char* GetSourceFolder() const { return m_source.c_str(); }

    // Finds the block device that holds root and takes the first snapshot. 1 when the processor and
    // memory statistics read (the disk is optional: without it the disk counters stay not valid);
    // 0 with an errno-style error otherwise.
    int Init(const char* root, uint32_t* error);
    // Takes a new snapshot and updates every counter from the change since the previous one. 1 when
    // the processor and memory statistics read; 0 (error set) otherwise, counters marked not valid.
    int CollectData(uint32_t* error);
    // Forgets the snapshots and the device; the counters stay.
    void Close();

    // Adds a counter of the type under the list's next id. 0 for a type outside the table.
    int AddCounter(uint32_t type, uint32_t* outId);
    int GetCounter(uint32_t id, ZOT_PerfMonCounter** counter) const {
        return m_counters.GetItem(id, counter);
    }
    // Items: data = the counter (owned), id = its id, name = its counter name.
    ZOT_List<ZOT_PerfMonCounter*>* GetCounterList() { return &m_counters; }
    [[nodiscard]] uint32_t GetNumOfCounters() const { return m_counters.Count(); }

    // 1 once Init read the statistics (there is no separate library to load on this system).
    [[nodiscard]] int IsQueryInitialized() const { return m_initialized; }
    [[nodiscard]] int IsPdhLibLoaded() const { return m_initialized; }
    [[nodiscard]] int IsAddCounterFuncSet() const { return 1; }
    [[nodiscard]] int GetVerboseMessages() const { return m_verbose; }
    void SetVerboseMessages(int flag) { m_verbose = flag; }

    // The block device found by Init ("" without one) and its number.
    [[nodiscard]] const char* GetDiskName() const { return m_diskName.c_str(); }
    // Physical memory of the last snapshot, in bytes (0 before one read).
    [[nodiscard]] uint64_t GetTotalMemory() const { return m_last.memTotal; }
    [[nodiscard]] uint64_t GetAvailableMemory() const { return m_last.memAvailable; }

    // The difference cur - prev of a kernel counter; across a 32-bit wrap when prev still fits in 32
    // bits, else 0 (the counter restarted).
    static uint64_t CounterDelta(uint64_t prev, uint64_t cur);

private:
    std::string SourcePath(const char* path) const { return m_source + path; }
    void TakeSnapshot(tagZOT_PERF_SNAPSHOT* snapshot) const;
    double Compute(uint32_t type, const tagZOT_PERF_SNAPSHOT& prev, const tagZOT_PERF_SNAPSHOT& cur,
                   int* valid) const;

    std::string m_source;
    std::string m_diskName;
    int m_initialized = 0;
    int m_verbose = 0;
    tagZOT_PERF_SNAPSHOT m_last;
    ZOT_List<ZOT_PerfMonCounter*> m_counters;
};
