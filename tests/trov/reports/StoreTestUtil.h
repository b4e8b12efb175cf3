// Helpers of the report store suites: a user configuration over a private reports folder and small
// reports told apart by their label.
#pragma once

#include "common/TempDir.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <initializer_list>
#include <memory>
#include <set>
#include <string>

namespace store_test {

// A report with a header only (no results, so no result figures either); label and host tell it apart.
inline std::unique_ptr<ZOT_SearchReport> MakeReport(const std::string& label, const char* host = "alpha",
                                                    const char* date = "2024-05-01",
                                                    const char* time = "10:00:00") {
    auto report = std::make_unique<ZOT_SearchReport>();
    report->SetLabel(label.c_str());
    report->SetHostName(host);
    report->SetDate(date);
    report->SetTime(time);
    report->SetCommandName("Find Logs");
    report->SetInputSignature("sig-1");
    return report;
}

// Adds file results named name0, name1, ... of the sizes given, in one folder.
inline void AddFiles(ZOT_SearchReport* report, const std::string& name,
                     std::initializer_list<uint64_t> sizes) {
    const uint32_t pathId = report->GetPathHash()->GetPathId("/var/log");
    uint32_t k = 0;
    for (const uint64_t size : sizes) {
        tagZOT_FILE_FIND_RESULT record{};
        const std::string fileName = name + std::to_string(k++);
        record.fileName = fileName.c_str();
        record.type = ZOT_RESULT_TYPE_FILE;
        record.pathId = pathId;
        record.size = size;
        EXPECT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
}

// The names in a folder (without "." and "..").
inline std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A private folder with a user configuration whose reports directory is "<folder>/reports".
struct StoreFolder {
    StoreFolder() : user(nullptr, nullptr) {
        reports = dir / "reports";
        EXPECT_TRUE(user.SetReportsDirectory(reports.c_str()));
    }
    [[nodiscard]] std::string File(const std::string& name) const { return reports + "/" + name; }

    TempDir dir;
    ZOT_SearchConfigUser user;
    std::string reports;
};

} // namespace store_test
