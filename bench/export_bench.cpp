// Report exports of 1,000,000 results in ~27,000 directories: output rate of the text formats (MB/s of
// file written), the Excel workbook and the PDF, and how far the heap grows while an export runs (it
// should not: writers stream; the PDF keeps only a small record per page, its page content goes to a
// spool file as each page is finished).
#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/QEL_ReportExport.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint32_t RESULTS = 1000000;
constexpr uint32_t DIRS = 27000;

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Samples the heap every time the export reports progress (every 4096 rows), and every 10 ms from a
// thread of its own so that the end of an export (a writer finishing its file) is seen as well.
class HeapWatch : public ZOT_ProgressObj {
public:
    explicit HeapWatch(size_t base)
        : m_base(base), m_sampler([this] {
              while (!m_stop.load()) {
                  Note();
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~HeapWatch() override { Stop(); }
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;
    uint32_t GetProgress() override { return m_progress; }
    void SetProgress(uint32_t progress) override {
        m_progress = progress;
        Note();
    }
    uint32_t GetProcessStatus() override { return ZOT_STATUS_RUNNING; }
    const char* GetStatusString() override { return ""; }
    void Stop() {
        if (m_sampler.joinable()) {
            m_stop.store(true);
            m_sampler.join();
        }
    }
    [[nodiscard]] size_t GetPeak() const { return m_peak.load(); }

private:
    void Note() {
        const size_t now = HeapInUse();
        size_t peak = m_peak.load();
        while (now > m_base && now - m_base > peak && !m_peak.compare_exchange_weak(peak, now - m_base)) {
        }
    }

    size_t m_base;
    std::atomic<size_t> m_peak{0};
    std::atomic<uint32_t> m_progress{0};
    std::atomic<bool> m_stop{false};
    std::thread m_sampler; // last: starts once the members it reads exist
};

// A report shaped like a real search: names 12-24 bytes, four owners, times spread over three years.
ZOT_SearchReport& Report() {
    static ZOT_SearchReport* report = [] {
        auto* r = new ZOT_SearchReport();
        r->SetReportTitle("File Search Report");
        r->SetCommandName("Bench");
        r->SetHostName("bench-host");
        r->GetResults()->AddField("Search Results", "1000000");
        const char* owners[] = {"root", "alice", "bob", "www-data"};
        const char* ext[] = {"log", "txt", "jpg", "cpp", "h", "pdf", "tar.gz", "json"};
        const uint32_t perDir = RESULTS / DIRS + 1;
        const uint64_t start = 0x01D9000000000000ull;
        const uint64_t span = 3ull * 365 * 86400 * 10000000ull;
        uint32_t pathId = 0;
        char buf[256];
        for (uint32_t i = 0; i < RESULTS; ++i) {
            if (i % perDir == 0) {
                const uint32_t d = i / perDir;
                snprintf(buf, sizeof(buf), "/srv/data/project%03u/module%02u/src/dir%05u", d % 97,
                         (d / 97) % 31, d);
                pathId = r->GetPathHash()->GetPathId(buf);
            }
            snprintf(buf, sizeof(buf), "file_%07u%s.%s", i, i % 3 ? "" : "_backup", ext[i % 8]);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = buf;
            record.pathId = pathId;
            record.size = (i * 2654435761u) % 10000000;
            const uint64_t when = start + (i * 2654435761ull * 7919ull) % span;
            record.fileDate = {when, when + 36000000000ull, when + 864000000000ull};
            r->AddResultRecord(record, owners[i % 4], nullptr);
        }
        return r;
    }();
    return *report;
}

std::string TempDir() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/trov_export_bench_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    return made ? made : "";
}

void BM_Export(benchmark::State& state) {
    const auto format = static_cast<uint32_t>(state.range(0));
    const auto mode = static_cast<uint32_t>(state.range(1));
    ZOT_SearchReport& report = Report();
    const std::string dir = TempDir();
    const std::string path = dir + "/export." + QEL_GetReportFormatExtension(format);
    QEL_ExportSettings settings;
    settings.format = format;
    settings.mode = mode;
    uint64_t bytes = 0;
    size_t peak = 0;
    for (auto _ : state) {
        HeapWatch watch(HeapInUse());
        QEL_ReportExport exporter(&report, settings);
        uint32_t error = 0;
        const int ok = exporter.Run(path.c_str(), &watch, nullptr, &error);
        watch.Stop();
        if (!ok || exporter.GetRowsWritten() != RESULTS) {
            state.SkipWithError("export failed");
            break;
        }
        bytes += std::filesystem::file_size(path);
        if (watch.GetPeak() > peak) peak = watch.GetPeak();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_heap_growth_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["cores"] = std::thread::hardware_concurrency();
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_Export)
    ->ArgNames({"format", "mode"})
    ->Args({QEL_FORMAT_CSV, QEL_REPORT_FULL})
    ->Args({QEL_FORMAT_JSON, QEL_REPORT_FULL})
    ->Args({QEL_FORMAT_XML, QEL_REPORT_FULL})
    ->Args({QEL_FORMAT_TEXT, QEL_REPORT_FULL})
    ->Args({QEL_FORMAT_HTML, QEL_REPORT_FULL})
    ->Args({QEL_FORMAT_CSV, QEL_REPORT_COMPACT})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_Export)
    ->ArgNames({"format", "mode"})
    ->Args({QEL_FORMAT_EXCEL, QEL_REPORT_FULL})
    ->Args({QEL_FORMAT_EXCEL, QEL_REPORT_COMPACT})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
// The PDF streams its pages to a spool file; peak_heap_growth_MB shows the small record kept per page
// (about 32,000 landscape pages here).
BENCHMARK(BM_Export)
    ->ArgNames({"format", "mode"})
    ->Args({QEL_FORMAT_PDF, QEL_REPORT_FULL})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

BENCHMARK_MAIN();
