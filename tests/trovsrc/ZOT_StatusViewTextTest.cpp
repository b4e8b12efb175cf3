/*
 * Checks the functions that turn a status object into what a status view shows: a kind, a main
 * value and a line of statistics. Each test builds a small configuration object by hand, calls one
 * function and compares the texts, so no widget, profile or server is involved. The cases
 * concentrate on rounding, on missing fields and on which monitors count towards the disk space
 * totals.
 */
#include "trovsrc/sidebar/ZOT_StatusViewText.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"

#include <gtest/gtest.h>

#include <string>

namespace status_view_text_test {

// Binary units: 1024 to the third power, not 1000.
constexpr uint64_t kGB = 1024ull * 1024 * 1024;

// Expected sizes are made with the library's own formatter, so the disk space cases pin down which
// bytes are added up and not how a size is written.
std::string Size(uint64_t bytes) {
    char text[260];
    EXPECT_TRUE(ZOT_FormatSize(bytes, text, sizeof(text)));
    return text;
}

// The mode selects which group of fields is read: activity in percent for 0, transfer rate for 1
// and operations per second for 2. The kind stays 0 in each mode, although SysStatus is 3.
TEST(StatusViewText, DiskViewsByMode) {
    ZOT_ConfigObj status("ServerStatus");
    status.AddField("SysStatus", "3");
    status.AddField("DiskAct", "12.34");
    status.AddField("ReadAct", "5");
    status.AddField("WriteAct", "7.26");
    status.AddField("DiskRate", "1.25");
    status.AddField("ReadRate", "0.5");
    status.AddField("DiskIops", "1234.6");
    status.AddField("ReadIops", "10.4");
    status.AddField("WriteIops", "0.5");
    struct Case {
        uint32_t mode;
        const char* value;
        const char* stats;
    };
    // An exact half goes to the even digit: 1.25 becomes 1.2 and 0.5 IOPS becomes 0. Others round
    // as usual, 7.26 to 7.3 and 1234.6 to 1235. WriteRate is left out of the status on purpose and
    // reads as 0.0.
    const Case cases[] = {
        {0, "12.3 %", "Read: 5.0 %   Write: 7.3 %"},
        {1, "1.2 MB/Sec", "Read: 0.5 MB/Sec   Write: 0.0 MB/Sec"},
        {2, "1235 IOPS", "Read: 10 IOPS   Write: 0 IOPS"},
    };
    for (const Case& c : cases) {
        auto texts = ZOT_StatusViewText::Disk(c.mode, &status);
        EXPECT_EQ(texts.kind, 0u) << c.mode;
        EXPECT_EQ(texts.value, c.value) << c.mode;
        EXPECT_EQ(texts.stats, c.stats) << c.mode;
    }
    EXPECT_STREQ(ZOT_StatusViewText::DiskCaption(1), "Disk Transfer Rate");
}

// SysStatus decides whether a status has arrived. Without it the figures that are present are not
// shown, so a half-filled object looks like one still loading.
TEST(StatusViewText, WaitingWithoutSysStatusEvenWithFigures) {
    ZOT_ConfigObj status("ServerStatus");
    status.AddField("DiskAct", "50");
    status.AddField("CpuUsage", "50");
    for (uint32_t mode : {0u, 1u, 2u}) {
        auto texts = ZOT_StatusViewText::Disk(mode, &status);
        EXPECT_EQ(texts.kind, 7u);
        EXPECT_EQ(texts.value, "---");
        EXPECT_EQ(texts.stats, "Loading, Please Wait ...");
    }
    auto system = ZOT_StatusViewText::System(&status);
    EXPECT_EQ(system.value, "---");
    EXPECT_EQ(system.stats, "Loading, Please Wait ...");
}

TEST(StatusViewText, SystemViewTakesTheServersKind) {
    ZOT_ConfigObj status("ServerStatus");
    // The kind is taken over from this field as it is, whatever the processor and memory figures
    // say.
    status.AddField("SysStatus", "4");
    status.AddField("CpuUsage", "33.333");
    status.AddField("MemUsage", "81.04");
    // Stays in MB above 1024: 1536 is shown as 1536.0 MB and not as 1.5 GB.
    status.AddField("MemFree", "1536");
    auto texts = ZOT_StatusViewText::System(&status);
    EXPECT_EQ(texts.kind, 4u);
    EXPECT_EQ(texts.value, "CPU  33.3 %");
    EXPECT_EQ(texts.stats, "Memory Usage: 81.0 %   Free: 1536.0 MB");
}

TEST(StatusViewText, DiskSpaceOfTheEnabledMonitors) {
    // One monitor as the server would report it, reduced to the four fields the summary reads.
    struct Monitor {
        int enabled; // -1: field missing
        uint32_t repStatus;
        uint64_t total, freeBytes;
    };
    struct Case {
        const char* name;
        std::vector<Monitor> monitors;
        uint32_t kind;
        std::string value;
        std::string stats;
    };
    // Totals and free bytes are summed over the enabled monitors before the percentage is taken.
    // In the first case 50 + 30 = 80 GB are free of 100 + 300 = 400 GB, which is 20.0 %; averaging
    // the monitors' own 50 % and 10 % would give 30. The worst enabled status sets the kind: 5
    // beats 4, 4 beats 1, and 1 is shown as kind 3. If the totals add up to zero, the result is
    // the same as without monitors.
    const Case cases[] = {
        {"warning wins over ok; disabled error ignored",
         {{1, 4, 100 * kGB, 50 * kGB}, {1, 1, 300 * kGB, 30 * kGB}, {0, 5, 900 * kGB, 1 * kGB}},
         4,
         Size(80 * kGB),
         "Total: " + Size(400 * kGB) + " - Free: 20.0 %"},
        {"error wins",
         {{1, 4, 10 * kGB, 5 * kGB}, {1, 5, 10 * kGB, 5 * kGB}},
         5,
         Size(10 * kGB),
         "Total: " + Size(20 * kGB) + " - Free: 50.0 %"},
        {"healthy shows ok",
         {{1, 1, 10 * kGB, 1 * kGB}},
         3,
         Size(1 * kGB),
         "Total: " + Size(10 * kGB) + " - Free: 10.0 %"},
        {"totals all zero", {{1, 1, 0, 0}, {1, 4, 0, 0}}, 7, "---", "No Active Disk Space Monitors"},
        {"none enabled", {{0, 1, 10, 5}, {-1, 1, 10, 5}}, 7, "---", "No Active Disk Space Monitors"},
        {"no monitors", {}, 7, "---", "No Active Disk Space Monitors"},
    };
    for (const Case& c : cases) {
        ZOT_ConfigObj monitors("MonitorsStatus");
        uint32_t id = 1;
        for (const Monitor& m : c.monitors) {
            ZOT_ConfigObj* child = monitors.AddConfigObj(std::to_string(id++).c_str());
            // For -1 the field is left out, and a monitor without it counts as disabled.
            if (m.enabled >= 0) child->AddField("Enabled", static_cast<int32_t>(m.enabled));
            child->AddField("RepStatus", m.repStatus);
            child->AddField("Total", m.total);
            child->AddField("Free", m.freeBytes);
        }
        auto texts = ZOT_StatusViewText::Space(&monitors);
        EXPECT_EQ(texts.kind, c.kind) << c.name;
        EXPECT_EQ(texts.value, c.value) << c.name;
        EXPECT_EQ(texts.stats, c.stats) << c.name;
    }
}

// A missing field and a missing status object both give "0", so callers need no check before
// asking for a count.
TEST(StatusViewText, CountsReadAsZeroWhenMissing) {
    ZOT_ConfigObj status("ServerStatus");
    status.AddField("TaskCount", 3u);
    EXPECT_EQ(ZOT_StatusViewText::Count(&status, "TaskCount"), "3");
    EXPECT_EQ(ZOT_StatusViewText::Count(&status, "RunningTasks"), "0");
    EXPECT_EQ(ZOT_StatusViewText::Count(nullptr, "TaskCount"), "0");
}

} // namespace status_view_text_test
