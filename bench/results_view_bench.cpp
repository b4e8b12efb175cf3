// The results window over a generated report file of 1,000,000 results (offscreen): time from opening
// the file to the first painted view, heap bytes per shown row beyond the report, the paint time of a
// page at 100 scroll positions; beside it a tree of one item per row (QTreeWidget) at 100,000 rows,
// filled 1,000 rows at a time as a 100 ms timer would; and the categories panel selecting its rows again
// after a refresh.
#include "libkor/system/ZOT_System.h"
#include "libqeg/charts/ZOT_SearchClsModel.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens a generated report in the real results window and measures opening, memory per row and
// painting. The report file is written once, on first use, and read again by the benchmarks that
// need it; Window keeps the report, its settings and the dialog together. No event loop runs here,
// so the code processes events and calls DisplayTick itself until rows appear. A plain item tree
// over the same file gives figures to compare with, and the last benchmark builds a small report
// of its own to time the reselection of category rows.
constexpr uint32_t RESULTS = 1000000;
constexpr uint32_t DIRS = 27000;
// Has to be a multiple of 1,000, because the tree is filled in whole batches of that size, and no
// larger than RESULTS.
constexpr uint32_t TREE_ROWS = 100000;

// Heap bytes of the main arena (the GUI thread's allocations) and resident bytes of the process.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
uint64_t Resident() {
    uint64_t resident = 0;
    ZOT_GetMemoryUsage(&resident, nullptr);
    return resident;
}

// The report's folder, removed when the process ends: each run writes a report of about 84 MB.
struct BenchFolder {
    // Stays empty until the folder exists; the destructor then has nothing to remove.
    std::string path;
    ~BenchFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

std::string ReportFile() {
    // Has to be declared before path, whose initializer writes folder.path. Both are static, so
    // the file is made by the first caller and shared by later ones; after a failure the empty
    // string is kept and returned each time.
    static BenchFolder folder;
    static const std::string path = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trov_results_bench_XXXXXX";
        const char* dir = mkdtemp(pattern.data());
        if (!dir) return std::string();
        folder.path = dir;
        ZOT_SearchReport report;
        const char* ext[] = {"log", "txt", "jpg", "cpp", "h", "pdf", "tar.gz", "json"};
        const char* owners[] = {"root", "alice", "bob", "www-data"};
        // 38 results per directory, so the index i / perDir ends at 26,315 and stays below DIRS.
        const uint32_t perDir = RESULTS / DIRS + 1;
        uint32_t pathId = 0;
        char name[256];
        for (uint32_t i = 0; i < RESULTS; ++i) {
            if (i % perDir == 0) {
                snprintf(name, sizeof(name), "/srv/data/project%03u/module%02u/src/dir%05u",
                         (i / perDir) % 97, (i / perDir / 97) % 31, i / perDir);
                pathId = report.GetPathHash()->GetPathId(name);
            }
            // Writes over the buffer that held the directory, so the path id has to be taken
            // first.
            snprintf(name, sizeof(name), "file_%07u%s.%s", i, i % 3 ? "" : "_backup", ext[i % 8]);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name;
            record.pathId = pathId;
            // The 32-bit wrap scatters the sizes, so neighbouring rows show unrelated values.
            record.size = (i * 2654435761u) % 10000000;
            record.fileDate = {0x01D9000000000000ull + i, 0x01D9000000000000ull + i * 3,
                               0x01D9000000000000ull + i * 5};
            report.AddResultRecord(record, owners[i % 4], nullptr);
        }
        report.SetHostName("bench");
        report.SetDate("2026-12-15");
        report.SetTime("10:00:00");
        report.SetReportTitle("Results Window Benchmark");
        const std::string file = std::string(dir) + "/million.qvr";
        uint32_t error = 0;
        // A failed save returns an empty name, which the callers treat as no file or fail to load.
        if (!report.Save(file.c_str(), nullptr, nullptr, &error)) return std::string();
        return file;
    }();
    return path;
}

// Everything a results window over the file needs, owned together.
struct Window {
    // The order of the members matters. user takes pointers to config and params, report takes
    // pointers to all three, and the dialog is given every one of them. Members are destroyed in
    // reverse, so the dialog goes first and does not outlive what it points to.
    QEL_Config config;
    ZOT_ConfigObj params{"Params"};
    ZOT_SearchConfigUser user{&config, &params};
    ZOT_SearchReport report{&config, &user, &params};
    std::unique_ptr<ZOT_SearchResultsDlg> dialog;

