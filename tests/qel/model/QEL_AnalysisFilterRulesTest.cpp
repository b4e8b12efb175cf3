/*
 * Checks the numbered analysis filters by running each one over a small report and comparing what
 * it keeps with a hand-written list of files. The fixture fixes the clock, then turns every row of
 * kFiles into a report record dated back from that moment. For each filter code a rule list is
 * built and handed to a classifier, whose file count and byte total must match the expected files.
 * A second test covers codes that have no filter, and filling a list that already holds rules.
 */
#include "libqel/model/QEL_AnalysisFilterRules.h"

#include "libkor/system/ZOT_Clock.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/gui/QEL_AnalysisFilters.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace analysis_filter_rules_test {

constexpr uint64_t kMB = 1ull << 20;
constexpr uint64_t kGB = 1ull << 30;

// A file of the test report: distinct sizes, and ages in days (modified, accessed, created).
struct AgedFile {
    const char* name;
    uint64_t size;
    uint32_t modifiedDays;
    uint32_t accessedDays;
    uint32_t createdDays;
};

// Each size is larger than all the smaller ones together (7 + 10 < 3000, 3017 < 1 MB, and so on up
// to 20 GB), so a byte total belongs to one set of files only. Keep this when adding a row, or a
// wrong set could show the right total.
const AgedFile kFiles[] = {
    {"tiny.txt", 10, 5, 5, 5},
    {"one.dat", 2 * kMB, 45, 100, 200},
    {"mid.iso", 20 * kMB, 100, 200, 400},
    {"big.bak", 200 * kMB, 200, 400, 40},
    {"huge.zip", 2 * kGB, 400, 35, 95},
    {"giant.jpg", 20 * kGB, 35, 185, 185},
    {"notes.docx", 3000, 2, 2, 2},
    {"cache.TMP", 7, 1, 1, 1},
    // Exactly at a limit is not beyond it.
    {"edge.log", 1 * kMB, 90, 90, 90},
};

class AnalysisFilterRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint32_t pathId = report.GetPathHash()->GetPathId("/data");
        // Read under the fixed clock: the clock member is built before SetUp runs, so every record
        // is dated from the same noon.
        const uint64_t now = ZOT_GetAbsTime();
        for (const AgedFile& f : kFiles) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = f.name;
            record.type = ZOT_RESULT_TYPE_FILE;
            record.pathId = pathId;
            record.size = f.size;
            record.fileDate.lastWriteTime = now - f.modifiedDays * ZOT_ABS_TIME_PER_DAY;
            record.fileDate.lastAccessTime = now - f.accessedDays * ZOT_ABS_TIME_PER_DAY;
            record.fileDate.creationTime = now - f.createdDays * ZOT_ABS_TIME_PER_DAY;
            uint32_t error = 0;
            ASSERT_EQ(report.AddResultRecord(record, nullptr, &error), 1) << f.name;
        }
        report.SetHostName("filer");
    }

    // Noon, so every age in days is whole.
    ZOT_ScopedClockOverride clock{ZOT_AbsTimeFromUnix(1781524800, 0), 0}; // 2026-06-15 12:00 UTC
    ZOT_SearchReport report;
};

