// The search statistics: servers, their inputs and the newest report of each input.
#include "libtrov/summary/ZOT_SearchStats.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Feeds small sets of in-memory report headers to ZOT_SearchStats and checks how it groups them by
// host name and input signature, totals them, orders the hosts and finds the latest report. A test
// describes its reports as Spec rows, Headers turns them into header objects, and Build adds their
// list to the statistics before computing the totals. The statistics hand back pointers to these
// same headers, so each test declares its Headers before the ZOT_SearchStats and thus destroys it
// afterwards.
constexpr uint64_t GiB = 1024ull * 1024 * 1024;

// One report header in short form. The two result fields default to zero, so rows that only test
// files and space can leave them out.
struct Spec {
    const char* host;
    const char* signature;
    const char* date; // "" gives time 0
    uint32_t totalFiles;
    uint64_t totalSpace;
    uint32_t resultsCount = 0;
    uint64_t resultsSpace = 0;
};

// Report headers that outlive the statistics built over them.
class Headers {
public:
    // The id is taken after the insertion, so the first header gets 1. The time of day is the same
    // for all, so two headers with the same valid date tie and only the date decides which is
    // newer.
    ZOT_SearchReportInfo* Add(const Spec& spec) {
        ZOT_SearchReportInfo& info = m_headers.emplace_back();
        info.SetReportId(static_cast<uint32_t>(m_headers.size()));
        info.SetHostName(spec.host);
        info.SetInputSignature(spec.signature);
        info.SetInputDescription((std::string("disk ") + spec.signature).c_str());
        info.SetDate(spec.date);
        info.SetTime("10:00:00");
        info.SetTotalFiles(spec.totalFiles);
        info.SetTotalSpace(spec.totalSpace);
        info.SetResultCount(spec.resultsCount);
        info.SetResultSpace(spec.resultsSpace);
        m_list.AddItemToTail(&info, info.GetReportId());
        return &info;
    }
    ZOT_List<ZOT_SearchReportInfo*>* List() { return &m_list; }

private:
    // A deque keeps its elements in place when it grows at the end. A vector could move them and
    // leave the pointers in m_list, and those returned by Add, dangling.
    std::deque<ZOT_SearchReportInfo> m_headers;
    ZOT_List<ZOT_SearchReportInfo*> m_list;
};

// Returns the host names in list order, and checks on the way that each list item carries the same
// name as the host it holds.
std::vector<std::string> HostOrder(ZOT_SearchStats& stats) {
    std::vector<std::string> names;
    for (auto* item = stats.GetHostList()->GetHead(); item; item = item->GetNext()) {
        EXPECT_STREQ(item->GetName(), item->GetData()->GetHostName());
        names.push_back(item->GetData()->GetHostName());
    }
    return names;
}

// Adding must come before updating, which computes the totals from what was added. A failed ASSERT
// leaves only this helper, so the calling test goes on after it.
void Build(ZOT_SearchStats& stats, Headers& headers) {
    ASSERT_EQ(stats.AddReportList(headers.List()), 1);
    ASSERT_EQ(stats.UpdateStats(), 1);
}

