// The system monitor: one sample from recorded statistics, and a live run of its thread.
#include "libkor/system/ZOT_SystemMonitor.h"
#include "kor/PerfSnapshot.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <future>

#include "common/WaitFor.h"

// Replays two recorded snapshots without the thread, so the expected figures are exact. DoInit
// takes the first as the baseline and DoSample works on what changed up to the second; the files
// must therefore be rewritten between the two calls.
TEST(ZOT_SystemMonitor, RecordedSnapshotsFillTheReport) {
    TempDir dir;
    ZOT_SystemMonitor monitor;
    // Set before DoInit, because the baseline has to come from the same folder as the later
    // sample.
    monitor.GetPerfMonitor()->SetSourceFolder(dir.Path().c_str());
    perf_test::Write(dir.Path(), dir.Path(), perf_test::First());
    uint32_t error = 99;
    ASSERT_EQ(1, monitor.DoInit(0, dir.Path().c_str(), &error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ(1, monitor.IsInitCompleted());
    // Flags of 0 passed to DoInit stand for the full set of counters.
    EXPECT_EQ(static_cast<uint32_t>(ZOT_SYSMON_ALL_COUNTERS), monitor.GetMonitorFlags());
    perf_test::Write(dir.Path(), dir.Path(), perf_test::Second());
    ASSERT_EQ(1, monitor.DoSample());

    ZOT_SystemMonitorReport* report = monitor.GetReport();
    // The total is the sum of the next two figures: 40 user plus 13.3333 kernel.
    EXPECT_NEAR(53.3333, report->GetCpuUsage(), 0.001);
    EXPECT_NEAR(40.0, report->GetCounter(ZOT_SYSMON_USER_CPU_USAGE)->GetLastValue(), 0.001);
    EXPECT_NEAR(13.3333, report->GetCounter(ZOT_SYSMON_KERNEL_CPU_USAGE)->GetLastValue(), 0.001);
    EXPECT_NEAR(75.0, report->GetMemoryUsage(), 0.001);
    // The recorded amounts are in kilobytes: 2000000 / 1024 gives 1953.125 megabytes for the
    // report, while the monitor's own getters further down give bytes, 2000000 * 1024.
    EXPECT_NEAR(2000000.0 / 1024, report->GetFreeMemory(), 0.001) << "megabytes";
    EXPECT_NEAR(8000000.0 / 1024, report->GetCounter(ZOT_SYSMON_TOTAL_MEMORY)->GetLastValue(), 0.001);
    EXPECT_NEAR(6000000.0 / 1024, report->GetCounter(ZOT_SYSMON_USED_MEMORY)->GetLastValue(), 0.001);
    // Activity does not add up the way rates and operations do. Reads at 10 and writes at 50 give
    // 50 overall, not 60, whereas 1.0 + 0.5 makes the rate 1.5 and 50 + 50 makes 100 operations.
    EXPECT_NEAR(50.0, report->GetDiskActivity(), 0.001);
    EXPECT_NEAR(10.0, report->GetDiskReadActivity(), 0.001);
    EXPECT_NEAR(50.0, report->GetDiskWriteActivity(), 0.001);
    EXPECT_NEAR(1.5, report->GetDiskRate(), 0.001) << "megabytes per second";
    EXPECT_NEAR(1.0, report->GetDiskReadRate(), 0.001);
    EXPECT_NEAR(0.5, report->GetDiskWriteRate(), 0.001);
    EXPECT_NEAR(100.0, report->GetDiskIops(), 0.001);
    EXPECT_NEAR(50.0, report->GetDiskReadIops(), 0.001);
    EXPECT_NEAR(50.0, report->GetDiskWriteIops(), 0.001);
    EXPECT_EQ(8000000ull * 1024, monitor.GetTotalMemory());
    EXPECT_EQ(2000000ull * 1024, monitor.GetFreeMemory());
    EXPECT_EQ(75u, monitor.GetMemoryUsage());
    // The root's file system is the live one.
    EXPECT_GT(monitor.GetTotalDiskSpace(), 0u);
    EXPECT_LE(monitor.GetFreeDiskSpace(), monitor.GetTotalDiskSpace());
    struct statvfs vfs;
    ASSERT_EQ(0, statvfs(dir.Path().c_str(), &vfs));
    // f_bavail leaves out the blocks reserved for root. The 256 MB margin allows for other
    // programs writing to the live disk between the two readings.
    EXPECT_NEAR(static_cast<double>(vfs.f_bavail) * vfs.f_frsize,
                static_cast<double>(monitor.GetFreeDiskSpace()), 256.0 * 1024 * 1024)
        << "free is what an unprivileged user may use";
    const double usage = report->GetCounter(ZOT_SYSMON_DISK_SPACE_USAGE)->GetLastValue();
    EXPECT_GT(usage, 0.0);
    EXPECT_LE(usage, 100.0);
    EXPECT_EQ(static_cast<uint32_t>(ZOT_SYSMON_STATUS_NORMAL), monitor.GetStatusCode());
    EXPECT_EQ(1u, report->GetTotalValues());
    EXPECT_EQ(1u, report->GetCpuUsageCounter()->GetRepStatus());

    // The device vanishes: its counters read 0 and say so, the others go on.
    perf_test::Snapshot third = perf_test::Second();
    // Built on the second snapshot, so the differences are just what is added here, over one more
    // second of uptime.
    third.uptime += 1.0;
    third.cpu.user += 900; // 90 % busy over 1000 ticks
    third.cpu.idle += 100;
    third.hasDisk = false;
    perf_test::Write(dir.Path(), dir.Path(), third);
    // A missing device is not a failed sample: the call still returns 1. The loss shows in the
    // counter's status, 5 instead of 1, and in the monitor's warning status.
    ASSERT_EQ(1, monitor.DoSample());
    EXPECT_EQ(0.0, report->GetDiskActivity());
    EXPECT_EQ(5u, report->GetDiskActivityCounter()->GetRepStatus());
    EXPECT_NEAR(90.0, report->GetCpuUsage(), 0.001);
    EXPECT_EQ(static_cast<uint32_t>(ZOT_SYSMON_STATUS_WARNING), monitor.GetStatusCode());
    EXPECT_EQ(2u, report->GetTotalValues());
}

TEST(ZOT_SystemMonitor, FlagsSelectTheSampledCounters) {
    TempDir dir;
    ZOT_SystemMonitor monitor;
    monitor.GetPerfMonitor()->SetSourceFolder(dir.Path().c_str());
    perf_test::Write(dir.Path(), dir.Path(), perf_test::First());
    uint32_t error = 0;
    ASSERT_EQ(1, monitor.DoInit(ZOT_SYSMON_CPU_USAGE | ZOT_SYSMON_FREE_MEMORY, dir.Path().c_str(), &error));
    perf_test::Write(dir.Path(), dir.Path(), perf_test::Second());
    ASSERT_EQ(1, monitor.DoSample());
    EXPECT_EQ(1u, monitor.GetReport()->GetCpuUsageCounter()->GetTotalValues());
    EXPECT_EQ(1u, monitor.GetReport()->GetCounter(ZOT_SYSMON_FREE_MEMORY)->GetTotalValues());
    // An unselected counter receives no samples, not zeros. Its getter still reads 0.0, so the
    // sample count is what tells "not measured" from "idle".
    EXPECT_EQ(0u, monitor.GetReport()->GetDiskRateCounter()->GetTotalValues());
    EXPECT_EQ(0.0, monitor.GetReport()->GetDiskRate());
}

// Both refusals must leave the monitor stopped: status 10 means stopped and 11 running. The folder
// is switched to an empty one between them, so that the second start has a usable root but finds
// no statistics.
TEST(ZOT_SystemMonitor, StartRefusesAnEmptyRootAndMissingStatistics) {
    ZOT_SystemMonitor monitor;
    uint32_t error = 0;
    EXPECT_EQ(0, monitor.StartProcess(0, "", &error));
    EXPECT_EQ(static_cast<uint32_t>(EINVAL), error);
    TempDir empty;
    monitor.GetPerfMonitor()->SetSourceFolder(empty.Path().c_str());
    EXPECT_EQ(0, monitor.StartProcess(0, "/", &error));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), error);
    EXPECT_EQ(10u, monitor.GetProcessStatus());
    EXPECT_EQ(0, monitor.IsRunning());
}

