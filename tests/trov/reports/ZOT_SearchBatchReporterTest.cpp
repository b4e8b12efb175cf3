// The batch reporter writes one filtered report file per rule list of a set.
#include "libtrov/reports/ZOT_SearchBatchReporter.h"
#include "common/FileBytes.h"

#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "qel/RuleEvalTestUtil.h"
#include "trov/SearchedTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records the progress as each file starts, so the steps can be checked without racing the thread.
class RecordingReporter : public ZOT_SearchBatchReporter {
public:
    // The three null pointers mean that a run uses only what SaveReports is given.
    RecordingReporter() : ZOT_SearchBatchReporter(nullptr, nullptr, nullptr) {}
    // Stops the run here because the vectors and the override below are gone by the time the base
    // destructor runs, and a thread still working would call into them.
    ~RecordingReporter() override { StopAll(); }
    // The three vectors are filled during the run without a lock, so a test reads them only after
    // WaitDone has returned true.
    std::vector<uint32_t> progressAtStart;
    std::vector<std::string> statusAtStart;
    std::vector<std::string> titles;
    // Not owned. It must be set before SaveReports, since DoSaveReport reads the title through it
    // without a null check.
    ZOT_SearchReport* report = nullptr;

protected:
    // Takes its readings before handing over to the base, so entry k shows the state in which file
    // k starts. The base result is passed on, which leaves the course of the run unchanged.
    int DoSaveReport(const char* file, ZOT_SearchRuleList* rules, bool* stopped) override {
        progressAtStart.push_back(GetProgress());
        statusAtStart.emplace_back(GetStatusString());
        titles.emplace_back(report->GetReportTitle());
        return ZOT_SearchBatchReporter::DoSaveReport(file, rules, stopped);
    }
};

// A failed ASSERT leaves only this helper, not the calling test. The list is a local that ends
// with the call while the set is used long afterwards, so the tests rely on the set not needing
// the caller's list any more.
void AddList(ZOT_SearchRuleSet& set, const char* name, const std::string& xml) {
    ZOT_SearchRuleList list(nullptr);
    ASSERT_TRUE(rule_eval_test::ImportRules(xml, &list)) << xml;
    ASSERT_EQ(set.AddRuleList(name, &list), 1) << name;
}

using test_files::ReadAll;

// Polls until the status leaves 11, the value it has while a run is under way. What it changes to
// is the verdict: 1 for completed, 0 for failed, STATUS_STOPPED for stopped; StopAll then brings
// it back to 10.
bool WaitDone(ZOT_SearchBatchReporter& r) {
    return engine_test::WaitFor([&] { return r.GetProcessStatus() != 11; });
}

