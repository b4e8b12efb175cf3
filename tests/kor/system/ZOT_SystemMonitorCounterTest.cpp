// The system monitor's counters: their vocabulary, the ring of 60 samples and the scale.
#include "libkor/system/ZOT_SystemMonitorCounter.h"
#include "libkor/system/ZOT_SystemMonitorReport.h"

#include <gtest/gtest.h>

// Valid codes are single bits from 1 up to 524288 (1 << 19). The last four rows are not: 0 has no
// bit, 3 has two, 1048576 is the bit just past the range, and 0xFFFFFFFF has them all. They share
// the "INV" name and a fallback icon instead of failing.
TEST(ZOT_SystemMonitorCounter, NamesAndIconsOfTheCodes) {
    const struct {
        uint32_t code;
        const char* name;
        const char* icon;
    } cases[] = {
        {1, "CPU Usage", ":/images/cpu_usage_16px.png"},
        {4, "Kernel CPU Usage", ":/images/cpu_usage_16px.png"},
        {64, "Free Memory", ":/images/mem_usage_16px.png"},
        {512, "Disk Write Activity", ":/images/disk_activity_16px.png"},
        {2048, "Disk Read Rate", ":/images/disk_transfer_16px.png"},
        {32768, "Disk Write IOPS", ":/images/disk_iops_16px.png"},
        {65536, "Total Disk Space", ":/images/hard_disk_16px.png"},
        {524288, "Free Disk Space", ":/images/hard_disk_16px.png"},
        {0, "INV", ":/images/ram_disk_16px.png"},
        {3, "INV", ":/images/ram_disk_16px.png"},
        {1048576, "INV", ":/images/ram_disk_16px.png"},
        {0xFFFFFFFF, "INV", ":/images/ram_disk_16px.png"},
    };
    for (const auto& c : cases) {
        ZOT_SystemMonitorCounter counter(c.code);
        EXPECT_STREQ(c.name, counter.GetName()) << c.code;
        EXPECT_STREQ(c.icon, counter.GetIconName()) << c.code;
    }
}

TEST(ZOT_SystemMonitorCounter, RingWrapsOnThe61stSampleAndKeepsTheNewest) {
    ZOT_SystemMonitorCounter counter(ZOT_SYSMON_CPU_USAGE);
    EXPECT_EQ(60u, counter.GetMaxValueCount());
    EXPECT_EQ(0u, counter.GetTotalValues());
    EXPECT_EQ(0.0, counter.GetLastValue());
    // Filled with fives so that a write by the failing call below would show.
    tagZOT_SYSTEM_COUNTER_VALUE last{5, 5.0, 5};
    EXPECT_EQ(0, counter.GetLastValue(&last));
    EXPECT_EQ(5u, last.time) << "untouched without a sample";

    // Sample i lands in slot i - 1 with time 1000 + i, so slot 0 holds 1.0 and slot 59 holds 60.0
    // once the ring is full.
    for (uint32_t i = 1; i <= 60; ++i)
        counter.AddValue(i, 1000 + i);
    EXPECT_EQ(60u, counter.GetTotalValues());
    EXPECT_EQ(59u, counter.GetLastIndex());
    EXPECT_EQ(1.0, counter.GetValue(0).value);
    EXPECT_EQ(60.0, counter.GetLastValue());

    // The next slot after 59 is 0, so value 1 is overwritten and the total stays at 60. GetValue
    // takes a slot number, not an age: from here the oldest sample is in slot 1 and the newest in
    // slot 0, so a reader that wants time order has to start behind GetLastIndex.
    counter.AddValue(61, 1061);
    EXPECT_EQ(60u, counter.GetTotalValues());
    EXPECT_EQ(0u, counter.GetLastIndex());
    EXPECT_EQ(61.0, counter.GetValue(0).value) << "the oldest slot takes the newest sample";
    EXPECT_EQ(1061u, counter.GetValue(0).time);
    EXPECT_EQ(2.0, counter.GetValue(1).value);
    EXPECT_EQ(60.0, counter.GetValue(59).value);
    EXPECT_EQ(61.0, counter.GetLastValue());
    ASSERT_EQ(1, counter.GetLastValue(&last));
    EXPECT_EQ(61.0, last.value);
    EXPECT_EQ(1061u, last.time);
    EXPECT_EQ(0.0, counter.GetValue(60).value) << "beyond the ring";
    EXPECT_EQ(61.0, counter.GetMaxValue());
}

TEST(ZOT_SystemMonitorCounter, UnfilledSlotsReadAsZero) {
    ZOT_SystemMonitorCounter counter(ZOT_SYSMON_FREE_MEMORY);
    counter.AddValue(7.5, 1);
    EXPECT_EQ(7.5, counter.GetValue(0).value);
    EXPECT_EQ(0.0, counter.GetValue(1).value);
    EXPECT_EQ(0u, counter.GetValue(1).time);
}

