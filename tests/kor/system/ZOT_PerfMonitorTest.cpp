// The performance monitor over recorded snapshots of the kernel's statistics: the counter vocabulary,
// the figures of a snapshot pair, counters that wrapped and a device that vanished.
#include "libkor/system/ZOT_PerfMonitor.h"
#include "kor/PerfSnapshot.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives both the registration in Recorded and the comparison loop, so a type left out here would
// be neither added nor checked.
constexpr uint32_t kAllTypes[] = {
    ZOT_PERF_PROCESSOR_TIME,  ZOT_PERF_USER_TIME,       ZOT_PERF_PRIVILEGED_TIME,  ZOT_PERF_COMMITTED_IN_USE,
    ZOT_PERF_AVAILABLE_BYTES, ZOT_PERF_DISK_TIME,       ZOT_PERF_DISK_READ_TIME,   ZOT_PERF_DISK_WRITE_TIME,
    ZOT_PERF_DISK_BYTES,      ZOT_PERF_DISK_READ_BYTES, ZOT_PERF_DISK_WRITE_BYTES, ZOT_PERF_DISK_TRANSFERS,
    ZOT_PERF_DISK_READS,      ZOT_PERF_DISK_WRITES,
};

// A monitor with every counter, reading the snapshots written into one folder in turn.
class Recorded {
public:
    // Counters are registered before any Init, and their ids are kept by type because the monitor
    // looks counters up by id. The checks are EXPECT, as gtest's ASSERT macros cannot be used in a
    // constructor.
    Recorded() {
        for (uint32_t type : kAllTypes) {
            uint32_t id = 0;
            EXPECT_EQ(1, monitor.AddCounter(type, &id));
            ids[type] = id;
        }
        monitor.SetSourceFolder(dir.Path().c_str());
    }

    void Put(const perf_test::Snapshot& s) { perf_test::Write(dir.Path(), dir.Path(), s); }

    // Takes the first snapshot as the baseline, so Put must come before it. The error starts at 99
    // to prove that Init writes it both ways: 0 on success, ENOENT on failure.
    int Init() {
        uint32_t error = 99;
        const int ok = monitor.Init(dir.Path().c_str(), &error);
        EXPECT_EQ(ok ? 0u : static_cast<uint32_t>(ENOENT), error);
        return ok;
    }

    // Drops the error code; a test that wants to check it calls monitor.CollectData itself.
    int Collect() {
        uint32_t error = 99;
        return monitor.CollectData(&error);
    }

    // Returns null if the lookup fails. The caller must not free the pointer, which was handed out
    // by the monitor.
    ZOT_PerfMonCounter* Counter(uint32_t type) {
        ZOT_PerfMonCounter* counter = nullptr;
        EXPECT_EQ(1, monitor.GetCounter(ids[type], &counter));
        return counter;
    }

    // Declared before the monitor, so the folder object is destroyed after the monitor that was
    // pointed at its path.
    TempDir dir;
    ZOT_PerfMonitor monitor;
    std::map<uint32_t, uint32_t> ids;
};

} // namespace

