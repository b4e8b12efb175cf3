// A save's work on a command list of 20,000 search commands (each with an input folder and a report title),
// under the owner lock: the whole list serialised (what every change's save did), its encoding (done after
// the lock), and the encoded children of a list with one command changed since the last save (what a
// change's save does now).
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libtrov/config/ZOT_SearchCommandList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCommands = 20000;

std::unique_ptr<ZOT_SearchCommandList> Commands() {
    auto list = std::make_unique<ZOT_SearchCommandList>(nullptr);
    for (int i = 0; i < kCommands; ++i) {
        ZOT_SearchCommand command(nullptr);
        command.SetName(("command-" + std::to_string(i)).c_str());
        command.AddInputDir(("/srv/share-" + std::to_string(i)).c_str());
        command.SetReportTitle(("Report " + std::to_string(i)).c_str());
        list->AddCommand(&command, nullptr);
    }
    return list;
}

void BM_SerializeCommandList(benchmark::State& state) {
    std::unique_ptr<ZOT_SearchCommandList> list = Commands();
    for (auto _ : state) {
        ZOT_ConfigObj tree("CommandList");
        benchmark::DoNotOptimize(list->Serialize(&tree));
        state.PauseTiming();
        tree.Clear();
        state.ResumeTiming();
    }
}

void BM_EncodeCommandList(benchmark::State& state) {
    std::unique_ptr<ZOT_SearchCommandList> list = Commands();
    ZOT_ConfigObj tree("CommandList");
    list->Serialize(&tree);
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        benchmark::DoNotOptimize(ZOT_ConfigCodec::Encode(tree, bytes));
    }
}

// What a change's save does now under the owner lock: one command changed since the last save, every other
// command taken as its last encoding had it.
void BM_EncodeChildrenAfterOneChange(benchmark::State& state) {
    std::unique_ptr<ZOT_SearchCommandList> list = Commands();
    std::vector<std::shared_ptr<const ZOT_SearchCommandList::EncodedCommand>> children;
    list->EncodeChildren(&children);
    uint32_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        list->GetHead()->GetData()->SetTotalFiles(++files);
        state.ResumeTiming();
        benchmark::DoNotOptimize(list->EncodeChildren(&children));
    }
}

} // namespace

BENCHMARK(BM_SerializeCommandList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeCommandList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeChildrenAfterOneChange)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
