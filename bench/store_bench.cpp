// The report store with 100,000 stored reports: adding one more report (saving its file, indexing it and
// saving the index), below the report limit and at it (the oldest report is pruned by the same add).
// For comparison, writing the whole index of 100,000 reports, which the journal makes rare, and adds while
// the journal is folded into the index file, on the request path and on the store's fold thread.
// The 100,000 reports are small report files (hard links to one saved report) and their index, written
// once per run; the store then starts over them as a server would.
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t STORED = 100000;

[[noreturn]] void Die(const char* what) {
    fprintf(stderr, "store bench: %s failed (%s)\n", what, strerror(errno));
    exit(1);
}

std::unique_ptr<ZOT_SearchReport> MakeReport(uint32_t i) {
    auto report = std::make_unique<ZOT_SearchReport>();
    const std::string label = "label-" + std::to_string(i % 97);
    report->SetLabel(label.c_str());
    report->SetHostName(i % 2 ? "alpha" : "beta");
    report->SetDate("2024-05-01");
    report->SetTime("10:00:00");
    report->SetCommandName("Nightly Logs");
    report->SetReportTitle("Nightly Logs");
    report->SetInputSignature("/srv/logs");
    report->SetInputDescription("/srv/logs");
    return report;
}

// Adds one more report per iteration; the milliseconds of each add.
std::vector<double> TimeAdds(benchmark::State& state, ZOT_SearchReportManager& store) {
    auto report = MakeReport(STORED);
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t id = 0;
        if (!store.AddReport(nullptr, report.get(), &id, nullptr)) state.SkipWithError("add failed");
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return times;
}

