/*
 * Classifies a set of results afresh in one mode and shows it as two charts, result counts and
 * disk space, in a modal dialog. Both ShowCharts overloads end in Run, which receives either a
 * report or a result source and leaves the other null. Run sets up a local classifier, starts it,
 * waits under a progress dialog, checks the status and then builds a bar or pie dialog from the
 * category table. Options must be set before the start, and colours before the charts are added.
 */
#include "libqeg/charts/ZOT_CategoryCharts.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/charts/ZOT_BarsChartDlg.h"
#include "libqeg/charts/ZOT_ChartDlg.h"
#include "libqeg/charts/ZOT_FilterProgressDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsResultSource.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/gui/QEL_GuiVocabulary.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <QString>

#include <memory>
#include <string>

// Only stores the pointers. Run uses them later, so they must stay valid for as long as ShowCharts
// may be called.
ZOT_CategoryCharts::ZOT_CategoryCharts(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                       ZOT_ConfigObj* params)
    : m_parent(parent), m_config(config), m_userOptions(userOptions), m_params(params) {}

int ZOT_CategoryCharts::ShowCharts(ZOT_SearchReport* report, uint32_t mode, int filterActive) {
    if (!report) return 0;
    return Run(report, nullptr, report->GetResultCount(), mode, filterActive, report->GetDate(),
               report->GetTime(), report->GetHostName());
}

int ZOT_CategoryCharts::ShowCharts(ZOT_ClsResultSource* source, uint32_t mode, int filterActive,
                                   const char* date, const char* time, const char* host) {
    if (!source) return 0;
    return Run(nullptr, source, source->GetResultCount(), mode, filterActive, date, time, host);
}

int ZOT_CategoryCharts::Run(ZOT_SearchReport* report, ZOT_ClsResultSource* source, uint32_t total,
                            uint32_t mode, int filterActive, const char* date, const char* time,
                            const char* host) {
    auto classifier = std::make_unique<ZOT_SearchClassifier>(m_config, m_userOptions, m_params, nullptr);
    if (total == 0) {
        ZOT_GuiPrompts::Get()->Information(m_parent, QStringLiteral("No data to display."));
        return 0;
    }
    // This one flag decides both how the classifier is prepared and which dialog class is built
    // further down, so the two stay in step.
    const bool bars = QEL_GetClsModeChartType(mode) == 1;
    if (bars) {
        classifier->SetBuildShortNames(1);
        classifier->SetPreBuildCategories(1);
        // The range test covers each mode numbered from creation year to last access year, so it
        // depends on those constants staying next to each other.
        if (mode >= QEL_CLS_CreationYear && mode <= QEL_CLS_LastAccessYear) {
            tagZOT_DATE today{};
            ZOT_GetCurrentDate(&today);
            // In 2024 this gives 2009 to 2024, which is 16 years with both ends counted.
            classifier->SetMinYear(GetFirstYear(today.year));
            classifier->SetMaxYear(today.year);
        }
    }
    if (!classifier->Init()) {
        ZOT_REPORT(5, "ZOT_SearchResultsDlg::ChartsMenuTriggered: Cannot init classifier");
        return 0;
    }
    const int started = report ? classifier->StartProcess(report, nullptr, mode, filterActive, nullptr)
                               : classifier->StartProcess(source, nullptr, mode, filterActive, nullptr);
    if (!started) return 0;
    {
        // The inner block destroys the progress dialog, which holds a raw pointer to the
        // classifier, before the status is read and the chart dialog opens.
        ZOT_FilterProgressDlg progress(m_parent, classifier.get());
        progress.exec();
    }
    // Cancelled while running: stop, and chart what was found so far.
    if (classifier->GetProcessStatus() == ZOT_CLS_STATUS_RUNNING) classifier->StopProcess();
    // The status is read again here, so a failure is noticed whether or not the run was just
    // stopped.
    if (classifier->GetProcessStatus() == ZOT_CLS_STATUS_FAILED) return 0;

    std::unique_ptr<ZOT_ChartDlg> dialog;
    // A second, non-owning pointer to the same dialog. The AddChart with naturalOrder exists only
    // in the bars class and is not virtual, so it cannot be reached through the base pointer.
    ZOT_BarsChartDlg* barsDialog = nullptr;
    if (bars) {
        auto made = std::make_unique<ZOT_BarsChartDlg>(m_parent, m_config, m_userOptions);
        barsDialog = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<ZOT_ChartDlg>(m_parent, m_config, m_userOptions);
    }
    // AddChart applies the colours while it adds a chart, so setting them later would leave both
    // charts without them.
    dialog->SetColors(m_colors);
    const char* caption = QEL_GetClsModeDescription(mode);
    const std::string counts = std::string("Search Results Per ") + caption;
    const std::string space = std::string("Disk Space Usage Per ") + caption;
    const auto* table = classifier->GetCatHash();
    // The two calls are joined by &&, so when the counts chart fails the disk space chart is not
    // tried and no dialog appears.
    int ok;
    if (barsDialog) {
        ok = barsDialog->AddChart(counts.c_str(), nullptr, date, time, host, counts.c_str(), table, caption,
                                  mode, 1, "Search Results", 1) &&
             barsDialog->AddChart(space.c_str(), nullptr, date, time, host, space.c_str(), table, caption,
                                  mode, 0, "Disk Space Usage", 1);
    } else {
        ok = dialog->AddChart(counts.c_str(), nullptr, date, time, host, counts.c_str(), table, caption, mode,
                              1, "Search Results") &&
             dialog->AddChart(space.c_str(), nullptr, date, time, host, space.c_str(), table, caption, mode,
                              0, "Disk Space Usage");
    }
    if (!ok || !dialog->FillDialog()) return 0;
    dialog->exec();
    return 1;
}
