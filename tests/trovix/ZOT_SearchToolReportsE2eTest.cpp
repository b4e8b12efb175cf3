// Restoring reports with the built trovix against the built trovsrs on loopback, both in private
// folders: what was exported comes back whole, and once only.
#include "common/LinkSwapper.h"
#include "common/WaitFor.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovix/TrovixRun.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <regex>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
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

    // As the server's own account, or as user (password: "pw of <user>") from home.
    RunResult Trovix(std::vector<std::string> args, const std::string& user = std::string(),
                     const TrovixHome* home = nullptr) {
        args.insert(args.end(), {"-host", "127.0.0.1", "-port", std::to_string(m_server.GetPort())});
        if (!user.empty()) args.insert(args.end(), {"-user", user});
        const std::string password = user.empty() ? m_server.FirstStartPassword() : "pw of " + user;
        return (home ? home : &m_home)->Run(args, {"TROVIX_PASSWORD=" + password}, 300);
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

    // The run of ExportOneRun made into count runs of one second (0.19 s apart), saved in the folder
    // "exported" as run-K.qvr in place of the exported file; the last two found one file less. The
    // server's reports are all deleted.
    std::vector<std::unique_ptr<ZOT_SearchReport>> RunsOfOneSecond(uint32_t count) {
        std::vector<std::unique_ptr<ZOT_SearchReport>> runs;
        const std::string first = ExportOneRun({"a.log", "b.log", "c.log", "d.log"});
        if (first.empty()) return runs;
        const std::string exported = Folder("exported");
        for (uint32_t k = 0; k < count; ++k) {
            runs.push_back(LoadReport(first));
            ZOT_SearchReport& report = *runs.back();
            EXPECT_GE(report.GetResultCount(), 2u);
            const uint64_t second = report.GetStartTime() - report.GetStartTime() % 10000000;
            report.SetStartTime(second + k % 5 * 1900000 + k / 5);
            report.SetStopTime(second + k % 5 * 1900000 + k / 5 + 1500000);
            if (k >= count - 2) EXPECT_EQ(report.DeleteResult(0), 1);
            char name[32];
            snprintf(name, sizeof(name), "/run-%.2u.qvr", k);
            uint32_t error = 0;
            EXPECT_EQ(report.Save((exported + name).c_str(), nullptr, nullptr, &error), 1) << error;
        }
        std::filesystem::remove(first);
        Ok({"-server_delete_all_reports"});
        return runs;
    }
    // Every stored report is one of runs, each once.
    void ExpectStoredOnce(const std::vector<std::unique_ptr<ZOT_SearchReport>>& runs, const char* what) {
        SCOPED_TRACE(what);
        const std::string back = Folder(std::string("back-") + what);
        std::string out;
        Ok({"-server_export_reports", "-reports_dir", back}, &out);
        EXPECT_NE(out.find(std::to_string(runs.size()) + " - File Search Reports (TROV)"), std::string::npos)
            << out;
        std::vector<int> seen(runs.size(), 0);
        for (const std::string& file : Files(back)) {
            const std::unique_ptr<ZOT_SearchReport> stored = LoadReport(file);
            for (size_t k = 0; k < runs.size(); ++k)
                if (stored->IsSameReport(runs[k].get())) ++seen[k];
        }
        EXPECT_EQ(seen, std::vector<int>(runs.size(), 1));
    }

    TrovixHome m_home;
    ServerProcess m_server{TROVSRS_PROGRAM};
};

// Param: the swapper also takes finished files, not only names taken empty.
class ReportsE2eSwap : public ReportsE2e, public testing::WithParamInterface<bool> {};

} // namespace

// Five runs of one command stored within one second share date, time, host, label and input signature;
// some found other files than the others. Exported, all deleted and imported, all five are back; imported
// again, each is already there.
TEST_F(ReportsE2e, ReportsOfOneSecondAllComeBackOnce) {
    const auto runs = RunsOfOneSecond(5);
    ASSERT_EQ(runs.size(), 5u);
    const std::string exported = Folder("exported");
    std::string out;
    Ok({"-server_import_reports", "-reports_dir", exported}, &out);
    // Each line names its file.
    for (const std::string& file : Files(exported))
        EXPECT_NE(out.find(" ... OK - " + file + "\n"), std::string::npos) << out;
    EXPECT_EQ(Count(out, " ... OK - "), 5u) << out;
    EXPECT_EQ(Count(out, "Already Exists"), 0u) << out;
    ExpectStoredOnce(runs, "imported");
    Ok({"-server_import_reports", "-reports_dir", exported}, &out);
    EXPECT_EQ(Count(out, " ... Already Exists (report "), 5u) << out;
    ExpectStoredOnce(runs, "imported-again");
}

