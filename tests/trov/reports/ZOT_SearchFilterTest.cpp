// The result filter marks exactly the results that the engine itself would find with the same rules.
#include "libtrov/reports/ZOT_SearchFilter.h"

#include "libqel/model/ZOT_SearchRuleList.h"
#include "qel/RuleEvalTestUtil.h"
#include "trov/SearchedTree.h"

#include <gtest/gtest.h>

#include <chrono>

// Its own names, apart from the other files of its unity source.
namespace zot_search_filter_test {

namespace {

using namespace std::chrono_literals;

// One rule list with the results it must mark in the searched tree.
struct Case {
    const char* rules;
    std::set<std::string> expected; // relative names
    // Sum of the sizes of the expected files in bytes.
    uint64_t space;
};

const Case kCases[] = {
    // Extensions compare without letter case.
    {"<rules><extension op='EQ'>txt</extension></rules>",
     {"docs/one.txt", "docs/sub/three.txt", "data/five.TXT"},
     3015},
    {"<rules logic='OR'><extension op='EQ'>log</extension><size op='GT'>Bytes(30000)</size></rules>",
     {"docs/two.log", "data/six.log", "data/four.dat"},
     40260},
    {"<rules logic='AND'><extension op='EQ'>log</extension><size op='GT'>Bytes(100)</size></rules>",
     {"docs/two.log"},
     200},
    {"<rules logic='NOR'><extension op='EQ'>log</extension><extension op='EQ'>txt</extension></rules>",
     {"data/four.dat"},
     40000},
    {"<rules logic='XOR'><name op='WILDCARD'>*o*</name><extension op='EQ'>log</extension></rules>",
     {"docs/one.txt", "data/four.dat"},
     40010},
    {"<rules><name op='WILDCARD'>nothing-here</name></rules>", {}, 0},
};

// The engine reports full paths, so the relative names are joined to the tree's root before
// comparing.
std::set<std::string> Absolute(const SearchedTree& t, const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& n : names)
        out.insert(t.tree / n);
    return out;
}

TEST(ZOT_SearchFilter, MarksWhatTheEngineFindsPerRuleLogic) {
    SearchedTree t;
    auto report = t.Search();
    ASSERT_EQ(report->GetResultCount(), 6u);
    for (const Case& c : kCases) {
        auto rules = rule_eval_test::MakeRules(c.rules);
        ASSERT_NE(rules, nullptr) << c.rules;
        // The engine over the disk is the reference for the same rules.
        auto command = engine_test::MakeCommand(c.rules, {t.tree.Path()});
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        engine_test::RunSearch(engine, command.get());
        std::set<std::string> found = engine_test::FoundPaths(engine);
        // Checks the table against the engine first; the marks are then compared with what the
        // engine found.
        EXPECT_EQ(found, Absolute(t, c.expected)) << c.rules;

        // Synchronous and threaded forms mark the same records; the threaded one ends done.
        ZOT_SearchFilter filter(nullptr, nullptr, nullptr);
        // Works on the calling thread and leaves the status at 10. Report and marks are shared by
        // all cases, so each pass must also clear old marks: the second case expects none of the
        // three files that the first one marked.
        ASSERT_EQ(filter.DoFilter(report.get(), rules.get()), 1) << c.rules;
        EXPECT_EQ(SearchedTree::Marked(*report), found) << c.rules;
        EXPECT_EQ(filter.GetFilteredResults(), c.expected.size()) << c.rules;
        EXPECT_EQ(filter.GetFilteredSpace(), c.space) << c.rules;
        EXPECT_EQ(filter.GetProgress(), 100u);
        EXPECT_EQ(filter.GetProcessStatus(), 10u);

        // The threaded form returns at once and ends at status 1 instead of 10.
        ASSERT_EQ(filter.SetFilter(report.get(), rules.get()), 1);
        ASSERT_TRUE(engine_test::WaitFor([&] { return filter.GetProcessStatus() != 11; }));
        EXPECT_EQ(filter.GetProcessStatus(), 1u);
        EXPECT_EQ(filter.GetProgress(), 100u);
        EXPECT_EQ(SearchedTree::Marked(*report), found) << c.rules;
        EXPECT_EQ(filter.GetFilteredResults(), c.expected.size()) << c.rules;
        // Returns the finished filter to 10, ready for the next case.
        filter.StopProcess();
        EXPECT_EQ(filter.GetProcessStatus(), 10u);
    }
}

TEST(ZOT_SearchFilter, SkipsDeletedRecordsAndEmptyReports) {
    SearchedTree t;
    auto report = t.Search();
    auto rules = rule_eval_test::MakeRules("<rules><name op='WILDCARD'>*</name></rules>");
    ASSERT_NE(rules, nullptr);
    // Deleting keeps the record in its place: index 0 can still be fetched below, but the filter
    // passes over it, so a rule matching every name counts 5 of 6 and leaves its mark at 0.
    ASSERT_EQ(report->DeleteResult(0), 1);
    ZOT_SearchFilter filter(nullptr, nullptr, nullptr);
    ASSERT_EQ(filter.DoFilter(report.get(), rules.get()), 1);
    EXPECT_EQ(filter.GetFilteredResults(), 5u);
    tagZOT_FILE_FIND_RESULT* first = nullptr;
    ASSERT_EQ(report->GetResult(0, &first), 1);
    EXPECT_EQ(first->filterMark, 0);

    // With no records to work through, the run must still start, reach 100 and end as done.
    ZOT_SearchReport empty;
    ASSERT_EQ(filter.SetFilter(&empty, rules.get()), 1);
    ASSERT_TRUE(engine_test::WaitFor([&] { return filter.GetProcessStatus() != 11; }));
    EXPECT_EQ(filter.GetProcessStatus(), 1u);
    EXPECT_EQ(filter.GetProgress(), 100u);
    EXPECT_EQ(filter.GetFilteredResults(), 0u);
}

TEST(ZOT_SearchFilter, OwnerNotInTheListIsUnknown) {
    SearchedTree t;
    auto report = t.Search();
    // Owner ids that the owner list does not hold are judged under the name "Unknown".
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    // GetResult hands out the report's own record, so the new owner id stays in the report. The
    // loop ends when the index passes the last result.
    for (uint32_t i = 0; report->GetResult(i, &record); ++i)
        record->ownerId = 4242;
    auto rules = rule_eval_test::MakeRules("<rules><user-name op='EQ'>Unknown</user-name></rules>");
    ASSERT_NE(rules, nullptr);
    ZOT_SearchFilter filter(nullptr, nullptr, nullptr);
    ASSERT_EQ(filter.DoFilter(report.get(), rules.get()), 1);
    // All six records carry the unlisted id, so all six must match.
    EXPECT_EQ(filter.GetFilteredResults(), 6u);
}

} // namespace

}  // namespace zot_search_filter_test
