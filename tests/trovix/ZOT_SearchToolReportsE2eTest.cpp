// Restoring reports with the built trovix against the built trovsrs on loopback, both in private
// folders: what was exported comes back whole, and once only.
#include "libqel/report/ZOT_SearchReport.h"
#include "trovix/TrovixRun.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using server_process::ServerProcess;
using trovix_test::RunResult;
using trovix_test::TrovixHome;
using trovix_test::WriteAll;

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::unique_ptr<ZOT_SearchReport> LoadReport(const std::string& path) {
    auto report = std::make_unique<ZOT_SearchReport>();
    uint32_t error = 0;
    EXPECT_EQ(report->Load(path.c_str(), nullptr, &error), 1) << path << ": " << error;
    return report;
}

class ReportsE2e : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << m_server.Output(); }

    RunResult Trovix(std::vector<std::string> args) {
        args.insert(args.end(), {"-host", "127.0.0.1", "-port", std::to_string(m_server.GetPort())});
        return m_home.Run(args, {"TROVIX_PASSWORD=" + m_server.FirstStartPassword()}, 300);
    }
    void Ok(const std::vector<std::string>& args, std::string* out = nullptr) {
        RunResult run = Trovix(args);
        ASSERT_EQ(run.exitCode, 0) << args[0] << "\n" << run.out << run.err;
        if (out) *out = run.out;
    }
    std::string Folder(const std::string& name) {
        const std::string path = m_home.Root() + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }
    // Command C over the files named, run once and exported into the folder "exported": the path of the
    // exported report file, empty (failed) when there is not exactly one.
    std::string ExportOneRun(std::initializer_list<const char*> files) {
        const std::string tree = Folder("tree");
        for (const char* name : files)
            EXPECT_TRUE(WriteAll(tree + "/" + name, name));
        Ok({"-server_add_command", "C", "-dir", tree, "-pattern", "*.log"});
        Ok({"-server_execute_command", "C"});
        const std::string exported = Folder("exported");
        Ok({"-server_export_reports", "-reports_dir", exported});
        const std::vector<std::string> first = Files(exported);
        EXPECT_EQ(first.size(), 1u);
        return first.size() == 1 ? first[0] : std::string();
    }

    TrovixHome m_home;
    ServerProcess m_server{TROVSRS_PROGRAM};
};

} // namespace

// Five runs of one command stored within one second share date, time, host, label and input signature;
// some found other files than the others. Exported, all deleted and imported, all five are back; imported
// again, each is already there.
TEST_F(ReportsE2e, ReportsOfOneSecondAllComeBackOnce) {
    const std::string first = ExportOneRun({"a.log", "b.log", "c.log", "d.log"});
    ASSERT_FALSE(first.empty());
    const std::string exported = Folder("exported");
    // The run as the server stored it, made into five runs of one second (0.19 s apart); the last two
    // found one file less.
    std::vector<std::unique_ptr<ZOT_SearchReport>> runs;
    for (uint32_t k = 0; k < 5; ++k) {
        runs.push_back(LoadReport(first));
        ZOT_SearchReport& report = *runs.back();
        ASSERT_GE(report.GetResultCount(), 2u);
        const uint64_t second = report.GetStartTime() - report.GetStartTime() % 10000000;
        report.SetStartTime(second + k * 1900000);
        report.SetStopTime(second + k * 1900000 + 1500000);
        if (k >= 3) ASSERT_EQ(report.DeleteResult(0), 1);
        const std::string path = exported + "/run-" + std::to_string(k) + ".qvr";
        uint32_t error = 0;
        ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, &error), 1) << error;
    }
    std::filesystem::remove(first);
    Ok({"-server_delete_all_reports"});

    // Every stored report is one of the five, each once.
    auto expectStoredOnce = [&](const char* what) {
        SCOPED_TRACE(what);
        const std::string back = Folder(std::string("back-") + what);
        std::string out;
        Ok({"-server_export_reports", "-reports_dir", back}, &out);
        EXPECT_NE(out.find("5 - File Search Reports (TROV)"), std::string::npos) << out;
        std::vector<int> seen(runs.size(), 0);
        for (const std::string& file : Files(back)) {
            const std::unique_ptr<ZOT_SearchReport> stored = LoadReport(file);
            for (size_t k = 0; k < runs.size(); ++k)
                if (stored->IsSameReport(runs[k].get())) ++seen[k];
        }
        EXPECT_EQ(seen, std::vector<int>(runs.size(), 1));
    };
    std::string out;
    Ok({"-server_import_reports", "-reports_dir", exported}, &out);
    EXPECT_EQ(Count(out, " ... OK\n"), 5u) << out;
    EXPECT_EQ(Count(out, "Already Exists"), 0u) << out;
    expectStoredOnce("imported");
    Ok({"-server_import_reports", "-reports_dir", exported}, &out);
    EXPECT_EQ(Count(out, " ... Already Exists\n"), 5u) << out;
    expectStoredOnce("imported-again");
}

// "Old" goes by the date and time to the second: the runs of a command's newest second are all kept, and
// the listing says so rather than naming several "newest" reports without a word.
TEST_F(ReportsE2e, RunsOfTheNewestSecondAreAllKeptAndSaidToBe) {
    const std::string first = ExportOneRun({"a.log"});
    ASSERT_FALSE(first.empty());
    const std::string exported = Folder("exported");
    // Three runs: one at 10:11:11, two at 10:11:12 (0.3 s apart).
    for (uint32_t k = 0; k < 3; ++k) {
        const std::unique_ptr<ZOT_SearchReport> report = LoadReport(first);
        report->SetTime(k == 0 ? "10:11:11" : "10:11:12");
        report->SetAbsTime(report->CalcAbsTime());
        report->SetStartTime(report->GetStartTime() + k * 3000000);
        const std::string path = exported + "/run-" + std::to_string(k) + ".qvr";
        uint32_t error = 0;
        ASSERT_EQ(report->Save(path.c_str(), nullptr, nullptr, &error), 1) << error;
    }
    std::filesystem::remove(first);
    Ok({"-server_delete_all_reports"});
    Ok({"-server_import_reports", "-reports_dir", exported});

    std::string out;
    Ok({"-server_delete_old_reports"}, &out);
    EXPECT_NE(out.find("1 old file search report to delete"), std::string::npos) << out;
    const size_t kept = out.find("Kept, the newest report of each of these commands (all of a command's "
                                 "reports of its newest second):\n");
    ASSERT_NE(kept, std::string::npos) << out;
    EXPECT_EQ(Count(out.substr(kept), " 10:11:12  C ("), 2u) << out;
    EXPECT_EQ(Count(out.substr(0, kept), " 10:11:11  C ("), 1u) << out;
}
