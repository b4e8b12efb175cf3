// Encode and decode speed of the configuration-tree codec on a wide tree of short texts.
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// 100,000 fields with names and values of 8-12 bytes, in 100 child objects of 1,000.
std::unique_ptr<ZOT_ConfigObj> MakeTree() {
    auto root = std::make_unique<ZOT_ConfigObj>("Bench");
    uint32_t n = 0;
    for (int group = 0; group < 100; ++group) {
        char name[32];
        snprintf(name, sizeof(name), "Group%03d", group);
        ZOT_ConfigObj* child = root->AddConfigObj(name);
        // n runs on across the groups while i starts again, so a field name is unique in the whole
        // tree: Group001 begins at Field001000.
        for (int i = 0; i < 1000; ++i, ++n) {
            char field[32];
            char value[32];
            snprintf(field, sizeof(field), "Field%06u", n);
            // The unsigned product wraps modulo 2^32, and the odd multiplier keeps the values
            // distinct: n = 1 gives v2654435761, n = 2 gives v1013904226.
            snprintf(value, sizeof(value), "v%u", n * 2654435761u);
            child->AddField(field, value);
        }
    }
    return root;
}

void BM_Encode(benchmark::State& state) {
    auto tree = MakeTree();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        // clear() keeps the vector's capacity, so later iterations can reuse the memory the first
        // one allocated.
        bytes.clear();
        if (!ZOT_ConfigCodec::Encode(*tree, bytes)) state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    // bytes still holds the last encoding here, so the rate is in encoded bytes, not in fields.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["tree_bytes"] = double(bytes.size());
}

// Decoding builds the tree; freeing it is timed separately below.
void BM_Decode(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    // The temporary tree is gone when this statement ends, before the timed loop starts.
    ZOT_ConfigCodec::Encode(*MakeTree(), bytes);
    for (auto _ : state) {
        std::unique_ptr<ZOT_ConfigObj> tree;
        if (!ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &tree)) state.SkipWithError("decode failed");
        // Without the pause, tree's destructor would run at the end of the iteration, inside the
        // measured time.
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The tree goes out of scope with the clock running, so the difference from BM_Decode is roughly
// the cost of freeing it.
void BM_DecodeAndFree(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    ZOT_ConfigCodec::Encode(*MakeTree(), bytes);
    for (auto _ : state) {
        std::unique_ptr<ZOT_ConfigObj> tree;
        if (!ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &tree)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

} // namespace

BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndFree)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