    bool Open(const std::string& file) {
        uint32_t error = 0;
        if (!report.Load(file.c_str(), nullptr, &error)) return false;
        // Sets the ten lowest bits, one per column, the same ten that the item tree fills with 1u
        // << c. This is done before the dialog is created with this user object.
        user.SetSearchColumns(0x3FF);
        dialog = std::make_unique<ZOT_SearchResultsDlg>(nullptr, &config, &user, &params, &report, nullptr);
        dialog->resize(1280, 800);
        dialog->FillDialog();
        return true;
    }
    // Processes events until rows show (or every row, with all), then paints the window once.
    bool WaitRows(bool all) {
        QElapsedTimer clock;
        clock.start();
        // Gives up after 60 seconds and returns false, so a window that never fills ends the
        // benchmark with an error and does not hang it.
        while (clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Called by hand on each turn, so filling does not depend on a timer coming due while
            // events are processed.
            dialog->DisplayTick();
            const int rows = dialog->GetModel()->rowCount();
            // With all set, the row count has to equal the report's result count; otherwise the
            // first rows to appear are enough.
            if (all ? rows == static_cast<int>(report.GetResultCount()) : rows > 0) return true;
        }
        return false;
    }
};

void Paint(QWidget* widget) {
    // Drawing into an image of the widget's size makes the paint happen here and now, without
    // waiting for a paint event. Making the image is part of the time.
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_OpenFileToFirstPaint(benchmark::State& state) {
    // Fetched before the loop, so writing the million results is not timed even when this
    // benchmark is the first to need the file.
    const std::string file = ReportFile();
    if (file.empty()) {
        state.SkipWithError("cannot write the report file");
        return;
    }
    for (auto _ : state) {
        Window w;
        // Stops at the first rows and does not wait for the full million, since only what fills
        // the first view matters here.
        if (!w.Open(file) || !w.WaitRows(false)) {
            state.SkipWithError("no rows");
            return;
        }
        w.dialog->show();
        Paint(w.dialog.get());
        state.PauseTiming();
        w.dialog.reset();
        state.ResumeTiming();
    }
}
// Wall time is used because the wait for rows includes time in which this thread may be idle.
BENCHMARK(BM_OpenFileToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RowsAndScrolledPages(benchmark::State& state) {
    const std::string file = ReportFile();
    for (auto _ : state) {
        Window w;
        // Taken after Window is constructed, so its empty members are not counted as report
        // memory.
        const size_t before = HeapInUse();
        if (!w.Open(file)) {
            state.SkipWithError("cannot load");
            return;
        }
        // Taken after Open, so the dialog's creation counts on the report's side and bytes_per_row
        // covers what showing the rows adds.
        const size_t loaded = HeapInUse();
        const uint64_t residentLoaded = Resident();
        w.dialog->show();
        if (!w.WaitRows(true)) {
            state.SkipWithError("rows missing");
            return;
        }
        // The classifier's categories are not rows: wait for it before measuring, then count the rest.
        QElapsedTimer clock;
        // Waits while the status is 11, for at most 60 seconds. StopProcess is called either way,
        // so a classifier that is still busy is stopped before its categories are cleared and the
        // heap is read.
        clock.start();
        while (w.dialog->GetClassifier()->GetProcessStatus() == 11 && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w.dialog->GetClassifier()->StopProcess();
        w.dialog->GetClassifier()->ClearAll();
        const size_t shown = HeapInUse();
        // Hands free heap pages back to the system, so that memory already freed does not count as
        // resident.
        malloc_trim(0);
        const uint64_t residentShown = Resident();
        // The records and texts of the report live in mapped chunks, outside the heap.
        const uint64_t pool = w.report.GetFilePool()->GetAllocatedBytes();
        state.counters["report_bytes_per_result"] = static_cast<double>(loaded - before + pool) / RESULTS;
        state.counters["bytes_per_row"] = static_cast<double>(shown - loaded) / RESULTS;
        // The difference is signed because the resident size can shrink, not least after the trim:
        // 10 MB less gives -10 bytes per row, where unsigned values would wrap to a huge number.
        state.counters["resident_bytes_per_row"] =
            static_cast<double>(static_cast<int64_t>(residentShown) - static_cast<int64_t>(residentLoaded)) /
            RESULTS;
        QWidget* viewport = w.dialog->GetView()->viewport();
        QScrollBar* bar = w.dialog->GetView()->verticalScrollBar();
        // The first page (fonts, the icons of the extensions met) is the first paint's cost, timed above.
        Paint(viewport);
        std::vector<double> pages;
        for (int i = 0; i < 100; ++i) {
            // Spreads 100 positions from the top (i = 0) to the very end (i = 99). The product is
            // 64-bit because a maximum of 22,000,000 times 99 would pass the limit of int.
            // Scrolling happens before the page clock starts, so only the paint is measured.
            bar->setValue(static_cast<int>(static_cast<int64_t>(bar->maximum()) * i / 99));
            QElapsedTimer page;
            page.start();
            Paint(viewport);
            pages.push_back(static_cast<double>(page.nsecsElapsed()) / 1e6);
        }
        // The figures below are read by position, so the times have to be sorted first: of 100
        // values, index 50 is the upper of the middle two, 95 has 95 values before it, and the
        // last is the slowest.
        std::sort(pages.begin(), pages.end());
        double total = 0;
        for (double ms : pages)
            total += ms;
        state.counters["page_ms_mean"] = total / 100;
        state.counters["page_ms_median"] = pages[50];
        state.counters["page_ms_p95"] = pages[95];
        state.counters["page_ms_worst"] = pages.back();
        state.PauseTiming();
        w.dialog.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RowsAndScrolledPages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One QTreeWidgetItem per row with every column's text, added 1,000 at a time (one tick each).
void BM_TreeWidgetItemPerRow(benchmark::State& state) {
    const std::string file = ReportFile();
    ZOT_SearchReport report;
    uint32_t error = 0;
    if (!report.Load(file.c_str(), nullptr, &error)) {
        state.SkipWithError("cannot load");
        return;
    }
    for (auto _ : state) {
        // Read before the tree exists, so the widget's own cost is spread over the rows.
        const size_t before = HeapInUse();
        auto tree = std::make_unique<QTreeWidget>();
        // One column for the icon and the row number, then ten for texts.
        tree->setColumnCount(11);
        // Lets the view take one row height for all rows and skip measuring each of them.
        tree->setUniformRowHeights(true);
        tree->resize(1280, 600);
        QIcon icon(":/images/file_16px.png");
        std::string text;
        for (uint32_t first = 0; first < TREE_ROWS; first += 1000) {
            QList<QTreeWidgetItem*> items;
            for (uint32_t i = first; i < first + 1000; ++i) {
                tagZOT_FILE_FIND_RESULT* record = nullptr;
                report.GetResult(i, &record);
                auto* item = new QTreeWidgetItem();
                item->setIcon(0, icon);
                item->setData(0, Qt::UserRole, i);
                for (uint32_t c = 0; c < 10; ++c) {
                    // Each column is picked by its bit and lands one place to the right: c = 0
                    // asks for bit 1 and fills tree column 1, c = 9 asks for bit 512 and fills
                    // column 10.
                    QEL_BuildResultColumnText(&report, record, 1u << c, &text);
                    item->setText(static_cast<int>(c) + 1,
                                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
                }
                items.append(item);
            }
            // Adding the whole batch in one call tells the view once per 1,000 rows, and the tree
            // then owns the items.
            tree->addTopLevelItems(items);
        }
        state.counters["bytes_per_row"] = static_cast<double>(HeapInUse() - before) / TREE_ROWS;
        tree->show();
        QElapsedTimer page;
        // One clock runs over all 100 pages, so the mean here includes moving the scroll bar and
        // the first paint.
        page.start();
        for (int i = 0; i < 100; ++i) {
            tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->maximum() * i / 99);
            Paint(tree->viewport());
        }
        state.counters["page_ms_mean"] = static_cast<double>(page.nsecsElapsed()) / 1e6 / 100;
        // Calculated, not measured: 1,000,000 / 1,000 is 1,000 ticks, and at 0.1 s each that makes
        // 100 s.
        state.counters["ticks_for_1M_rows_s"] = RESULTS / 1000 * 0.1;
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeWidgetItemPerRow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The categories panel refreshed with every one of state.range(0) category rows selected (a select-all
// before more results come in): the rows are selected again after the refresh.
void BM_CategoryRowsReselectedAfterRefresh(benchmark::State& state) {
    const auto categories = static_cast<uint32_t>(state.range(0));
    ZOT_SearchReport report;
    const uint32_t dir = report.GetPathHash()->GetPathId("/synthetic");
    char name[64];
    for (uint32_t i = 0; i < categories; ++i) {
        // Every result has an extension of its own, such as r7.e7, so grouping by extension gives
        // as many categories as results.
        snprintf(name, sizeof(name), "r%u.e%u", i, i);
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name;
        record.pathId = dir;
        record.size = i;
        if (!report.AddResultRecord(record, nullptr, nullptr)) {
            state.SkipWithError("cannot build the report");
            return;
        }
    }
    ZOT_SearchClassifier classifier(nullptr, nullptr, nullptr, nullptr);
    if (!classifier.Init() || !classifier.DoClassify(&report, 100, nullptr, 1, nullptr)) {
        state.SkipWithError("classification failed");
        return;
    }
    // Declared after the classifier it points to and before the view that shows it, so the view is
    // destroyed first and the classifier last.
    ZOT_SearchClsModel model;
    model.SetClassifier(&classifier);
    model.UpdateCategories();
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto _ : state) {
        // Selecting all again on each pass gives the refresh a full selection to restore; both
        // steps are timed.
        view.selectAll();
        model.UpdateView(&view);
    }
    const auto selected = static_cast<uint32_t>(view.selectionModel()->selectedRows().size());
    // The selection has to survive the last refresh in full. This also fails if the classifier
    // made a different number of rows than expected.
    if (selected != categories) state.SkipWithError("the selection was not kept");
    state.counters["rows"] = selected;
}
BENCHMARK(BM_CategoryRowsReselectedAfterRefresh)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->Arg(4000)
    ->Arg(65000);

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which chooses its platform when constructed. A value
    // already set by the caller is kept.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Widgets need a live application object, so it is created before the benchmarks run. It takes
    // its own options out of argv, and the benchmark library reads what is left.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
