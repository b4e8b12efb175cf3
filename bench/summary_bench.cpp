// Summary report writers over one large report: the whole summary (every section classifies the
// report again) and the part that does not classify (mask 0: summary and top results only).
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/summary/ZOT_SearchReportSummaryCsv.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Times the CSV summary writer over one synthetic report that is built once per benchmark run.
// Setup fills the report with generated records and owns everything the writer needs, then deletes
// the output file when it goes away. WriteSummary takes a section mask and repeats the full
// sequence of Init, AddReportIndex, AddReport and Close on a new writer in each iteration. The two
// benchmarks differ only in that mask, so the gap between their times is the cost of the masked
// sections.
struct Setup {
    QEL_Config config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser user{&config, nullptr};
    std::unique_ptr<ZOT_SearchReport> report;
    ZOT_List<ZOT_SearchReportInfo*> list;
    std::string path = (std::filesystem::temp_directory_path() / "trov-summary-bench.csv").string();

    explicit Setup(uint32_t results) {
        report = std::make_unique<ZOT_SearchReport>(&config, &user, nullptr);
        const char* exts[] = {"txt", "log", "dat", "jpg", "mp3", "pdf", "doc", "csv"};
        const char* owners[] = {"alice", "bob", "carol", "dave"};
        std::string name;
        uint64_t now = 134100000000000000ull;
        for (uint32_t i = 0; i < results; ++i) {
            std::string dir = "/data/d" + std::to_string(i / 500);
            // The extension follows i % 8 and the owner i % 4, so the two are tied: every txt (0)
            // and mp3 (4) file belongs to alice.
            name = "file" + std::to_string(i) + "." + exts[i % 8];
            tagZOT_FILE_FIND_RESULT record{};
            // The record only borrows the buffer of name, so name must not change before
            // AddResultRecord has run.
            record.fileName = name.c_str();
            record.pathId = report->GetPathHash()->GetPathId(dir.c_str());
            record.size = (i * 7919ull) % 10000000;
            // Times step back through 1000 distinct values and then repeat: i = 3 and i = 1003 get
            // the same time.
            record.fileDate.lastWriteTime = now - (i % 1000) * 864000000000ull;
            record.fileDate.creationTime = record.fileDate.lastWriteTime;
            record.fileDate.lastAccessTime = record.fileDate.lastWriteTime;
            uint32_t error = 0;
            report->AddResultRecord(record, owners[i % 4], &error);
        }
        report->SetShowUsers(1);
        report->SetCommandName("Bench");
        report->SetReportTitle("Bench");
        report->UpdateResults(nullptr, results / 500, results, 0, 1000, 1.0);
        list.AddItemToTail(report.get());
    }
    ~Setup() { std::filesystem::remove(path); }
};

void WriteSummary(benchmark::State& state, uint32_t mask) {
    // Built before the timed loop, so filling the report is not measured.
    Setup setup(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        ZOT_SearchReportSummaryCsv writer(&setup.config, &setup.user, nullptr, nullptr);
        if (!writer.Init(setup.path.c_str(), "Trovix Summary Report", mask, 30) ||
            !writer.AddReportIndex(&setup.list) || !writer.AddReport(setup.report.get()) || !writer.Close())
            state.SkipWithError("summary failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SummaryCsvAllSections(benchmark::State& state) {
    WriteSummary(state, 0xFFFFFFFF);
}
void BM_SummaryCsvTopResultsOnly(benchmark::State& state) {
    WriteSummary(state, 0);
}

BENCHMARK(BM_SummaryCsvAllSections)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryCsvTopResultsOnly)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