TEST(ZOT_SearchStats, AnInputCountsOnlyItsNewestReport) {
    // The newer report wins wherever it stands in the list; equal times keep the first; an input whose
    // dates give no time takes its last report.
    struct Case {
        const char* what;
        std::vector<Spec> reports; // one host, one input
        uint32_t expectedFiles;
    };
    // Space is ten times the file count in each row, so the expected space follows from
    // expectedFiles. In the last case the dated report with 700 files beats the later one whose
    // time is 0.
    const Case cases[] = {
        {"newer second", {{"h", "d", "2026-03-07", 100, 1000}, {"h", "d", "2026-03-08", 200, 2000}}, 200},
        {"newer first", {{"h", "d", "2026-03-08", 200, 2000}, {"h", "d", "2026-03-07", 100, 1000}}, 200},
        {"equal times", {{"h", "d", "2026-03-08", 300, 3000}, {"h", "d", "2026-03-08", 400, 4000}}, 300},
        {"no times", {{"h", "d", "", 500, 5000}, {"h", "d", "not a date", 600, 6000}}, 600},
        {"one without time", {{"h", "d", "2026-03-01", 700, 7000}, {"h", "d", "", 800, 8000}}, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Headers headers;
        for (const Spec& spec : c.reports)
            headers.Add(spec);
        ZOT_SearchStats stats;
        Build(stats, headers);
        ASSERT_EQ(stats.GetHostCount(), 1u);
        ZOT_SearchStatsHost* host = stats.GetHostList()->GetHead()->GetData();
        // Both reports are counted, although only one of them supplies the totals.
        EXPECT_EQ(host->GetReportCount(), 2u);
        ASSERT_EQ(host->GetInputCount(), 1u);
        ZOT_SearchStatsInput* input = host->GetInputList()->GetHead()->GetData();
        EXPECT_EQ(input->GetReportCount(), 2u);
        EXPECT_EQ(input->GetTotalFiles(), c.expectedFiles);
        EXPECT_EQ(input->GetTotalSpace(), c.expectedFiles * 10ull);
        EXPECT_EQ(host->GetTotalFiles(), c.expectedFiles);
        EXPECT_EQ(stats.GetTotalFiles(), c.expectedFiles);
        EXPECT_EQ(stats.GetReportCount(), 2u);
        EXPECT_STREQ(input->GetInputDescription(), "disk d");
    }
}

TEST(ZOT_SearchStats, ServersSumTheirInputsAndTheTreeSumsTheServers) {
    Headers headers;
    headers.Add({"alpha", "/srv", "2026-03-07", 10, 3 * GiB, 1, 100});
    headers.Add({"alpha", "/srv", "2026-03-08", 20, 3 * GiB, 2, 200}); // newer: replaces the one above
    headers.Add({"alpha", "/home", "2026-03-01", 30, 2 * GiB, 3, 3 * GiB});
    headers.Add({"Alpha", "/srv", "2026-03-01", 40, 1, 4, 400});  // another server: letter case counts
    headers.Add({"alpha", "/Home", "2026-03-01", 50, 5, 5, 500}); // another input: letter case counts
    ZOT_SearchStats stats;
    Build(stats, headers);
    ASSERT_EQ(stats.GetHostCount(), 2u);
    // Before any sorting, hosts stand in the order in which their first report was added.
    EXPECT_EQ(HostOrder(stats), (std::vector<std::string>{"alpha", "Alpha"}));
    ZOT_SearchStatsHost* alpha = stats.GetHostList()->GetHead()->GetData();
    EXPECT_EQ(alpha->GetReportCount(), 4u);
    EXPECT_EQ(alpha->GetInputCount(), 3u);
    // The 10 files of the replaced /srv report are left out: 20 + 30 + 50 = 100. The 40 files of
    // the other server bring the tree to 140.
    EXPECT_EQ(alpha->GetTotalFiles(), 20u + 30 + 50);
    EXPECT_EQ(alpha->GetTotalSpace(), 5 * GiB + 5); // beyond 32 bits
    EXPECT_EQ(alpha->GetResultsCount(), 2u + 3 + 5);
    EXPECT_EQ(alpha->GetResultsSpace(), 200 + 3 * GiB + 500);
    EXPECT_EQ(stats.GetReportCount(), 5u);
    EXPECT_EQ(stats.GetTotalFiles(), 140u);
    EXPECT_EQ(stats.GetTotalSpace(), 5 * GiB + 6);
    EXPECT_EQ(stats.GetResultsCount(), 14u);
    EXPECT_EQ(stats.GetResultsSpace(), 3 * GiB + 1100);

    // The newest latest report of the server's inputs.
    ZOT_SearchReportInfo* last = nullptr;
    ASSERT_EQ(alpha->GetLastReport(&last), 1);
    EXPECT_EQ(last->GetTotalFiles(), 20u);
    ZOT_SearchStatsHost empty("none");
    // A non-null start value shows that the failing call itself resets the pointer. It is only
    // compared, never dereferenced.
    last = reinterpret_cast<ZOT_SearchReportInfo*>(&empty);
    EXPECT_EQ(empty.GetLastReport(&last), 0);
    EXPECT_EQ(last, nullptr);

    // Updating again gives the same totals, not twice as much.
    ASSERT_EQ(stats.UpdateStats(), 1);
    EXPECT_EQ(stats.GetTotalSpace(), 5 * GiB + 6);
    EXPECT_EQ(stats.GetReportCount(), 5u);
}

// Between inputs a tie goes to the later one, unlike two reports of the same input, where the
// first stays. Input c is last in the list but older, so position alone does not decide.
TEST(ZOT_SearchStats, GetLastReportTakesTheLaterInputOnATie) {
    Headers headers;
    headers.Add({"h", "a", "2026-03-08", 1, 1});
    headers.Add({"h", "b", "2026-03-08", 2, 2});
    headers.Add({"h", "c", "2026-03-02", 3, 3});
    ZOT_SearchStats stats;
    Build(stats, headers);
    ZOT_SearchReportInfo* last = nullptr;
    ASSERT_EQ(stats.GetHostList()->GetHead()->GetData()->GetLastReport(&last), 1);
    EXPECT_EQ(last->GetTotalFiles(), 2u);
}

TEST(ZOT_SearchStats, EverySortMode) {
    // Space and file totals chosen so that a 32-bit comparison would order them differently: 4 GiB + 1
    // is 1 in 32 bits and 5 GiB is 1 GiB.
    Headers headers;
    // Cut to 32 bits, the spaces would sort upwards as beta (1), gamma (1 GiB), alpha (2 GiB),
    // Alpha (3 GiB), instead of alpha, Alpha, beta, gamma.
    headers.Add({"beta", "d", "2026-03-08", 30, 4 * GiB + 1});
    headers.Add({"alpha", "d", "2026-03-08", 10, 2 * GiB});
    headers.Add({"gamma", "d", "2026-03-08", 20, 5 * GiB});
    headers.Add({"Alpha", "d", "2026-03-08", 40, 3 * GiB});
    // Names compare by letter case, capitals first, so Alpha precedes alpha. The modes run one
    // after another on the same object, each starting from the order the previous one left.
    const std::pair<uint32_t, std::vector<std::string>> cases[] = {
        {ZOT_STATS_SORT_NAME_UP, {"Alpha", "alpha", "beta", "gamma"}},
        {ZOT_STATS_SORT_NAME_DOWN, {"gamma", "beta", "alpha", "Alpha"}},
        {ZOT_STATS_SORT_SPACE_UP, {"alpha", "Alpha", "beta", "gamma"}},
        {ZOT_STATS_SORT_SPACE_DOWN, {"gamma", "beta", "Alpha", "alpha"}},
        {ZOT_STATS_SORT_FILES_UP, {"alpha", "gamma", "beta", "Alpha"}},
        {ZOT_STATS_SORT_FILES_DOWN, {"Alpha", "beta", "gamma", "alpha"}},
    };
    ZOT_SearchStats stats;
    Build(stats, headers);
    for (const auto& [mode, order] : cases) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(stats.SortHosts(mode), 1);
        EXPECT_EQ(HostOrder(stats), order);
        EXPECT_EQ(stats.GetHostCount(), 4u);
    }
}