// Valid types are single bits, so 3, which combines two of them, is as invalid as an unassigned
// bit. Units are 0 for percentages, 1 for bytes, 2 for bytes per second, 3 for operations per
// second, and all bits set for an invalid type.
TEST(ZOT_PerfMonCounter, TypeTableNamesUnitsAndInvalid) {
    const struct {
        uint32_t type;
        const char* object;
        const char* counter;
        uint32_t units;
    } cases[] = {
        {1, "Processor", "% Processor Time", 0},
        {4, "Processor", "% Privileged Time", 0},
        {16, "Memory", "% Committed Bytes In Use", 0},
        {64, "Memory", "Available Bytes", 1},
        {512, "LogicalDisk", "% Disk Write Time", 0},
        {2048, "LogicalDisk", "Disk Read Bytes/sec", 2},
        {8192, "LogicalDisk", "Disk Transfers/sec", 3},
        {32768, "LogicalDisk", "Disk Writes/sec", 3},
        {0, "INV", "INV", 0xFFFFFFFF},
        {8, "INV", "INV", 0xFFFFFFFF}, // a system monitor code without a performance counter
        {32, "INV", "INV", 0xFFFFFFFF},
        {65536, "INV", "INV", 0xFFFFFFFF},
        {3, "INV", "INV", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        ZOT_PerfMonCounter counter(7, c.type);
        EXPECT_STREQ(c.object, counter.GetObjectName()) << c.type;
        EXPECT_STREQ(c.counter, counter.GetCounterName()) << c.type;
        EXPECT_EQ(c.units, counter.GetUnits()) << c.type;
    }
    ZOT_PerfMonitor monitor;
    // The 5 is a marker: a refused AddCounter must leave the caller's id untouched and register
    // nothing.
    uint32_t id = 5;
    EXPECT_EQ(0, monitor.AddCounter(8, &id));
    EXPECT_EQ(5u, id);
    EXPECT_EQ(0u, monitor.GetNumOfCounters());
}

TEST(ZOT_PerfMonitor, CounterDeltaCountsAcrossA32BitWrap) {
    EXPECT_EQ(5u, ZOT_PerfMonitor::CounterDelta(10, 15));
    // 296 steps from 4294967000 to 2^32 plus 200 after it make 496.
    EXPECT_EQ(496u, ZOT_PerfMonitor::CounterDelta(4294967000u, 200));
    EXPECT_EQ(10u, ZOT_PerfMonitor::CounterDelta(0xFFFFFFFFu, 9));
    // Beyond 32 bits a counter never wraps: going back means it restarted.
    EXPECT_EQ(0u, ZOT_PerfMonitor::CounterDelta(0x100000005ull, 3));
}

// Each case edits a fresh copy of the same two snapshots, uses the first for Init and the second
// for one collection, then compares every counter. The snapshots lie two seconds apart, so rates
// are the difference divided by 2.
TEST(ZOT_PerfMonitor, RecordedSnapshotPairsGiveTheExpectedFigures) {
    using perf_test::Snapshot;
    struct Case {
        const char* name;
        std::function<void(Snapshot&, Snapshot&)> edit;
        // False means that no disk counter may be valid, while processor and memory figures must
        // still match. With equal uptimes only the disk figures are lost, since processor shares
        // do not need the elapsed time.
        bool diskValid;
        std::map<uint32_t, double> changed; // figures that differ from the plain pair
    };
    const std::map<uint32_t, double> cpuAndMemory = {
        {ZOT_PERF_PROCESSOR_TIME, 53.3333},       {ZOT_PERF_USER_TIME, 40.0},
        {ZOT_PERF_PRIVILEGED_TIME, 13.3333},      {ZOT_PERF_COMMITTED_IN_USE, 50.0},
        {ZOT_PERF_AVAILABLE_BYTES, 2048000000.0},
    };
    // Over the two seconds, 100 reads give 50 per second, 4096 sectors of 512 bytes give 1048576
    // bytes per second, and 1000 ms of activity give 50 percent.
    const std::map<uint32_t, double> disk = {
        {ZOT_PERF_DISK_TIME, 50.0},
        {ZOT_PERF_DISK_READ_TIME, 10.0},
        {ZOT_PERF_DISK_WRITE_TIME, 50.0},
        {ZOT_PERF_DISK_BYTES, 1572864.0},
        {ZOT_PERF_DISK_READ_BYTES, 1048576.0},
        {ZOT_PERF_DISK_WRITE_BYTES, 524288.0},
        {ZOT_PERF_DISK_TRANSFERS, 100.0},
        {ZOT_PERF_DISK_READS, 50.0},
        {ZOT_PERF_DISK_WRITES, 50.0},
    };
    const Case cases[] = {
        {"plain pair", [](Snapshot&, Snapshot&) {}, true, {}},
        {"32-bit counters wrapped",
         [](Snapshot& a, Snapshot& b) {
             a.disk.readSectors = 4294967000u; // + 496 sectors
             b.disk.readSectors = 200;
             a.disk.writes = 0xFFFFFFFFu; // + 10 writes
             b.disk.writes = 9;
             // 500 ms up to the wrap and 500 after it give the plain pair's 1000 ms, so disk time
             // stays at 50 percent and is not listed as changed.
             a.disk.ioMs = 4294966796u; // + 1000 ms
             b.disk.ioMs = 500;
         },
         true,
         {{ZOT_PERF_DISK_READ_BYTES, 496 * 512 / 2.0},
          {ZOT_PERF_DISK_BYTES, (496 + 2048) * 512 / 2.0},
          {ZOT_PERF_DISK_WRITES, 5.0},
          {ZOT_PERF_DISK_TRANSFERS, 55.0}}},
        {"device vanished", [](Snapshot&, Snapshot& b) { b.hasDisk = false; }, false, {}},
        {"device appeared", [](Snapshot& a, Snapshot&) { a.hasDisk = false; }, false, {}},
        {"busier than the interval is capped",
         [](Snapshot&, Snapshot& b) { b.disk.writeMs = 200 + 7000; },
         true,
         {{ZOT_PERF_DISK_WRITE_TIME, 100.0}}},
        {"no time passed", [](Snapshot& a, Snapshot& b) { b.uptime = a.uptime; }, false, {}},
        {"idle processor",
         [](Snapshot& a, Snapshot& b) {
             // The copy has to come first, or it would overwrite the added idle time. With idle as
             // the only difference, all three processor shares are 0.
             b.cpu = a.cpu;
             b.cpu.idle += 400;
         },
         true,
         {{ZOT_PERF_PROCESSOR_TIME, 0.0}, {ZOT_PERF_USER_TIME, 0.0}, {ZOT_PERF_PRIVILEGED_TIME, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r;
        Snapshot a = perf_test::First(), b = perf_test::Second();
        c.edit(a, b);
        r.Put(a);
        ASSERT_EQ(1, r.Init());
        EXPECT_EQ(1, r.monitor.IsQueryInitialized());
        EXPECT_EQ(1, r.monitor.IsPdhLibLoaded());
        // The name is known after Init even in the case whose first snapshot has no disk figures.
        EXPECT_STREQ("testdisk", r.monitor.GetDiskName());
        r.Put(b);
        ASSERT_EQ(1, r.Collect());
        // Not listed: not valid.
        std::map<uint32_t, double> expected = cpuAndMemory;
        if (c.diskValid) expected.insert(disk.begin(), disk.end());
        // Assigned by index because insert would keep the plain pair's figure for a type already
        // present.
        for (const auto& [type, value] : c.changed)
            expected[type] = value;
        for (uint32_t type : kAllTypes) {
            ZOT_PerfMonCounter* counter = r.Counter(type);
            ASSERT_NE(nullptr, counter);
            // The count rises once per collection, even for a counter whose value came out
            // invalid; Init does not add to it.
            EXPECT_EQ(1u, counter->GetUpdateCount());
            const auto found = expected.find(type);
            // An invalid counter must also read 0.0, so no stale or half-computed figure shows
            // through.
            if (found == expected.end()) {
                EXPECT_EQ(0, counter->IsValueValid()) << counter->GetCounterName();
                EXPECT_EQ(0.0, counter->GetValue()) << counter->GetCounterName();
            } else {
                EXPECT_EQ(1, counter->IsValueValid()) << counter->GetCounterName();
                EXPECT_NEAR(found->second, counter->GetValue(), 0.001) << counter->GetCounterName();
            }
        }
    }
}

// A rate needs two successive snapshots with the device. The first round lacks it, the second only
// supplies a new baseline, and the third yields 10 reads in one second.
TEST(ZOT_PerfMonitor, VanishedDeviceCountsAgainAfterTwoSnapshotsWithIt) {
    Recorded r;
    ZOT_CaptureLogSink log;
    r.monitor.SetVerboseMessages(1);
    perf_test::Snapshot s = perf_test::First();
    r.Put(s);
    ASSERT_EQ(1, r.Init());
    const std::vector<bool> present = {false, true, true};
    const std::vector<int> valid = {0, 0, 1};
    for (size_t i = 0; i < present.size(); ++i) {
        s.uptime += 1.0;
        s.disk.reads += 10;
        // Idle time has to advance each round so that the processor counter has a difference to
        // work on and stays valid throughout.
        s.cpu.idle += 100;
        s.hasDisk = present[i];
        r.Put(s);
        EXPECT_EQ(1, r.Collect()) << i;
        EXPECT_EQ(valid[i], r.Counter(ZOT_PERF_DISK_READS)->IsValueValid()) << i;
        EXPECT_EQ(1, r.Counter(ZOT_PERF_PROCESSOR_TIME)->IsValueValid()) << i;
    }
    EXPECT_DOUBLE_EQ(10.0, r.Counter(ZOT_PERF_DISK_READS)->GetValue());
    EXPECT_TRUE(log.Contains("device testdisk is gone", 4));
}

TEST(ZOT_PerfMonitor, MissingSourcesFailInitAndCollection) {
    Recorded r;
    // Nothing written: no statistics at all.
    EXPECT_EQ(0, r.Init());
    EXPECT_EQ(0, r.monitor.IsQueryInitialized());
    uint32_t error = 0;
    // Collecting without a successful Init is refused with EINVAL, distinct from the ENOENT of a
    // missing source.
    EXPECT_EQ(0, r.monitor.CollectData(&error));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), error);

    // Statistics without the device's entry: processor and memory only.
    r.Put(perf_test::First());
    std::filesystem::remove_all(r.dir.File("sys"));
    ZOT_CaptureLogSink log;
    // The same monitor can be initialised again after a failed attempt, and a missing disk does
    // not make Init fail.
    ASSERT_EQ(1, r.Init());
    EXPECT_STREQ("", r.monitor.GetDiskName());
    EXPECT_TRUE(log.Contains("disk counters are not available", 4));
    r.Put(perf_test::Second());
    // Removed again after the second Put, so that this snapshot has no device entry either.
    std::filesystem::remove_all(r.dir.File("sys"));
    EXPECT_EQ(1, r.Collect());
    EXPECT_EQ(0, r.Counter(ZOT_PERF_DISK_TIME)->IsValueValid());
    EXPECT_NEAR(53.3333, r.Counter(ZOT_PERF_PROCESSOR_TIME)->GetValue(), 0.001);

    // The memory statistics disappear: the collection fails and says so.
    std::filesystem::remove(r.dir.File("proc/meminfo"));
    EXPECT_EQ(0, r.monitor.CollectData(&error));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), error);
    // A failed collection must leave the memory counter invalid, not showing an earlier figure as
    // current.
    EXPECT_EQ(0, r.Counter(ZOT_PERF_AVAILABLE_BYTES)->IsValueValid());
}

// Reads the machine's own statistics, so only bounds can be checked. Available memory is a level,
// not a rate, and is therefore valid even when the collection follows Init at once.
TEST(ZOT_PerfMonitor, LiveSystemReads) {
    ZOT_PerfMonitor monitor;
    uint32_t id = 0;
    ASSERT_EQ(1, monitor.AddCounter(ZOT_PERF_AVAILABLE_BYTES, &id));
    uint32_t error = 0;
    ASSERT_EQ(1, monitor.Init("/", &error));
    EXPECT_GT(monitor.GetTotalMemory(), 0u);
    EXPECT_LE(monitor.GetAvailableMemory(), monitor.GetTotalMemory());
    ASSERT_EQ(1, monitor.CollectData(&error));
    ZOT_PerfMonCounter* counter = nullptr;
    ASSERT_EQ(1, monitor.GetCounter(id, &counter));
    EXPECT_EQ(1, counter->IsValueValid());
    EXPECT_GT(counter->GetValue(), 0.0);
}
