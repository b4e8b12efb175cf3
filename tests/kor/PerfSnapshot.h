// PerfSnapshot: writes a recorded snapshot of the kernel's statistics (proc/stat, proc/meminfo,
// proc/diskstats, proc/uptime and the sys/dev/block entry of one device) into a folder, for the
// performance and system monitors to read in place of the live system.
#pragma once

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace perf_test {

struct Cpu {
    uint64_t user, nice, system, idle, iowait, irq, softirq, steal;
};

struct Disk {
    uint64_t reads, readSectors, readMs, writes, writeSectors, writeMs, ioMs;
};

struct Snapshot {
    Cpu cpu;
    uint64_t memTotalKb, memAvailableKb, commitLimitKb, committedKb;
    double uptime;
    bool hasDisk = true; // false: the device's row is missing (it vanished)
    Disk disk;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// The block device number of the file system that holds path.
inline std::string DeviceOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(0, stat(path.c_str(), &st));
    return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
}

// Writes snapshot s into folder, with the device of root named "testdisk" (and a neighbour whose name
// begins the same, so that only an exact name matches).
inline void Write(const std::string& folder, const std::string& root, const Snapshot& s) {
    const Cpu& c = s.cpu;
    WriteText(folder + "/proc/stat", "cpu  " + std::to_string(c.user) + " " + std::to_string(c.nice) + " " +
                                         std::to_string(c.system) + " " + std::to_string(c.idle) + " " +
                                         std::to_string(c.iowait) + " " + std::to_string(c.irq) + " " +
                                         std::to_string(c.softirq) + " " + std::to_string(c.steal) +
                                         " 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 12345\nctxt 999\n");
    WriteText(folder + "/proc/meminfo",
              "MemTotal:       " + std::to_string(s.memTotalKb) +
                  " kB\nMemFree:          100 kB\nMemAvailable:   " + std::to_string(s.memAvailableKb) +
                  " kB\nCommitLimit:    " + std::to_string(s.commitLimitKb) +
                  " kB\nCommitted_AS:   " + std::to_string(s.committedKb) + " kB\n");
    char uptime[64];
    snprintf(uptime, sizeof(uptime), "%.2f 100.00\n", s.uptime);
    WriteText(folder + "/proc/uptime", uptime);
    std::string stats = "   7       0 loop0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                        " 259       1 testdisk1 9 9 9 9 9 9 9 9 0 9 9 0 0 0 0 0 0\n";
    if (s.hasDisk) {
        const Disk& d = s.disk;
        stats += " 259       0 testdisk " + std::to_string(d.reads) + " 0 " + std::to_string(d.readSectors) +
                 " " + std::to_string(d.readMs) + " " + std::to_string(d.writes) + " 0 " +
                 std::to_string(d.writeSectors) + " " + std::to_string(d.writeMs) + " 0 " +
                 std::to_string(d.ioMs) + " 0 0 0 0 0 0 0\n";
    }
    WriteText(folder + "/proc/diskstats", stats);
    WriteText(folder + "/sys/dev/block/" + DeviceOf(root) + "/uevent",
              "MAJOR=259\nMINOR=0\nDEVNAME=testdisk\nDEVTYPE=disk\n");
}

// A pair of snapshots two seconds apart with round results: processor 53.33 % busy (40 % user,
// 13.33 % kernel), memory 75 % used with 2,000,000 kB available and half the commit limit committed,
// disk 50 % busy (10 % reading, 50 % writing), 2 MiB read and 1 MiB written (1.5 MiB/s), 100
// reads and 100 writes (100 operations per second).
inline Snapshot First() {
    return {{1000, 0, 500, 8000, 500, 0, 0, 0},      8000000, 2000000, 6000000, 3000000, 100.0, true,
            {1000, 20000, 300, 500, 10000, 200, 400}};
}
inline Snapshot Second() {
    return {{1600, 0, 700, 8600, 600, 0, 0, 0},        8000000, 2000000, 6000000, 3000000, 102.0, true,
            {1100, 24096, 500, 600, 12048, 1200, 1400}};
}

} // namespace perf_test