TEST(ZOT_SearchBatchReporter, OneFilteredFilePerRuleList) {
    SearchedTree t;
    auto report = t.Search();
    scantest::TempTree out;
    ZOT_SearchRuleSet set(nullptr);
    AddList(set, "X", "<rules><extension op='EQ'>log</extension></rules>");
    AddList(set, "Y", "<rules><extension op='EQ'>txt</extension></rules>");
    AddList(set, "Z: a/b?", "<rules><name op='WILDCARD'>four*</name></rules>");

    RecordingReporter reporter;
    reporter.report = report.get();
    // The report status has its own values: 3 before the first run, 1 after a completed one and 5
    // after a stopped one.
    EXPECT_EQ(reporter.GetRepStatus(), 3u);
    // A return of 1 says only that the run has started; whether the files were written shows in
    // the status after the wait.
    ASSERT_EQ(reporter.SaveReports(report.get(), QEL_FORMAT_CSV, 0, &set, out.Path().c_str()), 1);
    ASSERT_TRUE(WaitDone(reporter));
    EXPECT_EQ(reporter.GetProcessStatus(), 1u);
    EXPECT_EQ(reporter.GetRepStatus(), 1u);
    EXPECT_STREQ(reporter.GetStatusString(), "Operation Successfully Completed");
    EXPECT_EQ(reporter.GetProgress(), 100u);
    // Progress counts finished files in whole percent: with three lists, 0 of 3 gives 0, 1 of 3
    // gives 33 and 2 of 3 gives 66. The 100 appears only once the run has ended.
    EXPECT_EQ(reporter.progressAtStart, (std::vector<uint32_t>{0, 33, 66}));
    EXPECT_EQ(reporter.statusAtStart, (std::vector<std::string>{"Please Wait, Exporting Report 1 of 3 ...",
                                                                "Please Wait, Exporting Report 2 of 3 ...",
                                                                "Please Wait, Exporting Report 3 of 3 ..."}));
    // The title keeps the list's name as it is; the file name is made usable.
    EXPECT_EQ(reporter.titles.back(), "File Search Report - Z: a/b?");
    // The run sets the title on the caller's own report and does not put the old one back, so the
    // last list's title remains.
    EXPECT_STREQ(report->GetReportTitle(), "File Search Report - Z: a/b?");

    // Each file is searched for all six names, so a result that slipped through the filter fails
    // the test just as a missing one does. The extension rule for txt also takes five.TXT.
    const char* names[] = {"one.txt", "two.log", "three.txt", "four.dat", "five.TXT", "six.log"};
    struct Expect {
        std::string file;
        std::set<std::string> present;
    } expect[] = {
        {"Trovix Report X.csv", {"two.log", "six.log"}},
        {"Trovix Report Y.csv", {"one.txt", "three.txt", "five.TXT"}},
        {"Trovix Report Z_ a_b_.csv", {"four.dat"}},
    };
    // Comparing the whole folder listing also catches a surplus file, which opening the three
    // expected ones would miss.
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
        written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{expect[0].file, expect[1].file, expect[2].file}));
    for (const Expect& e : expect) {
        std::string text = ReadAll(out / e.file);
        for (const char* name : names)
            EXPECT_EQ(text.find(name) != std::string::npos, e.present.count(name) == 1)
                << e.file << " " << name;
    }

    // A finished run must be returned to idle first.
    EXPECT_EQ(reporter.SaveReports(report.get(), QEL_FORMAT_CSV, 0, &set, out.Path().c_str()), 0);
    // Moves the status from 1 to 10, and only then is the next SaveReports accepted. The folder
    // still holds the first run's files at that point, which does not hinder the second run.
    reporter.StopAll();
    EXPECT_EQ(reporter.GetProcessStatus(), 10u);
    ASSERT_EQ(reporter.SaveReports(report.get(), QEL_FORMAT_CSV, 0, &set, out.Path().c_str()), 1);
    ASSERT_TRUE(WaitDone(reporter));
    EXPECT_EQ(reporter.GetProcessStatus(), 1u);
}

// Lists whose names read alike once made usable for a file name each get a file of their own, and a
// name already there (a link put in the folder, an earlier export) is neither followed nor replaced.
TEST(ZOT_SearchBatchReporter, EveryListGetsANewFileNeverOneThatIsThere) {
    SearchedTree t;
    auto report = t.Search();
    scantest::TempTree out;
    scantest::TempTree elsewhere;
    // Lies outside the output folder, so it can change only if a write goes through the link.
    const std::string victim = elsewhere / "victim.txt";
    { std::ofstream(victim) << "not a report"; }
    ASSERT_EQ(symlink(victim.c_str(), (out / "Trovix Report x_1.csv").c_str()), 0);
    { std::ofstream(out / "Trovix Report x_1-2.csv") << "an earlier export"; }
    ZOT_SearchRuleSet set(nullptr);
    // All three names become x_1. The plain name is taken by the link and x_1-2 by the earlier
    // export, so this list gets x_1-3, the next x_1-4 and the last x_1-5.
    AddList(set, "x:1", "<rules><extension op='EQ'>log</extension></rules>");
    AddList(set, "x?1", "<rules><extension op='EQ'>txt</extension></rules>");
    AddList(set, "x_1", "<rules><name op='WILDCARD'>four*</name></rules>");
    ZOT_SearchBatchReporter reporter(nullptr, nullptr, nullptr);
    ASSERT_EQ(reporter.SaveReports(report.get(), QEL_FORMAT_CSV, 0, &set, out.Path().c_str()), 1);
    ASSERT_TRUE(WaitDone(reporter));
    EXPECT_EQ(reporter.GetProcessStatus(), 1u);
    reporter.StopAll();
    // Unchanged contents show that the link was not followed; the listing below shows that the
    // link itself is still there.
    EXPECT_EQ(ReadAll(victim), "not a report");
    EXPECT_EQ(ReadAll(out / "Trovix Report x_1-2.csv"), "an earlier export");
    // In the order of the lists, each its own results.
    const std::pair<const char*, const char*> files[] = {
        {"Trovix Report x_1-3.csv", "two.log"}, {"Trovix Report x_1-4.csv", "three.txt"}, {"Trovix Report x_1-5.csv", "four.dat"}};
    for (const auto& [file, holds] : files)
        EXPECT_NE(ReadAll(out / file).find(holds), std::string::npos) << file;
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
        written.insert(entry.path().filename().string());
    // Five entries: the two that were there before and one new file for each list.
    EXPECT_EQ(written, (std::set<std::string>{"Trovix Report x_1.csv", "Trovix Report x_1-2.csv", files[0].first,
                                              files[1].first, files[2].first}));
}