// Importing needs the right to manage report files only: the server tells, in the same step as the add,
// whether it holds the very report. Before, a user who may not view reports was told "Already Exists"
// for every run sharing another's key, and those were lost. Entries named *.qvr that are no report file
// are named with the reason and counted, never left out without a word.
TEST_F(ReportsE2e, ImportNeedsNoRightToViewReportsAndNamesEveryEntry) {
    const auto runs = RunsOfOneSecond(5);
    ASSERT_EQ(runs.size(), 5u);
    const RunResult added =
        m_home.Run({"-server_add_user", "-user_name", "keeper", "-permissions", "manage_report_files",
                    "-host", "127.0.0.1", "-port", std::to_string(m_server.GetPort())},
                   {"TROVIX_PASSWORD=" + m_server.FirstStartPassword(), "TROVIX_USER_PASSWORD=pw of keeper"});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const std::string exported = Folder("exported");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const RunResult run = Trovix({"-server_import_reports", "-reports_dir", exported}, "keeper");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(Count(run.out, round == 0 ? " ... OK - " : " ... Already Exists (report "), 5u) << run.out;
        EXPECT_EQ(run.err, "") << run.err;
        ExpectStoredOnce(runs, round == 0 ? "first" : "second");
    }
    // A link to nothing and a folder, both named *.qvr.
    ASSERT_EQ(symlink((exported + "/gone").c_str(), (exported + "/run-90.qvr").c_str()), 0);
    std::filesystem::create_directories(exported + "/run-91.qvr");
    const RunResult run = Trovix({"-server_import_reports", "-reports_dir", exported}, "keeper");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(Count(run.out, " of 7 ... "), 7u) << run.out;
    EXPECT_NE(run.err.find("Cannot load report file - " + exported + "/run-90.qvr: a link to nothing\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("Cannot load report file - " + exported + "/run-91.qvr: a folder\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("2 of 7 reports could not be imported.\n"), std::string::npos) << run.err;
    ExpectStoredOnce(runs, "third");
}

// Two imports of one folder at once: the server's add-unless-stored is one step, so each report is
// stored once (before, 90 to 96 of 100 stored for 50 files) and every file is OK in one run and
// "Already Exists" in the other.
TEST_F(ReportsE2e, TwoImportsAtOnceStoreEachReportOnce) {
    const auto runs = RunsOfOneSecond(30);
    ASSERT_EQ(runs.size(), 30u);
    const std::string exported = Folder("exported");
    TrovixHome other;
    RunResult first, second;
    std::thread a([&] { first = Trovix({"-server_import_reports", "-reports_dir", exported}); });
    std::thread b([&] {
        second = Trovix({"-server_import_reports", "-reports_dir", exported}, std::string(), &other);
    });
    a.join();
    b.join();
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(Count(first.out + second.out, " ... OK - "), 30u) << first.out << second.out;
    EXPECT_EQ(Count(first.out + second.out, " ... Already Exists (report "), 30u) << first.out << second.out;
    ExpectStoredOnce(runs, "at-once");
}