// A reports folder holding STORED reports and their index.
struct Folder {
    std::string root;
    std::string reports;
    Folder() {
        char pattern[] = "/tmp/trov-store-bench-XXXXXX";
        if (!mkdtemp(pattern)) Die("mkdtemp");
        root = pattern;
        reports = root + "/reports";
        std::filesystem::create_directory(reports);
        const auto start = std::chrono::steady_clock::now();
        ZOT_SearchConfigUser user(nullptr, nullptr);
        user.SetReportsDirectory(reports.c_str());
        // A file takes some 65,000 links at most: one model file per 50,000 reports.
        std::string model;
        ZOT_ConfigObj tree(ZOT_SearchReportIndex::ROOT_NAME);
        char name[4096];
        for (uint32_t id = 0; id < STORED; ++id) {
            snprintf(name, sizeof(name), "%s/report_%.6" PRIu32 ".qvr", reports.c_str(), id);
            if (id % 50000 == 0) {
                model = root + "/model-" + std::to_string(id) + ".qvr";
                uint32_t error = 0;
                if (!MakeReport(id)->Save(model.c_str(), nullptr, nullptr, &error))
                    Die("saving a model report");
            }
            if (link(model.c_str(), name) != 0) Die("link");
            ZOT_SearchReportInfo record;
            record.SetReportData(MakeReport(id).get());
            record.SetReportId(id);
            record.SetCommandId(0xFFFFFFFF);
            record.SetFileName(name);
            snprintf(name, sizeof(name), "%" PRIu32, id);
            record.Serialize(tree.AddConfigObj(name));
        }
        ZOT_SearchReportIndex index(nullptr, &user, nullptr);
        if (!index.Deserialize(&tree) || !index.Save()) Die("writing the index");
        fprintf(stderr, "store of %" PRIu32 " reports written in %.1f s\n", STORED,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

Folder& SharedFolder() {
    static Folder folder;
    return folder;
}

// limit: the report limit; 0 makes the store's count at the start the limit.
void AddReport(benchmark::State& state, uint32_t limit) {
    Folder& folder = SharedFolder();
    ZOT_SearchConfigUser user(nullptr, nullptr);
    user.SetReportsDirectory(folder.reports.c_str());
    user.SetMaxReportFiles(limit);
    ZOT_SearchReportManager store(nullptr, &user, nullptr);
    const auto start = std::chrono::steady_clock::now();
    if (!store.Init() || store.GetReportCount() < STORED) {
        state.SkipWithError("store did not start");
        return;
    }
    // At the limit: exactly full now, whatever earlier runs added.
    if (limit == 0) user.SetMaxReportFiles(store.GetReportCount());
    state.counters["init_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> times = TimeAdds(state, store);
    std::sort(times.begin(), times.end());
    state.counters["stored"] = store.GetReportCount();
    if (!times.empty()) {
        state.counters["p50_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[times.size() * 99 / 100];
        state.counters["max_ms"] = times.back();
    }
}

// The report limit far away: the store grows by one report per add.
void BM_AddToStoreOf100k(benchmark::State& state) {
    AddReport(state, 1000000);
}
// The store full at its limit: each add prunes the oldest report.
void BM_AddToFullStoreOf100k(benchmark::State& state) {
    AddReport(state, 0);
}

// What one add costs when the journal has outgrown the index file: the whole index file is written
// again (once per several thousand adds; the journal's limit is at least 8 MiB).
void BM_SaveWholeIndexOf100k(benchmark::State& state) {
    Folder& folder = SharedFolder();
    ZOT_SearchConfigUser user(nullptr, nullptr);
    user.SetReportsDirectory(folder.reports.c_str());
    ZOT_SearchReportIndex index(nullptr, &user, nullptr);
    if (!index.Load()) {
        state.SkipWithError("index did not load");
        return;
    }
    for (auto _ : state)
        if (!index.SaveAll()) state.SkipWithError("save failed");
    state.counters["stored"] = index.Count();
    state.counters["index_file_MB"] =
        static_cast<double>(std::filesystem::file_size(index.GetIndexFileName())) / (1 << 20);
}

// Adds while the journal is folded into the index file every LIMIT bytes: arg 0 folds on the request
// path (Save writes the whole index under the store's lock, as the store did before it had a fold
// thread), arg 1 leaves the fold to the store's thread. The slowest add shows whether a request waited.
void BM_AddsWhileTheIndexIsFolded(benchmark::State& state) {
    constexpr uint64_t LIMIT = 64u << 10;
    Folder& folder = SharedFolder();
    ZOT_SearchConfigUser user(nullptr, nullptr);
    user.SetReportsDirectory(folder.reports.c_str());
    user.SetMaxReportFiles(1000000);
    ZOT_SearchReportManager store(nullptr, &user, nullptr);
    if (!store.Init() || store.GetReportCount() < STORED) {
        state.SkipWithError("store did not start");
        return;
    }
    const bool background = state.range(0) != 0;
    const uint32_t generation = store.WithIndex([&](ZOT_SearchReportIndex& index) {
        index.SetBackgroundFold(background);
        index.SetJournalLimit(LIMIT);
        return index.GetGeneration();
    });
    std::vector<double> times = TimeAdds(state, store);
    // The fold thread's snapshot may still be running: wait (up to a minute) for it to land, so that the
    // count shows whether it completed and how long after the last add.
    const auto end = std::chrono::steady_clock::now();
    while (background && std::chrono::steady_clock::now() - end < std::chrono::seconds(60) &&
           store.WithIndex([&](ZOT_SearchReportIndex& index) { return index.GetGeneration(); }) == generation)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.counters["fold_wait_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count();
    std::sort(times.begin(), times.end());
    state.counters["folds"] =
        store.WithIndex([&](ZOT_SearchReportIndex& index) { return index.GetGeneration() - generation; });
    state.counters["stored"] = store.GetReportCount();
    if (!times.empty()) {
        state.counters["p50_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[times.size() * 99 / 100];
        state.counters["max_ms"] = times.back();
    }
}

} // namespace

BENCHMARK(BM_AddsWhileTheIndexIsFolded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_SaveWholeIndexOf100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AddToStoreOf100k)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_AddToFullStoreOf100k)->Unit(benchmark::kMillisecond)->Iterations(200);

BENCHMARK_MAIN();
