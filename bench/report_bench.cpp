// Search reports with 1,000,000 results in ~27,000 directories: adding results (with the heap bytes
// each one costs), saving and loading the native report file, sorting.
#include "libqel/report/ZOT_SearchReport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds large search reports from generated names and times adding, saving, loading and sorting.
// The input strings are made once and shared, so that formatting them stays out of the timings and
// the heap figures. Fill feeds them to a report in directory order, and most benchmarks start from
// a report it has filled. Work that is not to be measured sits before the state loop or between
// PauseTiming and ResumeTiming.
constexpr uint32_t RESULTS = 1000000;
constexpr uint32_t DIRS = 27000;

// Names and directories shaped like a real tree; names 12-24 bytes.
struct Input {
    std::vector<std::string> dirs;
    std::vector<std::string> names;
    // Sum of the name lengths without their terminators, used to tell the cost of the names from
    // the rest.
    uint64_t nameBytes = 0;
};

const Input& Data() {
    static const Input input = [] {
        Input in;
        char buf[256];
        for (uint32_t d = 0; d < DIRS; ++d) {
            snprintf(buf, sizeof(buf), "/srv/data/project%03u/module%02u/src/dir%05u", d % 97, (d / 97) % 31,
                     d);
            in.dirs.emplace_back(buf);
        }
        const char* ext[] = {"log", "txt", "jpg", "cpp", "h", "pdf", "tar.gz", "json"};
        for (uint32_t i = 0; i < RESULTS; ++i) {
            // Every third name gets the longer form: i = 0 gives file_0000000_backup.log and i = 1
            // gives file_0000001.txt. The number keeps the names distinct.
            snprintf(buf, sizeof(buf), "file_%07u%s.%s", i, i % 3 ? "" : "_backup", ext[i % 8]);
            in.names.emplace_back(buf);
            in.nameBytes += in.names.back().size();
        }
        return in;
    }();
    return input;
}

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out blocks that malloc maps on their own, which large buffers can be; hblkhd
    // adds those.
    return info.uordblks + info.hblkhd;
}

// The engine's way in: one directory id per directory, then its results.
void Fill(ZOT_SearchReport& report) {
    const Input& in = Data();
    const char* owners[] = {"root", "alice", "bob", "www-data"};
    // The + 1 rounds up so that the directory index stays in range. 1,000,000 / 27,000 + 1 is 38,
    // and the last result uses directory 999,999 / 38 = 26,315; with 37 it would be 27,027, past
    // the end of dirs.
    const uint32_t perDir = RESULTS / DIRS + 1;
    uint32_t pathId = 0;
    for (uint32_t i = 0; i < RESULTS; ++i) {
        if (i % perDir == 0) pathId = report.GetPathHash()->GetPathId(in.dirs[i / perDir].c_str());
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = in.names[i].c_str();
        record.pathId = pathId;
        // The product wraps at 32 bits, which scatters the sizes: i = 1 gives 4,435,761 and i = 2
        // gives 3,904,226. Size order therefore differs from the order of adding, which gives the
        // sort by size real work.
        record.size = (i * 2654435761u) % 10000000;
        record.fileDate = {0x01D9000000000000ull + i, 0x01D9000000000000ull + i * 3,
                           0x01D9000000000000ull + i * 5};
        report.AddResultRecord(record, owners[i % 4], nullptr, static_cast<uint32_t>(in.names[i].size()));
    }
}

std::string TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/trov_report_bench_XXXXXX";
    // mkdtemp writes the final name into pattern's own buffer, so made points into it and has to
    // be copied into the returned string before pattern goes away. An empty result means that no
    // folder was made.
    const char* made = mkdtemp(pattern.data());
    return made ? made : "";
}

