// Test helper of the summary writer suites: a fixed clock and identity, a product configuration and
// a set of reports that together hold every case the writers treat specially.
#pragma once

#include "common/FileBytes.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace summarytest {

// 2026-03-10 14:30:00 UTC, with the local zone at UTC.
inline uint64_t Now() {
    return ZOT_AbsTimeFromUnix(1773153000, 0);
}

// Fixed clock, host and user for the lifetime of the object.
class FixedWorld {
public:
    FixedWorld() : m_clock(Now(), 0) { ZOT_SetIdentityOverride("summary-host", "summary-user"); }
    ~FixedWorld() { ZOT_ClearIdentityOverride(); }

private:
    ZOT_ScopedClockOverride m_clock;
};

struct Product {
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    Product() { config.SetProductPageUrl("https://trovix.example/server?a=1&b=2"); }
    void SetUtf8Header(const char* value) {
        user.GetAdvancedOptions()->AddField("Add UTF-8 Header to Text and CSV Reports", value);
    }
};

struct FileSpec {
    const char* dir;
    std::string name;
    uint64_t size;
    uint32_t daysAgo; // modification time; creation a year before, access a day after
    const char* owner;
    bool directory = false;
};

inline void AddFile(ZOT_SearchReport* report, const FileSpec& spec) {
    tagZOT_FILE_FIND_RESULT record{};
    record.fileName = spec.name.c_str();
    record.type = spec.directory ? ZOT_RESULT_TYPE_DIRECTORY : ZOT_RESULT_TYPE_FILE;
    record.pathId = report->GetPathHash()->GetPathId(spec.dir);
    record.size = spec.size;
    uint64_t modified =
        Now() - uint64_t(spec.daysAgo) * ZOT_ABS_TIME_PER_DAY - 3723ull * ZOT_ABS_TIME_PER_SECOND;
    record.fileDate.lastWriteTime = modified;
    record.fileDate.creationTime = modified - 365ull * ZOT_ABS_TIME_PER_DAY;
    record.fileDate.lastAccessTime = modified + ZOT_ABS_TIME_PER_DAY;
    uint32_t error = 0;
    ASSERT_EQ(report->AddResultRecord(record, spec.owner, &error), 1) << spec.name;
}

inline void Finish(ZOT_SearchReport* report, const char* command, const char* title, const char* host,
                   uint32_t totalFiles, uint64_t totalSpace) {
    report->SetCommandName(command);
    report->SetReportTitle(title);
    report->SetHostName(host);
    report->SetDate("2026-03-09");
    report->SetTime("22:15:07");
    ASSERT_EQ(report->UpdateResults(nullptr, 12, totalFiles, totalSpace, 1500, 1000.0), 1);
}

// The 25-result report with owners: special characters in names, a 600-byte path, a name that is not
// UTF-8, one deleted record, and an extension holding 0.5 % of the disk space.
inline std::unique_ptr<ZOT_SearchReport> OwnersReport(Product& product) {
    auto report = std::make_unique<ZOT_SearchReport>(&product.config, &product.user, nullptr);
    std::string deep = "/srv/share";
    while (deep.size() < 590)
        deep += "/deep-folder";
    std::vector<FileSpec> files = {
        {"/srv/share/docs", "report <final> & co.pdf", 50000, 2, "alice"},
        {"/srv/share/docs", "O'Brien \"notes\".txt", 30000, 5, "Bob, Jr."},
        {"/srv/share/docs", "a,b,c.csv", 20000, 40, "alice"},
        {"/srv/share/docs", "100% done.doc", 15000, 400, nullptr},
        {"/srv/share/docs", "caf\xe9 menu.txt", 12000, 3, "Bob, Jr."},
        {deep.c_str(), "long.log", 11000, 1, "alice"},
        {"/srv/share", "Projects", 9000, 7, "Bob, Jr.", true},
    };
    for (int i = 0; i < 16; ++i)
        files.push_back(
            {"/srv/share/data", "file" + std::to_string(i + 10) + ".dat", 3000, 10u + i, "alice"});
    files.push_back({"/srv/share/data", "big-part.dat", 4000, 12, "Bob, Jr."});
    files.push_back({"/", "tiny.tny", 1000, 0, "Bob, Jr."});
    files.push_back({"/srv/share/data", "old.bak", 8000, 9, "Bob, Jr."});
    for (const FileSpec& spec : files)
        AddFile(report.get(), spec);
    report->SetShowUsers(1);
    // A deleted record: it sorts to the end and never shows or counts.
    EXPECT_EQ(report->DeleteResult(25), 1);
    Finish(report.get(), "Daily, Scan <1>", "Documents & \"Drafts\"", "alpha", 5400, 987654321);
    return report;
}

// A small report without owners whose deleted record lies within the shown records.
inline std::unique_ptr<ZOT_SearchReport> SmallReport(Product& product) {
    auto report = std::make_unique<ZOT_SearchReport>(&product.config, &product.user, nullptr);
    std::vector<FileSpec> files = {
        {"/home/u", "movie.mkv", 700000, 20, nullptr},   {"/home/u", "gone.tmp", 650000, 1, nullptr},
        {"/home/u", "song.mp3", 9000, 30, nullptr},      {"/home/u/pics", "cat.jpg", 8000, 300, nullptr},
        {"/home/u/pics", "dog.jpg", 7000, 800, nullptr},
    };
    for (const FileSpec& spec : files)
        AddFile(report.get(), spec);
    EXPECT_EQ(report->DeleteResult(1), 1);
    Finish(report.get(), "100% Media", "Media files", "beta", 800, 123456789012ull);
    return report;
}

// A report that found nothing.
inline std::unique_ptr<ZOT_SearchReport> EmptyReport(Product& product) {
    auto report = std::make_unique<ZOT_SearchReport>(&product.config, &product.user, nullptr);
    Finish(report.get(), "Empty Scan", "Nothing found", "gamma", 3, 42);
    return report;
}

// Compares a file with its golden copy in tests/trov/summary/data; TROV_UPDATE_GOLDEN=1 rewrites the
// golden copy instead (then review the difference before committing it).
inline void ExpectGolden(const std::string& path, const std::string& golden) {
    std::string goldenPath = std::string(TROV_SOURCE_DIR) + "/tests/trov/summary/data/" + golden;
    std::string actual = test_files::ReadAll(path);
    if (const char* update = getenv("TROV_UPDATE_GOLDEN"); update && *update == '1') {
        test_files::WriteAll(goldenPath, actual);
        return;
    }
    std::string expected = test_files::ReadAll(goldenPath);
    ASSERT_FALSE(expected.empty()) << "missing golden file " << goldenPath;
    EXPECT_TRUE(actual == expected) << golden << " differs from " << path;
}

// Runs a command and returns its exit status and what it printed.
inline int RunCommand(const std::string& command, std::string* output) {
    output->clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace summarytest