// A reporter that asks itself to stop once the first file is written.
class StoppingReporter : public ZOT_SearchBatchReporter {
public:
    StoppingReporter() : ZOT_SearchBatchReporter(nullptr, nullptr, nullptr) {}
    ~StoppingReporter() override { StopAll(); }

protected:
    // The stop is requested after the base has written the file, so the run ends between two lists
    // at a known point, with no timing involved. Returning the base result keeps a successful
    // write from being taken for a failure.
    int DoSaveReport(const char* file, ZOT_SearchRuleList* rules, bool* stopped) override {
        int ok = ZOT_SearchBatchReporter::DoSaveReport(file, rules, stopped);
        GetStopEvent()->Set();
        return ok;
    }
};

TEST(ZOT_SearchBatchReporter, AStoppedRunIsReportedAsStoppedAndAnUnusableListFails) {
    SearchedTree t;
    auto report = t.Search();
    scantest::TempTree out;
    ZOT_SearchRuleSet set(nullptr);
    AddList(set, "A", "<rules><extension op='EQ'>log</extension></rules>");
    AddList(set, "B", "<rules><extension op='EQ'>txt</extension></rules>");
    StoppingReporter stopping;
    ASSERT_EQ(stopping.SaveReports(report.get(), QEL_FORMAT_CSV, 0, &set, out.Path().c_str()), 1);
    ASSERT_TRUE(WaitDone(stopping));
    EXPECT_EQ(stopping.GetProcessStatus(), ZOT_SearchBatchReporter::STATUS_STOPPED);
    EXPECT_STREQ(stopping.GetStatusString(), "Operation Stopped");
    EXPECT_EQ(stopping.GetRepStatus(), 5u);
    // One of two files was done, so a stopped run must not claim full progress.
    EXPECT_NE(stopping.GetProgress(), 100u);
    EXPECT_TRUE(std::filesystem::exists(out / "Trovix Report A.csv"));
    EXPECT_FALSE(std::filesystem::exists(out / "Trovix Report B.csv"));

    // An empty rule list cannot be prepared: the run fails at it.
    ZOT_SearchRuleSet bad(nullptr);
    ZOT_SearchRuleList empty(nullptr);
    ASSERT_EQ(bad.AddRuleList("Empty", &empty), 1);
    ZOT_SearchBatchReporter reporter(nullptr, nullptr, nullptr);
    // The start is accepted even though the only list is unusable; the failure surfaces later, as
    // status 0.
    ASSERT_EQ(reporter.SaveReports(report.get(), QEL_FORMAT_CSV, 0, &bad, out.Path().c_str()), 1);
    ASSERT_TRUE(WaitDone(reporter));
    EXPECT_EQ(reporter.GetProcessStatus(), 0u);
    EXPECT_STREQ(reporter.GetStatusString(), "Operation Failed");
}

} // namespace
