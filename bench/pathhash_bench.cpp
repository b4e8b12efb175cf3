// Path dictionary with 1,000,000 distinct directories: insert, lookup by path, lookup by id.
#include "libqel/report/QEL_PathHash.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Measures a path dictionary by filling it with a fixed set of generated directories and timing
// one kind of access at a time. The paths are built once and shared by the benchmarks, and each
// benchmark passes a result to DoNotOptimize so the work cannot be dropped. Setup done before the
// state loop is not timed.
constexpr uint32_t DIRS = 1000000;

// Directory paths shaped like a real tree: /srv/data/projectNNN/moduleNN/.../leafNNNNNNN.
const std::vector<std::string>& Paths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> out;
        out.reserve(DIRS);
        char buf[256];
        for (uint32_t i = 0; i < DIRS; ++i) {
            // 36889 is 997 * 37, so each level moves on when the one before it has run through.
            // For i = 40000 this gives project120, module03, component01 and leaf0040000; the leaf
            // number alone keeps every path distinct.
            snprintf(buf, sizeof(buf), "/srv/data/project%03u/module%02u/src/component%02u/leaf%07u", i % 997,
                     (i / 997) % 37, (i / 36889) % 29, i);
            out.emplace_back(buf);
        }
        return out;
    }();
    return paths;
}

void Fill(QEL_PathHash& hash) {
    for (const std::string& p : Paths())
        hash.GetPathId(p.c_str(), static_cast<uint32_t>(p.size()));
}

void BM_PathHashInsert(benchmark::State& state) {
    // Builds the paths before the clock starts; otherwise the first pass would also pay for
    // formatting them.
    Paths();
    for (auto _ : state) {
        auto hash = std::make_unique<QEL_PathHash>();
        Fill(*hash);
        if (hash->GetPathCount() != DIRS) state.SkipWithError("wrong path count");
        benchmark::DoNotOptimize(hash->GetNextId());
        state.PauseTiming(); // freeing is not part of the insert phase
        hash.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * DIRS);
}
BENCHMARK(BM_PathHashInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathHashLookupByPath(benchmark::State& state) {
    QEL_PathHash hash;
    Fill(hash);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::string& p : Paths())
            sum += hash.GetPathId(p.c_str(), static_cast<uint32_t>(p.size()));
        benchmark::DoNotOptimize(sum);
        // GetPathId adds a path it does not know, so an unchanged count shows that the passes were
        // pure lookups.
        if (hash.GetPathCount() != DIRS) state.SkipWithError("lookup added a path");
    }
    state.SetItemsProcessed(state.iterations() * DIRS);
}
BENCHMARK(BM_PathHashLookupByPath)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathHashLookupById(benchmark::State& state) {
    QEL_PathHash hash;
    Fill(hash);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t id = 0; id < DIRS; ++id) {
            const char* p = hash.GetPath(id);
            // Reading the second character touches the string itself. It is 's' (115) in each
            // path, so a full pass sums to 115,000,000; a null path adds 0.
            sum += p ? static_cast<unsigned char>(p[1]) : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * DIRS);
}
BENCHMARK(BM_PathHashLookupById)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ids given by the caller, as when a stored report is read back.
void BM_PathHashAddPath(benchmark::State& state) {
    Paths();
    for (auto _ : state) {
        QEL_PathHash hash;
        for (uint32_t id = 0; id < DIRS; ++id)
            hash.AddPath(id, Paths()[id].c_str());
        benchmark::DoNotOptimize(hash.GetNextId());
        state.PauseTiming();
        hash.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * DIRS);
}
BENCHMARK(BM_PathHashAddPath)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
