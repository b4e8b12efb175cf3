// Re-judging a stored report: the result filter over 1,000,000 results in ~27,000 directories with an
// extension rule and with a name pattern; the finder copying the matches to a second report.
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/reports/ZOT_SearchFilter.h"
#include "libtrov/reports/ZOT_SearchFinder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times two ways of judging a stored report against search rules: a filter called directly, and a
// finder that works in the background and fills a second report. Report() builds the source report
// on first use and the benchmarks share it, so its cost stays outside the timed loops. Rules are
// parsed from XML text before timing starts, and each pass then covers the same million results.
constexpr uint32_t RESULTS = 1000000;
constexpr uint32_t DIRS = 27000;

// Kept for the whole run, because the library may call a benchmark function several times while it
// settles the iteration count. The values derive from the index i, so each run judges the same
// data.
ZOT_SearchReport& Report() {
    static ZOT_SearchReport* report = [] {
        auto* r = new ZOT_SearchReport();
        const char* ext[] = {"log", "txt", "jpg", "cpp", "h", "pdf", "tar.gz", "json"};
        const char* owners[] = {"root", "alice", "bob", "www-data"};
        // 1000000 / 27000 is 37, plus 1 gives 38 results per directory; this makes 26,316
        // directories, slightly under DIRS.
        const uint32_t perDir = RESULTS / DIRS + 1;
        uint32_t pathId = 0;
        char name[64];
        char dir[128];
        for (uint32_t i = 0; i < RESULTS; ++i) {
            if (i % perDir == 0) {
                uint32_t d = i / perDir;
                snprintf(dir, sizeof(dir), "/srv/data/project%03u/module%02u/src/dir%05u", d % 97,
                         (d / 97) % 31, d);
                pathId = r->GetPathHash()->GetPathId(dir);
            }
            // log falls on i % 8 == 0, which is 125,000 results. The longest name has 26
            // characters, so nothing is cut and length is the true length that AddResultRecord
            // receives.
            int length =
                snprintf(name, sizeof(name), "file_%07u%s.%s", i, i % 3 ? "" : "_backup", ext[i % 8]);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name;
            record.pathId = pathId;
            record.size = (i * 2654435761u) % 10000000;
            r->AddResultRecord(record, owners[i % 4], nullptr, static_cast<uint32_t>(length));
        }
        return r;
    }();
    return *report;
}

std::unique_ptr<ZOT_SearchRuleList> Rules(const std::string& xml) {
    auto list = std::make_unique<ZOT_SearchRuleList>(nullptr);
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    // Each step runs only if the one before it succeeded; null tells the caller that one of them
    // failed.
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr) || !list->ImportXml(file.GetRoot()) ||
        !list->Init(nullptr, nullptr, nullptr))
        return nullptr;
    return list;
}

void RunFilter(benchmark::State& state, const char* xml) {
    ZOT_SearchReport& report = Report();
    auto rules = Rules(xml);
    if (!rules) {
        state.SkipWithError("rules refused");
        return;
    }
    ZOT_SearchFilter filter(nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (!filter.DoFilter(&report, rules.get())) state.SkipWithError("filter failed");
    }
    state.counters["matched"] = filter.GetFilteredResults();
    state.SetItemsProcessed(int64_t(state.iterations()) * RESULTS);
}

void BM_FilterExtension(benchmark::State& state) {
    RunFilter(state, "<rules><extension op='EQ'>log</extension></rules>");
}

// By the usual wildcard meaning this fits _backup names ending in jpg or json: i = 15 and i = 18
// in each 24 results, 83,333 in all.
void BM_FilterNamePattern(benchmark::State& state) {
    RunFilter(state, "<rules><name op='WILDCARD'>*_backup.j*</name></rules>");
}

void BM_FinderExtension(benchmark::State& state) {
    ZOT_SearchReport& source = Report();
    ZOT_SearchCommand command(nullptr);
    std::string xml = "<rules><extension op='EQ'>log</extension></rules>";
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr) ||
        !command.GetSearchRules()->ImportXml(file.GetRoot())) {
        state.SkipWithError("rules refused");
        return;
    }
    ZOT_SearchFinder finder(nullptr, nullptr, nullptr);
    for (auto _ : state) {
        // A new target per pass keeps matches from adding up. The finder works on it while this
        // thread polls, so the pass must not end, and destroy the target, while the status is
        // still 11.
        ZOT_SearchReport target;
        if (!finder.StartSearch(&command, &source, &target)) state.SkipWithError("start failed");
        while (finder.GetProcessStatus() == 11)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state.counters["matched"] = target.GetResultCount();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RESULTS);
}

} // namespace

BENCHMARK(BM_FilterExtension)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FilterNamePattern)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FinderExtension)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
