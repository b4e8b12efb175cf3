// Test helpers for report exports: a small report with hostile names, reading files, and running
// the checking tools (xmllint, pdfinfo, /usr/bin/python3 with export_check.py).
#pragma once

#include "common/FileBytes.h"
#include "common/RunTool.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace export_test {

// 2024-03-05 07:04:09 UTC as an absolute time; tests run the clock override at UTC with it.
inline uint64_t FixedTime() {
    tagZOT_DATE date{2024, 3, 5, 2};
    tagZOT_TIME time{7, 4, 9, 0};
    ZOT_ScopedClockOverride utc(0, 0);
    return ZOT_MakeAbsTime(&date, &time);
}

// One result of the fixture: directory, name, size, owner, rule texts.
struct HostileResult {
    std::string dir;
    std::string name;
    uint64_t size;
    const char* owner;
    const char* rule;
    const char* data;
    uint32_t type;
};

inline std::string LongDir() {
    std::string dir = "/data/long";
    while (dir.size() < 600)
        dir += "/segment-\xc3\xa9-" + std::to_string(dir.size());
    return dir;
}

inline std::vector<HostileResult> HostileResults() {
    return {
        {"/data/dir,with,commas", "a\"b.txt", 0, "alice", "0.1", "m", 0},
        {"/data/\"quoted\" <&>", "<&>.html", 1, "o'brien", nullptr, nullptr, 0},
        {"/data/plain", "line\nbreak\r\nend", 1023, nullptr, nullptr, nullptr, 0},
        {"/data/plain",
         "\x01"
         "ctl\ttab",
         4096, "alice", nullptr, "x\x01y", 0},
        {"/data/plain", "bad\xff\xfe.bin", 123456789012ull, "alice", nullptr, nullptr, 0},
        {"/data/plain", "=SUM(A1:A9)", 7, nullptr, nullptr, nullptr, 0},
        {"/data/plain", "-2+3", 8, "=1+2", nullptr, nullptr, 0},
        {"/data/plain", "@cmd", 9, nullptr, "-r", "@x", 0},
        {"/data/plain",
         "\xc3\xbcnic\xc3\xb6"
         "de \xe2\x82\xac.txt",
         10, nullptr, nullptr, nullptr, 0},
        {"/data/plain", "back\\slash", 11, nullptr, nullptr, nullptr, 0},
        {"/data/plain", "sub dir", 4096, nullptr, nullptr, nullptr, 1},
        {LongDir(), "deep.txt", 12, nullptr, nullptr, nullptr, 0},
    };
}

// The full names of HostileResults in order.
inline std::vector<std::string> HostileFullNames() {
    std::vector<std::string> names;
    for (const HostileResult& r : HostileResults())
        names.push_back(r.dir + "/" + r.name);
    return names;
}

// A report of HostileResults with a hostile header. Times: creation, modification and access a
// day, an hour and a minute after FixedTime().
inline void FillHostileReport(ZOT_SearchReport* report) {
    report->SetReportTitle("Report <&> \"q\" 'a'");
    report->SetCommandName("Scan, \"daily\"");
    report->SetHostName("host<1>");
    report->SetUserName("root");
    report->SetDate("2024-03-05");
    report->SetTime("07:04:09");
    report->GetResults()->AddField("Search Results", "12");
    report->GetResults()->AddField("Results Size", "114.98 GB");
    const uint64_t base = FixedTime();
    for (const HostileResult& r : HostileResults()) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = r.name.c_str();
        record.pathId = report->GetPathHash()->GetPathId(r.dir.c_str());
        record.size = r.size;
        record.type = r.type;
        record.attributes = r.type ? 0x10 : 0x1;
        record.ruleName = r.rule;
        record.ruleData = r.data;
        record.fileDate = {base + ZOT_ABS_TIME_PER_DAY, base + 3600 * ZOT_ABS_TIME_PER_SECOND,
                           base + 60 * ZOT_ABS_TIME_PER_SECOND};
        ASSERT_EQ(report->AddResultRecord(record, r.owner, nullptr), 1);
    }
}

using test_tool::RunTool;

// export_check.py's reading of a file (see the script); fails the test when it does not read.
inline std::string PythonCheck(const std::string& kind, const std::string& path) {
    int status = -1;
    const std::string out = RunTool(
        {"/usr/bin/python3", std::string(TROV_SOURCE_DIR) + "/tests/qel/export/export_check.py", kind, path},
        &status, true);
    EXPECT_EQ(status, 0) << "export_check.py " << kind << " failed on " << path
                         << " (needs python3-openpyxl for xlsx)";
    return out;
}

inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace export_test