// The scale is chosen in a fixed order: a fixed maximum wins, then the counter's own maximum if it
// is not 0.0, then the default maximum. The steps below go through these cases on one counter, so
// their order matters.
TEST(ZOT_SystemMonitorCounter, NormalizedMaximum) {
    ZOT_SystemMonitorCounter counter(ZOT_SYSMON_DISK_TRANSFER, 100.0);
    EXPECT_EQ(0.0, counter.GetMaxValue());
    EXPECT_EQ(100.0, counter.GetNormalizedMaxValue()) << "maximum 0.0: the default maximum";
    counter.AddValue(30.0, 1);
    EXPECT_EQ(30.0, counter.GetNormalizedMaxValue()) << "a maximum of its own";
    // The 30.0 is still in the ring, yet the scale returns to the default: the maximum is a stored
    // number and is not searched for again among the samples.
    counter.SetMaxValue(0.0);
    EXPECT_EQ(100.0, counter.GetNormalizedMaxValue());
    counter.SetDefaultMaxValue(8.0);
    EXPECT_EQ(8.0, counter.GetNormalizedMaxValue());
    counter.SetFixedMaxValue(50.0);
    EXPECT_EQ(1, counter.IsFixedMaxValue());
    EXPECT_EQ(50.0, counter.GetNormalizedMaxValue());
    counter.SetMaxValue(500.0);
    EXPECT_EQ(50.0, counter.GetNormalizedMaxValue()) << "whatever the maximum";
    // A sample far above the fixed maximum does not stretch the scale either.
    counter.AddValue(900.0, 2);
    EXPECT_EQ(50.0, counter.GetNormalizedMaxValue());
}

// Requests are clamped to 1 through 60: 30 is taken as it is, 500 becomes 60 and 0 becomes 1.
TEST(ZOT_SystemMonitorCounter, ValueCountStaysWithinTheRing) {
    ZOT_SystemMonitorCounter counter(1);
    EXPECT_EQ(60u, counter.GetValueCount());
    counter.SerValueCount(30);
    EXPECT_EQ(30u, counter.GetValueCount());
    counter.SerValueCount(500);
    EXPECT_EQ(60u, counter.GetValueCount());
    counter.SerValueCount(0);
    EXPECT_EQ(1u, counter.GetValueCount());
}

TEST(ZOT_SystemMonitorReport, GettersReadTheNewestSampleOrZero) {
    ZOT_SystemMonitorReport report;
    ASSERT_EQ(1u, report.IsValid());
    EXPECT_EQ(20u, report.GetCounters()->Count());
    EXPECT_EQ(0u, report.GetTotalValues());
    EXPECT_EQ(0.0, report.GetCpuUsage()) << "no sample yet";
    // Where a counter built from a bad code calls itself "INV", the report returns null for such a
    // code, so callers must check before using the result.
    EXPECT_EQ(nullptr, report.GetCounter(3));
    EXPECT_EQ(nullptr, report.GetCounter(1u << 20));

    const struct {
        uint32_t code;
        double (ZOT_SystemMonitorReport::*getter)() const;
    } getters[] = {
        {ZOT_SYSMON_CPU_USAGE, &ZOT_SystemMonitorReport::GetCpuUsage},
        {ZOT_SYSMON_FREE_MEMORY, &ZOT_SystemMonitorReport::GetFreeMemory},
        {ZOT_SYSMON_MEMORY_USAGE, &ZOT_SystemMonitorReport::GetMemoryUsage},
        {ZOT_SYSMON_DISK_ACTIVITY, &ZOT_SystemMonitorReport::GetDiskActivity},
        {ZOT_SYSMON_DISK_READ_ACTIVITY, &ZOT_SystemMonitorReport::GetDiskReadActivity},
        {ZOT_SYSMON_DISK_WRITE_ACTIVITY, &ZOT_SystemMonitorReport::GetDiskWriteActivity},
        {ZOT_SYSMON_DISK_IOPS, &ZOT_SystemMonitorReport::GetDiskIops},
        {ZOT_SYSMON_DISK_READ_IOPS, &ZOT_SystemMonitorReport::GetDiskReadIops},
        {ZOT_SYSMON_DISK_WRITE_IOPS, &ZOT_SystemMonitorReport::GetDiskWriteIops},
        {ZOT_SYSMON_DISK_TRANSFER, &ZOT_SystemMonitorReport::GetDiskRate},
        {ZOT_SYSMON_DISK_READ_RATE, &ZOT_SystemMonitorReport::GetDiskReadRate},
        {ZOT_SYSMON_DISK_WRITE_RATE, &ZOT_SystemMonitorReport::GetDiskWriteRate},
    };
    // Rises by one per row, giving each getter its own expected number from 1 to 12. Two getters
    // wired to each other's counters would therefore both fail.
    double value = 1.0;
    for (const auto& g : getters) {
        ZOT_SystemMonitorCounter* counter = report.GetCounter(g.code);
        ASSERT_NE(nullptr, counter) << g.code;
        EXPECT_EQ(g.code, counter->GetCounterType());
        // The older sample is the larger one, so a getter that returned the first sample or the
        // maximum instead of the newest would be caught.
        counter->AddValue(value + 100.0, 1);
        counter->AddValue(value, 2);
        EXPECT_EQ(value, (report.*g.getter)()) << counter->GetName();
        value += 1.0;
    }
    EXPECT_EQ(report.GetCounter(ZOT_SYSMON_CPU_USAGE), report.GetCpuUsageCounter());
    EXPECT_EQ(report.GetCounter(ZOT_SYSMON_DISK_TRANSFER), report.GetDiskRateCounter());
    EXPECT_EQ(report.GetCounter(ZOT_SYSMON_DISK_IOPS), report.GetDiskIopsCounter());
    EXPECT_EQ(report.GetCounter(ZOT_SYSMON_DISK_ACTIVITY), report.GetDiskActivityCounter());
    // Twelve counters received two samples each, yet the answer is 2 and not 24: the total stands
    // for the CPU usage counter, not for a sum.
    EXPECT_EQ(2u, report.GetTotalValues()) << "the first counter's";
    // Overlong text is cut to 63 characters rather than refused.
    report.SetText(std::string(100, 'x').c_str());
    EXPECT_EQ(63u, report.GetText().size());
}