void BM_ReportAddResults(benchmark::State& state) {
    // Creates the shared input before the first heap reading, so its strings are not charged to
    // the report.
    Data();
    for (auto _ : state) {
        state.PauseTiming();
        const size_t before = HeapInUse();
        auto report = std::make_unique<ZOT_SearchReport>();
        state.ResumeTiming();
        Fill(*report);
        state.PauseTiming();
        // Read while the report is still alive. The reading before it was taken ahead of the
        // constructor, so the report's fixed cost is spread over the results too.
        const size_t used = HeapInUse() - before;
        // The counters are assigned, not added up, so the last iteration's figures are the ones
        // shown.
        state.counters["heap_bytes_per_result"] = static_cast<double>(used) / RESULTS;
        state.counters["name_bytes_per_result"] = static_cast<double>(Data().nameBytes) / RESULTS;
        state.counters["bytes_per_result_minus_name"] =
            static_cast<double>(used - Data().nameBytes) / RESULTS;
        if (report->GetResultCount() != RESULTS) state.SkipWithError("wrong result count");
        report.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RESULTS);
}
BENCHMARK(BM_ReportAddResults)->Unit(benchmark::kMillisecond)->Iterations(3);

// Owners met in turn (a shared folder tree of many users): each result's owner is one lookup.
void BM_ReportAddResultsManyOwners(benchmark::State& state) {
    const uint32_t owners = static_cast<uint32_t>(state.range(0));
    std::vector<std::string> names;
    for (uint32_t i = 0; i < owners; ++i)
        names.push_back("user" + std::to_string(i));
    const Input& in = Data();
    for (auto _ : state) {
        state.PauseTiming();
        auto report = std::make_unique<ZOT_SearchReport>();
        const uint32_t pathId = report->GetPathHash()->GetPathId("/home");
        state.ResumeTiming();
        for (uint32_t i = 0; i < RESULTS; ++i) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = in.names[i].c_str();
            record.pathId = pathId;
            record.size = i;
            report->AddResultRecord(record, names[i % owners].c_str(), nullptr,
                                    static_cast<uint32_t>(in.names[i].size()));
        }
        state.PauseTiming();
        // The owners come round in turn, so with 10,000 of them each gets 100 results. Equality
        // holds as long as there are no more owners than results.
        if (report->GetUserList()->Count() != owners) state.SkipWithError("wrong owner count");
        report.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RESULTS);
}
BENCHMARK(BM_ReportAddResultsManyOwners)->Arg(10)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void SaveLoad(benchmark::State& state, bool load) {
    const int compress = static_cast<int>(state.range(0));
    const std::string dir = TempDir();
    const std::string path = dir + "/bench.qvr";
    ZOT_SearchReport report;
    Fill(report);
    uint32_t error = 0;
    // This first save is not timed. It provides the file for the load case, while the save case
    // writes over it on each pass.
    if (!report.Save(path.c_str(), nullptr, nullptr, &error, compress)) state.SkipWithError("save failed");
    for (auto _ : state) {
        if (load) {
            // Declared inside this branch so that it is destroyed at the closing brace, after
            // PauseTiming and before the shared ResumeTiming below.
            ZOT_SearchReport loaded;
            if (!loaded.Load(path.c_str(), nullptr, &error) ||
                loaded.GetFilePool()->GetResultCount() != RESULTS)
                state.SkipWithError("load failed");
            state.PauseTiming(); // freeing is not part of loading
        } else {
            if (!report.Save(path.c_str(), nullptr, nullptr, &error, compress))
                state.SkipWithError("save failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    // The size has to be read before the folder is removed.
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void BM_ReportSave(benchmark::State& state) {
    SaveLoad(state, false);
}
void BM_ReportLoad(benchmark::State& state) {
    SaveLoad(state, true);
}
BENCHMARK(BM_ReportSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReportLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReportSort(benchmark::State& state) {
    const uint32_t column = static_cast<uint32_t>(state.range(0));
    ZOT_SearchReport report;
    Fill(report);
    uint32_t order = 0;
    for (auto _ : state) {
        if (!report.Sort(column, order)) state.SkipWithError("sort failed");
        // Each pass asks for the opposite direction to the last, 0, 1, 0 over three iterations, so
        // no pass repeats the order just produced.
        order ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * RESULTS);
}
// Each column runs the function anew, so it starts from a freshly filled report and not from the
// order another column left.
BENCHMARK(BM_ReportSort)
    ->Arg(ZOT_SORT_FILE_SIZE)
    ->Arg(ZOT_SORT_FILE_NAME)
    ->Arg(ZOT_SORT_FULL_NAME)
    ->Arg(ZOT_SORT_USER_NAME)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
