// Helpers of the report job suites: a report store in a private folder whose reports name real files
// (so owner lookups have something to read), and waiting for a job to end.
#pragma once

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ReportJobs.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trov/reports/StoreTestUtil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace jobs_test {

// Extensions of the real files, in the order records use them.
inline const std::vector<std::string>& Extensions() {
    static const std::vector<std::string> extensions = {"txt", "log", "dat", "txt"};
    return extensions;
}

struct ReportFolder {
    ReportFolder() {
        EXPECT_TRUE(user.SetReportsDirectory((dir / "reports").c_str()));
        store = std::make_unique<ZOT_SearchReportManager>(&config, &user, nullptr);
        EXPECT_EQ(store->Init(), 1);
        files = dir / "files";
        EXPECT_EQ(mkdir(files.c_str(), 0700), 0);
        for (size_t k = 0; k < Extensions().size(); ++k) {
            std::ofstream(FileName(k)) << std::string(100 * (k + 1), 'x');
        }
        EXPECT_EQ(mkdir((dir / "out").c_str(), 0700), 0);
    }

    std::string FileName(size_t k) const {
        return files + "/file" + std::to_string(k) + "." + Extensions()[k];
    }

    // A report of count records over the real files (sizes 100, 200, ...), told apart by its label.
    std::unique_ptr<ZOT_SearchReport> MakeReport(const std::string& label, uint32_t count,
                                                 const char* host = nullptr) {
        auto report = std::make_unique<ZOT_SearchReport>(&config, &user, nullptr);
        const uint32_t pathId = report->GetPathHash()->GetPathId(files.c_str());
        for (uint32_t i = 0; i < count; ++i) {
            const size_t k = i % Extensions().size();
            const std::string name = "file" + std::to_string(k) + "." + Extensions()[k];
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.type = ZOT_RESULT_TYPE_FILE;
            record.pathId = pathId;
            record.size = 100 * (k + 1);
            record.fileDate.lastWriteTime = ZOT_AbsTimeFromUnix(1773153000, 0);
            uint32_t error = 0;
            EXPECT_EQ(report->AddResultRecord(record, nullptr, &error), 1);
        }
        report->SetCommandName(("Find " + label).c_str());
        report->SetReportTitle(("Files of " + label).c_str());
        report->SetLabel(label.c_str());
        report->SetHostName(host ? host : "");
        report->SetDate("2026-03-09");
        report->SetTime("22:15:07");
        report->SetInputSignature("sig");
        EXPECT_EQ(report->UpdateResults(nullptr, 1, count, 1000ull * count, 1500, 1000.0), 1);
        // UpdateResults fills an empty host with this host's name.
        if (host) report->SetHostName(host);
        return report;
    }

    // Stores a report and returns its id.
    uint32_t Store(const std::string& label, uint32_t count) {
        auto report = MakeReport(label, count, "store-host");
        uint32_t id = ZOT_ReportJobs::NO_ID;
        EXPECT_EQ(store->AddReport(nullptr, report.get(), &id, nullptr), 1);
        return id;
    }

    // The index records of the ids as a job's report list (the list owns copies).
    struct List {
        ZOT_List<ZOT_SearchReportInfo*> list;
        std::vector<std::unique_ptr<ZOT_SearchReportInfo>> records;
    };
    std::unique_ptr<List> ListOf(const std::vector<uint32_t>& ids) {
        auto out = std::make_unique<List>();
        for (uint32_t id : ids) {
            auto record = std::make_unique<ZOT_SearchReportInfo>();
            EXPECT_EQ(store->GetReportInfo(0, id, record.get()), 1) << id;
            record->SetReportId(id);
            out->list.AddItemToTail(record.get());
            out->records.push_back(std::move(record));
        }
        return out;
    }

    TempDir dir;
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    std::unique_ptr<ZOT_SearchReportManager> store;
    std::string files;
};

// Waits for the job to leave the running state; fails the test when it does not within 20 s.
inline void WaitEnd(ZOT_ReportJobs& jobs) {
    ASSERT_TRUE(test_wait::WaitFor([&] { return jobs.GetProcessStatus() != ZOT_STATUS_RUNNING; }))
        << "the job did not end within 20 s";
}

// Runs a started job to its end; the job status it ended with (after that, the runner is idle again).
inline uint32_t Finish(ZOT_ReportJobs& jobs, int started) {
    EXPECT_EQ(started, 1);
    if (started != 1) return 99;
    WaitEnd(jobs);
    const uint32_t status = jobs.GetProcessStatus();
    return status;
}

// The names in a folder (without "." and "..").
using store_test::Names;

inline off_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace jobs_test
