// Test helpers of the results window suites: reports the engine made over generated trees, and a
// results window over one with its configuration.
#pragma once

#include "common/WaitFor.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "qel/ScanTestTree.h"
#include "qel/SearchEngineTestUtil.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include <QApplication>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace results_test {

// A tree of files "d<k>/f<i>.<ext>" (100 per folder, sizes i, extensions cycling txt/log/dat) searched
// by "*" with owners recorded: a report as the product makes it. Folders are results too when dirs is
// set.
class GeneratedTree {
public:
    explicit GeneratedTree(uint32_t files) {
        static const char* const exts[] = {"txt", "log", "dat"};
        for (uint32_t i = 0; i < files; ++i) {
            const std::string dir = "d" + std::to_string(i / 100);
            if (i % 100 == 0) tree.Dir(dir);
            tree.File(dir + "/f" + std::to_string(i) + "." + exts[i % 3], std::string(i % 500, 'x'));
        }
    }
    [[nodiscard]] std::unique_ptr<ZOT_SearchReport> Search(const char* pattern = "f*",
                                                           bool owners = true) const {
        auto command = engine_test::MakeCommand(
            std::string("<rules><name op='WILDCARD'>") + pattern + "</name></rules>", {tree.Path()});
        if (owners) command->SetSearchFlags(command->GetSearchFlags() | ZOT_SEARCH_SHOW_USER_NAMES);
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        EXPECT_EQ(engine_test::RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
        std::unique_ptr<ZOT_SearchReport> report(engine.GetSearchReport()->Clone());
        EXPECT_NE(report, nullptr);
        return report;
    }
    scantest::TempTree tree;
};

// A report of count synthetic results (names "r<i>", sizes i) in /synthetic: for sizes no tree needs.
inline std::unique_ptr<ZOT_SearchReport> SyntheticReport(uint32_t count) {
    auto report = std::make_unique<ZOT_SearchReport>();
    const uint32_t dir = report->GetPathHash()->GetPathId("/synthetic");
    for (uint32_t i = 0; i < count; ++i) {
        const std::string name = "r" + std::to_string(i);
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.pathId = dir;
        record.size = i;
        EXPECT_EQ(1, report->AddResultRecord(record, nullptr, nullptr));
    }
    return report;
}

// A results window over a report, with its own configuration. The timer is not started: tests tick.
class ResultsWindow {
public:
    explicit ResultsWindow(ZOT_SearchReport* report, QWidget* parent = nullptr, uint32_t columns = 23)
        : user(&config, &params) {
        user.SetSearchColumns(columns);
        dialog = std::make_unique<ZOT_SearchResultsDlg>(parent, &config, &user, &params, report, nullptr);
    }
    ~ResultsWindow() { dialog.reset(); }

    // Restarts the display, waits for its job to end and moves every row in.
    void ShowAll() {
        ASSERT_EQ(1, dialog->RestartDisplay());
        WaitDisplayDone();
        dialog->SetRowsPerTick(ZOT_SearchResultsDlg::DEFAULT_ROWS_PER_TICK);
        dialog->DisplayTick();
    }
    void WaitDisplayDone() {
        ASSERT_TRUE(test_wait::WaitFor([&] {
            return dialog->GetDisplay()->GetProcessStatus() != ZOT_THREAD_RUNNING;
        })) << "display job did not end";
    }
    [[nodiscard]] int Rows() const { return dialog->GetModel()->rowCount(); }
    [[nodiscard]] QString Text(int row, int column) const {
        return dialog->GetModel()->index(row, column).data().toString();
    }
    // Selects the rows (the first one current).
    void Select(std::initializer_list<int> rows) {
        ZOT_SearchResultsView* view = dialog->GetView();
        view->selectionModel()->clearSelection();
        bool first = true;
        for (int row : rows) {
            const QModelIndex index = dialog->GetModel()->index(row, 0);
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (first) view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            first = false;
        }
    }

    QEL_Config config;
    ZOT_ConfigObj params{"Params"};
    ZOT_SearchConfigUser user;
    std::unique_ptr<ZOT_SearchResultsDlg> dialog;
};

} // namespace results_test