TEST_F(AnalysisFilterRulesTest, EachFilterKeepsItsFilesWhenClassifying) {
    // Codes 7, 8 and 9 narrow by modification age: mid.iso (100 days) drops out first, then
    // big.bak (200), and huge.zip (400) stays; edge.log, at exactly 90, is in none of them. Codes
    // 10 to 12 narrow the same way by access age and 13 to 15 by creation age.
    const std::map<uint32_t, std::set<std::string>> expected = {
        {1,
         {"tiny.txt", "one.dat", "mid.iso", "big.bak", "huge.zip", "giant.jpg", "notes.docx", "cache.TMP",
          "edge.log"}},
        {2, {"big.bak", "huge.zip", "giant.jpg"}},
        {3, {"huge.zip", "giant.jpg"}},
        {4, {"mid.iso", "big.bak", "huge.zip", "giant.jpg"}},
        {5, {"one.dat", "mid.iso", "big.bak", "huge.zip", "giant.jpg"}},
        {6, {"giant.jpg"}},
        {7, {"mid.iso", "big.bak", "huge.zip"}},
        {8, {"big.bak", "huge.zip"}},
        {9, {"huge.zip"}},
        {10, {"one.dat", "mid.iso", "big.bak", "giant.jpg"}},
        {11, {"mid.iso", "big.bak", "giant.jpg"}},
        {12, {"big.bak"}},
        {13, {"one.dat", "mid.iso", "huge.zip", "giant.jpg"}},
        {14, {"one.dat", "mid.iso", "giant.jpg"}},
        {15, {"mid.iso"}},
        {16, {"one.dat", "mid.iso", "big.bak", "huge.zip", "giant.jpg", "edge.log"}},
        {17, {"one.dat", "mid.iso", "big.bak", "huge.zip", "giant.jpg", "edge.log"}},
        {18, {"one.dat", "mid.iso", "big.bak", "huge.zip", "giant.jpg", "edge.log"}},
        {19, {"big.bak", "cache.TMP"}},
        {20, {"giant.jpg"}},
        {21, {"tiny.txt", "notes.docx"}},
        {22, {"mid.iso", "huge.zip"}},
    };
    // The codes run from 1 without a gap, so the number of rows equals the last code. A new filter
    // fails here until it gets a row.
    ASSERT_EQ(expected.size(), QEL_ANALYSIS_FILTER_LAST);
    for (const auto& [code, names] : expected) {
        ZOT_SearchRuleList rules;
        // Filled beforehand so that a label InitEx left untouched fails the comparison below.
        char label[260] = "stale";
        ASSERT_EQ(rules.InitEx(nullptr, nullptr, nullptr, code, label, sizeof(label)), 1) << code;
        EXPECT_STREQ(label, QEL_GetFilterDescription(code)) << code;
        EXPECT_STREQ(rules.GetRuleName(), QEL_GetFilterDescription(code)) << code;
        ZOT_SearchClassifier classifier(nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(classifier.Init(), 1);
        ASSERT_EQ(classifier.DoClassify(&report, QEL_CLS_Host, nullptr, 1, &rules), 1) << code;
        uint64_t space = 0;
        for (const AgedFile& f : kFiles)
            if (names.count(f.name)) space += f.size;
        EXPECT_EQ(classifier.GetTotalFiles(), names.size()) << code << " " << QEL_GetFilterDescription(code);
        EXPECT_EQ(classifier.GetTotalSpace(), space) << code << " " << QEL_GetFilterDescription(code);
    }
}

TEST_F(AnalysisFilterRulesTest, OtherCodesBuildNothing) {
    // 0 keeps its old meaning: the list's own rules are checked and prepared, none are made.
    ZOT_SearchRuleList empty;
    char message[260] = "";
    EXPECT_EQ(empty.InitEx(nullptr, nullptr, nullptr, 0, message, sizeof(message)), 0);
    EXPECT_STREQ(message, "No file matching rules configured.");
    // 23 is the first code past the last filter, and the other is the largest value a code can
    // hold.
    for (uint32_t code : {23u, 0xFFFFFFFFu}) {
        ZOT_SearchRuleList rules;
        EXPECT_EQ(rules.InitEx(nullptr, nullptr, nullptr, code, message, sizeof(message)), 0) << code;
        EXPECT_EQ(rules.GetRuleCount(), 0u);
        EXPECT_EQ(QEL_FillAnalysisFilterRules(code, &rules), 0) << code;
    }
    // A list that held rules gets the filter's rules instead of them.
    ZOT_SearchRuleList reused;
    ASSERT_EQ(QEL_FillAnalysisFilterRules(20, &reused), 1);
    // Had this second call appended, the rules of filter 20 would still be in the count below.
    ASSERT_EQ(QEL_FillAnalysisFilterRules(3, &reused), 1);
    EXPECT_EQ(reused.GetRuleCount(), 1u);
    EXPECT_EQ(reused.GetRuleLogic(), static_cast<uint32_t>(ZOT_LOGIC_AND));
}

} // namespace analysis_filter_rules_test