// Archiving never replaces what the folder holds (a user's file, another server's archive) nor follows a
// link: a taken name gets "-1", and each report is listed with the file it went to.
TEST_F(ReportsE2e, ArchiveNeverReplacesAFileAndSaysWhereEachReportWent) {
    ASSERT_FALSE(ExportOneRun({"a.log"}).empty());
    Ok({"-server_execute_command", "C"});
    const std::string archive = Folder("archive");
    ASSERT_TRUE(WriteAll(archive + "/trovix_report_000000.qvr", "the user's own"));
    const std::string victim = m_home.Root() + "/victim";
    ASSERT_TRUE(WriteAll(victim, "outside"));
    ASSERT_EQ(symlink(victim.c_str(), (archive + "/trovix_report_000001.qvr").c_str()), 0);
    std::string out;
    Ok({"-server_archive_all_reports", "-reports_dir", archive}, &out);
    EXPECT_NE(out.find("Report 0 archived to " + archive + "/trovix_report_000000-1.qvr\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Report 1 archived to " + archive + "/trovix_report_000001-1.qvr\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(test_files::ReadAll(archive + "/trovix_report_000000.qvr"), "the user's own");
    EXPECT_EQ(test_files::ReadAll(victim), "outside");
    for (const char* name : {"/trovix_report_000000-1.qvr", "/trovix_report_000001-1.qvr"})
        EXPECT_EQ(LoadReport(archive + name)->GetResultCount(), 1u) << name;
}

// Someone who may write the archive folder swaps a link to a file outside in for every report file name
// that is taken before its data is there: no report is written through it, and none leaves the server
// without a whole copy in the folder under its own name.
// The swapper takes a name when it appears (empty, as a writer reserving it would leave it) or takes the
// finished file away: nothing is written through its link, and a report whose file went stays on the
// server and is never said to be archived.
TEST_P(ReportsE2eSwap, ALinkSwappedInDuringAnArchiveIsNeverWrittenThrough) {
    ASSERT_FALSE(ExportOneRun({"a.log"}).empty());
    Ok({"-server_execute_command", "C"});
    Ok({"-server_execute_command", "C"});
    const std::string archive = Folder("archive");
    const std::string victim = m_home.Root() + "/victim";
    ASSERT_TRUE(WriteAll(victim, "precious"));

    LinkSwapper swapper(archive, "trovix_report_", victim, m_home.Root(), GetParam());
    ASSERT_EQ(swapper.IsWatching(), 1);
    const RunResult run = Trovix({"-server_archive_all_reports", "-reports_dir", archive});
    const int swapped = swapper.Stop();

    // (Compared, not printed: written through, it holds a whole report.)
    EXPECT_TRUE(test_files::ReadAll(victim) == "precious") << swapped << " swapped";
    uint32_t whole = 0;
    for (const std::string& file : Files(archive)) {
        struct stat st {};
        ZOT_SearchReport report;
        uint32_t error = 0;
        if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && report.Load(file.c_str(), nullptr, &error))
            ++whole;
    }
    const std::string back = Folder("back");
    Ok({"-server_export_reports", "-reports_dir", back});
    // A finished file the swapper takes after the check is lost to it, as anything it may delete is.
    if (!GetParam()) EXPECT_EQ(whole + Files(back).size(), 3u) << swapped << " swapped";
    // Each report is either said to be archived (and gone from the server) or still on the server.
    std::set<unsigned long> archived, kept;
    const std::regex said("Report (\\d+) archived to ");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), said); it != std::sregex_iterator();
         ++it)
        archived.insert(std::stoul((*it)[1].str()));
    for (const std::string& file : Files(back))
        kept.insert(std::stoul(file.substr(file.rfind('_') + 1)));
    std::set<unsigned long> both;
    std::set_intersection(archived.begin(), archived.end(), kept.begin(), kept.end(),
                          std::inserter(both, both.begin()));
    EXPECT_TRUE(both.empty()) << swapped << " swapped\n" << run.out << run.err;
    EXPECT_EQ(archived.size() + kept.size(), 3u) << swapped << " swapped\n" << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(Swaps, ReportsE2eSwap, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FinishedFiles" : "EmptyNames";
                         });