TEST(ZOT_SystemMonitorThreads, LiveRunSamplesInRangeAndStopsPromptly) {
    ZOT_SystemMonitor monitor;
    uint32_t error = 99;
    ASSERT_EQ(1, monitor.StartProcess(0, "/", &error)) << error;
    EXPECT_EQ(11u, monitor.GetProcessStatus());
    // A second start is refused with EBUSY and must not disturb the running thread, whose samples
    // are awaited next.
    EXPECT_EQ(0, monitor.StartProcess(0, "/", &error));
    EXPECT_EQ(static_cast<uint32_t>(EBUSY), error);

    ZOT_SystemMonitorReport* report = monitor.GetReport();
    // Three samples: the first at once, then one a second.
    ASSERT_TRUE(test_wait::WaitFor([&] { return report->GetTotalValues() >= 3; }))
        << "samples: " << report->GetTotalValues();
    EXPECT_EQ(11u, monitor.GetProcessStatus());
    const uint32_t status = monitor.GetStatusCode();
    // A warning is accepted because the machine running the test may offer no statistics for the
    // disk behind "/".
    EXPECT_TRUE(status == ZOT_SYSMON_STATUS_NORMAL || status == ZOT_SYSMON_STATUS_WARNING) << status;
    for (double percent : {report->GetCpuUsage(), report->GetMemoryUsage(), report->GetDiskActivity(),
                           report->GetDiskReadActivity(), report->GetDiskWriteActivity()}) {
        EXPECT_GE(percent, 0.0);
        EXPECT_LE(percent, 100.0);
    }
    EXPECT_GT(report->GetMemoryUsage(), 0.0);
    EXPECT_GT(report->GetFreeMemory(), 0.0);
    // Total memory is in bytes and the report in megabytes, hence the division; the added 1
    // absorbs rounding.
    EXPECT_LT(report->GetFreeMemory(), monitor.GetTotalMemory() / 1048576.0 + 1);
    for (double rate : {report->GetDiskRate(), report->GetDiskIops(), report->GetDiskReadRate(),
                        report->GetDiskWriteIops()})
        EXPECT_GE(rate, 0.0);
    EXPECT_EQ(1u, report->GetCpuUsageCounter()->GetRepStatus()) << "valid from the second snapshot on";
    EXPECT_GT(monitor.GetTotalDiskSpace(), 0u);
    EXPECT_GT(monitor.GetTotalMemory(), 0u);

    // Stopped right after a sample, a second before the next is due: a stop that waited for the end of the
    // period would take that sample first.
    const uint32_t before = report->GetTotalValues();
    ASSERT_TRUE(test_wait::WaitFor([&] { return report->GetTotalValues() > before; }));
    const uint32_t atStop = report->GetTotalValues();
    // StopAll runs on a second thread so that wait_for can report a stop that exceeds the test
    // patience.
    auto stopped = std::async(std::launch::async, [&] { return monitor.StopAll(); });
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(test_wait::kPatience)) << "StopAll did not return";
    EXPECT_EQ(1, stopped.get());
    EXPECT_EQ(report->GetTotalValues(), atStop) << "the stop waited for the next sample";
    EXPECT_EQ(10u, monitor.GetProcessStatus());
    EXPECT_EQ(0, monitor.IsRunning());
    const uint32_t samples = report->GetTotalValues();
    EXPECT_GE(samples, 3u);
    // Restartable after a stop.
    ASSERT_EQ(1, monitor.StartProcess(ZOT_SYSMON_CPU_USAGE, "/", &error));
    ASSERT_TRUE(test_wait::WaitFor([&] { return report->GetTotalValues() > samples; }));
    EXPECT_EQ(1, monitor.StopAll());
}