TEST(ZOT_SearchStats, AnUnknownSortModeIsRefusedOnlyWhenThereIsSomethingToSort) {
    const char* message = "ZOT_SearchStats::SortHosts: invalid sorting mode - 7";
    {
        Headers headers;
        headers.Add({"only", "d", "2026-03-08", 1, 1});
        ZOT_SearchStats stats;
        Build(stats, headers);
        // Created after Build, so that the check for an empty log concerns SortHosts alone.
        ZOT_CaptureLogSink log;
        // With a single host the call succeeds and logs nothing, even for a mode it does not know.
        EXPECT_EQ(stats.SortHosts(7), 1);
        EXPECT_TRUE(log.GetEntries().empty());
    }
    Headers headers;
    headers.Add({"b", "d", "2026-03-08", 1, 1});
    headers.Add({"a", "d", "2026-03-08", 1, 2});
    ZOT_SearchStats stats;
    Build(stats, headers);
    ZOT_CaptureLogSink log;
    EXPECT_EQ(stats.SortHosts(7), 0);
    EXPECT_TRUE(log.Contains(message, 5));
    EXPECT_EQ(HostOrder(stats), (std::vector<std::string>{"b", "a"})); // unchanged
}

TEST(ZOT_SearchStats, AddReportListStopsAtTheFirstFailureAndKeepsWhatWasAdded) {
    Headers headers;
    headers.Add({"a", "d", "2026-03-08", 1, 1});
    // The null goes straight into the list, between two good headers: a is added before the
    // failure and b is never reached.
    headers.List()->AddItemToTail(nullptr);
    headers.Add({"b", "d", "2026-03-08", 1, 1});
    ZOT_SearchStats stats;
    // Called directly because Build expects success. The report count is already 1 without
    // UpdateStats.
    EXPECT_EQ(stats.AddReportList(headers.List()), 0);
    EXPECT_EQ(HostOrder(stats), (std::vector<std::string>{"a"}));
    EXPECT_EQ(stats.GetReportCount(), 1u);
}

TEST(ZOT_SearchStats, ClearingForgetsHostsButNotTheReports) {
    Headers headers;
    ZOT_SearchReportInfo* kept = headers.Add({"a", "d", "2026-03-08", 7, 1});
    {
        ZOT_SearchStats stats;
        Build(stats, headers);
        EXPECT_EQ(stats.ClearAll(), 1);
        EXPECT_EQ(stats.GetHostCount(), 0u);
        // The same headers are added a second time. One host, not two, shows that nothing of the
        // first build remained.
        Build(stats, headers); // usable again
        EXPECT_EQ(stats.GetHostCount(), 1u);
    }
    EXPECT_EQ(kept->GetTotalFiles(), 7u); // the borrowed header outlives the tree
}

} // namespace