// A report larger than one message of the control protocol (its names make 73 MB) is imported and
// exported whole by the file transfer, as the reports after it are. Before, the import said "the server
// refused it" and the export stopped at it with no reason, leaving the later reports out. A user who may
// view reports but not fetch their files gets it as one message: it is named with the server's reason and
// the others are still exported.
TEST_F(ReportsE2e, AReportLargerThanOneMessageMovesWholeAndTheOthersGoOn) {
    const std::string first = ExportOneRun({"a.log", "b.log"});
    ASSERT_FALSE(first.empty());
    const std::string exported = Folder("exported");
    constexpr uint32_t kBig = 18000;
    {
        const std::unique_ptr<ZOT_SearchReport> report = LoadReport(first);
        tagZOT_FILE_FIND_RESULT* sample = nullptr;
        ASSERT_EQ(report->GetResult(0, &sample), 1);
        tagZOT_FILE_FIND_RESULT record = *sample;
        std::string name(4000, 'n');
        for (uint32_t i = 0; i < kBig; ++i) {
            name.replace(0, 8, std::to_string(10000000 + i));
            record.fileName = name.c_str();
            ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
        }
        report->SetTime("10:11:11");
        report->SetAbsTime(report->CalcAbsTime());
        uint32_t error = 0;
        // "big" sorts first: it is imported, stored and exported before the other.
        ASSERT_EQ(report->Save((exported + "/big.qvr").c_str(), nullptr, nullptr, &error, 1), 1) << error;
    }
    Ok({"-server_delete_all_reports"});
    std::string out;
    Ok({"-server_import_reports", "-reports_dir", exported}, &out);
    EXPECT_EQ(Count(out, " ... OK - "), 2u) << out;

    const std::string back = Folder("back");
    Ok({"-server_export_reports", "-reports_dir", back}, &out);
    EXPECT_EQ(Count(out, " ... OK - "), 2u) << out;
    std::vector<uint32_t> counts;
    for (const std::string& file : Files(back))
        counts.push_back(LoadReport(file)->GetResultCount());
    EXPECT_EQ(counts, (std::vector<uint32_t>{kBig + 2, 2})) << out;

    const RunResult added =
        m_home.Run({"-server_add_user", "-user_name", "viewer", "-permissions", "view_reports", "-host",
                    "127.0.0.1", "-port", std::to_string(m_server.GetPort())},
                   {"TROVIX_PASSWORD=" + m_server.FirstStartPassword(), "TROVIX_USER_PASSWORD=pw of viewer"});
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const std::string viewed = Folder("viewed");
    const RunResult run = Trovix({"-server_export_reports", "-reports_dir", viewed}, "viewer");
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("The answer to GetReportObj is larger than one message may be (64 MB).\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("1 of 2 reports could not be exported.\n"), std::string::npos) << run.err;
    EXPECT_EQ(Count(run.out, " ... OK - "), 1u) << run.out;
    ASSERT_EQ(Files(viewed).size(), 1u);
    // The refusal names the report that was not exported: the one of the two the viewer did not get.
    std::set<std::string> missing;
    for (const std::string& file : Files(back))
        missing.insert(std::filesystem::path(file).filename().string());
    missing.erase(std::filesystem::path(Files(viewed)[0]).filename().string());
    ASSERT_EQ(missing.size(), 1u);
    const unsigned long big = std::stoul(missing.begin()->substr(strlen("trovix_report_")));
    EXPECT_NE(run.err.find("Cannot export report " + std::to_string(big) + ": the server's reason is above.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(LoadReport(Files(viewed)[0])->GetResultCount(), 2u);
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

// A report made elsewhere of the same command name, host and folder, newer than the server's runs and
// imported: -server_delete_old_reports takes the older of the two runs only, and keeps the newest run and
// the import.
TEST_F(ReportsE2e, AnImportNeverMakesTheServersOwnRunsOld) {
    const std::string first = ExportOneRun({"a.log"});
    ASSERT_FALSE(first.empty());
    // Runs of one second are all the newest: the second run starts in a later second than the first.
    const time_t ran = time(nullptr);
    ASSERT_TRUE(test_wait::WaitFor([&] { return time(nullptr) > ran; }));
    Ok({"-server_execute_command", "C"});
    const std::unique_ptr<ZOT_SearchReport> made = LoadReport(first);
    made->SetDate("2099-12-31");
    made->SetTime("23:59:59");
    made->SetAbsTime(made->CalcAbsTime());
    const std::string elsewhere = Folder("elsewhere");
    uint32_t error = 0;
    ASSERT_EQ(made->Save((elsewhere + "/made.qvr").c_str(), nullptr, nullptr, &error), 1) << error;
    Ok({"-server_import_reports", "-reports_dir", elsewhere});

    std::string out;
    Ok({"-server_delete_old_reports"}, &out);
    EXPECT_NE(out.find("1 old file search report to delete"), std::string::npos) << out;
    EXPECT_EQ(Count(out, " 2099-12-31 23:59:59  C ("), 1u) << out; // listed once: kept
    const std::string left = Folder("left");
    Ok({"-server_export_reports", "-reports_dir", left}, &out);
    EXPECT_NE(out.find("2 - File Search Reports (TROV)"), std::string::npos) << out;
}

// A staging folder that a trovix killed at an archive's last step left behind goes at the next export or
// archive into that folder, also one with nothing to write.
TEST_F(ReportsE2e, ARunWithNothingToWriteSweepsWhatAKilledRunLeft) {
    for (const char* word : {"-server_export_reports", "-server_archive_all_reports"}) {
        SCOPED_TRACE(word);
        const std::string folder = Folder(std::string("swept") + word);
        ASSERT_EQ(mkdir((folder + "/.trovix-stage-Ab12Cd").c_str(), 0700), 0);
        std::string out;
        Ok({word, "-reports_dir", folder}, &out);
        EXPECT_NE(out.find("No file search reports to"), std::string::npos) << out;
        EXPECT_TRUE(Files(folder).empty());
    }
}
