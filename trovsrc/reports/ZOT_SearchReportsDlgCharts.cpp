// The reports browser's disk usage charts: the selected reports classified together by one mode (or by
// host or share after an analysis filter), shown as a disk space chart and a file count chart.
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/charts/ZOT_BarsChartDlg.h"
#include "libqeg/charts/ZOT_ChartDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/gui/QEL_AnalysisFilters.h"
#include "libqel/gui/QEL_GuiVocabulary.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QString>

#include <memory>
#include <string>

namespace search_reports_dlg_charts {

// The analysis filters in menu order; 0 is a separator.
constexpr uint32_t kAnalyzeMenuCodes[] = {1,  0,  5, 4,  2,  3,  0,  16, 7,  8,  9,  0, 17, 10,
                                          11, 12, 0, 18, 13, 14, 15, 0,  20, 21, 22, 0, 19};

// Years charted back from the current one, the current year included.
constexpr uint32_t kChartYears = 16;

// The first chart of a report job's classification (disk space), then the second (file count).
int AddDiskUsageCharts(ZOT_ChartDlg* dialog, ZOT_BarsChartDlg* bars, uint32_t mode, const char* label,
                       ZOT_SearchClassifier* classifier) {
    // Date, time and host are read once and passed to both charts, so the pair carries identical
    // stamps even if the clock ticks over between the two calls.
    tagZOT_DATE today{};
    ZOT_GetCurrentDate(&today);
    char date[64] = "";
    char time[64] = "";
    char host[260] = "";
    ZOT_FormatDateString(&today, 3, "/", date, sizeof(date));
    ZOT_GetTimeString(time, sizeof(time));
    ZOT_GetHostName(host, sizeof(host));
    const char* caption = QEL_GetClsModeDescription(mode);
    // Each title is used twice per chart, as the first argument and again after the host. For a
    // caption of "X" the two charts read "Disk Space Usage Per X" and "Number of Files Per X".
    const std::string space = std::string("Disk Space Usage Per ") + caption;
    const std::string files = std::string("Number of Files Per ") + caption;
    // A missing label and an empty one are treated alike: both pass a null subtitle. The plain
    // menu entries give no label, while the analysis filters give the text written by InitEx.
    const char* subtitle = label && *label ? label : nullptr;
    const auto* table = classifier->GetCatHash();
    // The bars dialog takes one more trailing argument than the plain one, so the two kinds need
    // separate calls. In both branches the number after the mode is 0 for disk space and 1 for
    // file count, and && skips the second chart when the first fails.
    if (bars) {
        return bars->AddChart(space.c_str(), subtitle, date, time, host, space.c_str(), table, caption, mode,
                              0, "Disk Space Usage", 1) &&
               bars->AddChart(files.c_str(), subtitle, date, time, host, files.c_str(), table, caption, mode,
                              1, "Number Of Files", 1);
    }
    return dialog->AddChart(space.c_str(), subtitle, date, time, host, space.c_str(), table, caption, mode, 0,
                            "Disk Space Usage") &&
           dialog->AddChart(files.c_str(), subtitle, date, time, host, files.c_str(), table, caption, mode, 1,
                            "Number of Files");
}

} // namespace search_reports_dlg_charts

// Collects the selected reports, classifies them all into one classifier by the given mode, then
// shows the result in a modal dialog. Returns 0 when nothing usable is selected or a step up to
// the job fails. Once the job has succeeded it returns 1, even if no file matched or the dialog
// was not shown, so 1 does not prove that a chart appeared.
int ZOT_SearchReportsDlg::ViewDiskUsageChart(uint32_t mode, ZOT_SearchRuleList* rules, const char* label) {
    ZOT_SearchClassifier classifier(m_config, m_userConfig, m_params, nullptr);
    if (!CurrentSelectedRow()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more file search reports.");
        return 0;
    }
    ZOT_List<ZOT_SearchReportInfo*> reports;
    if (!CollectReports(&reports, "ViewDiskUsageChart", 0)) return 0;
    // Collecting can succeed and still leave the list empty, so this is checked apart from the
    // current row test above.
    if (!reports.Count()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more reports.");
        return 0;
    }
    // Chart type 1 selects the bars dialog and the extra classifier settings; any other type gets
    // the plain chart dialog with the classifier's settings left as constructed.
    const bool bars = QEL_GetClsModeChartType(mode) == 1;
    if (bars) {
        classifier.SetBuildShortNames(1);
        classifier.SetPreBuildCategories(1);
        // The range test relies on the creation, modification and last access year modes staying
        // together in the enum. A mode inserted between them would also receive the year limits.
        if (mode >= QEL_CLS_CreationYear && mode <= QEL_CLS_LastAccessYear) {
            tagZOT_DATE today{};
            ZOT_GetCurrentDate(&today);
            // Both ends of the window count, hence the minus one: if the current year is 2024, the
            // minimum is 2024 - 15 = 2009, and 2009 to 2024 makes sixteen years.
            classifier.SetMinYear(today.year - (search_reports_dlg_charts::kChartYears - 1));
            classifier.SetMaxYear(today.year);
        }
    }
    // Init comes after all the setters, so short names, prebuilt categories and year limits are
    // already in place when it runs.
    if (!classifier.Init()) {
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::ViewDiskUsageChart: Cannot init classifier");
        return 0;
    }
    // The job's lambda captures locals by reference, so it must not run after this method returns.
    // The classifier is filled through that reference and read straight after the call.
    const uint32_t status = RunReportJob(
        "Processing File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) {
            return loader->ClassifyReports(&reports, &classifier, mode, rules);
        },
        "ZOT_SearchReportsDlg::ViewDiskUsageChart: Cannot start operation",
        "ZOT_SearchReportsDlg::ViewDiskUsageChart: Cannot build disk space usage chart");
    if (status != 1) return 0;
    // Either total being zero counts as no match, so having categories without any files in them
    // is not enough to open a chart. The job itself worked, hence the return of 1.
    if (!classifier.GetTotalCategories() || !classifier.GetTotalFiles()) {
        ZOT_GuiPrompts::Get()->Information(this, "There are no files matching the selected condition.");
        return 1;
    }
    // The base pointer owns the dialog whichever kind is made. barsDialog is a second, non-owning
    // pointer to the same object, kept to reach the bars version of AddChart, and stays null for
    // the plain kind.
    std::unique_ptr<ZOT_ChartDlg> dialog;
    ZOT_BarsChartDlg* barsDialog = nullptr;
    if (bars) {
        auto made = std::make_unique<ZOT_BarsChartDlg>(this, m_config, m_userConfig);
        // The raw pointer must be taken before the move, which leaves made empty. The object
        // itself does not move, so the pointer stays valid for as long as dialog owns it.
        barsDialog = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<ZOT_ChartDlg>(this, m_config, m_userConfig);
    }
    // The dialog opens only when both charts were added and it could be filled. The charts were
    // given the classifier's own table; the classifier is declared earlier in the method, so it is
    // destroyed after the dialog.
    if (search_reports_dlg_charts::AddDiskUsageCharts(dialog.get(), barsDialog, mode, label, &classifier) &&
        dialog->FillDialog())
        dialog->exec();
    return 1;
}

// The actions get no slot of their own here. Each one carries its filter code as data, and the
// by-host and by-share handlers read it back from whichever action they are handed, so the same
// list can serve both menus.
void ZOT_SearchReportsDlg::FillAnalyzeMenu(QMenu* menu) {
    for (uint32_t code : search_reports_dlg_charts::kAnalyzeMenuCodes) {
        // The table starts 1, 0, 5, 4, which gives one action, a separator, then two more actions.
        if (!code) {
            menu->addSeparator();
            continue;
        }
        QAction* action =
            menu->addAction(QIcon(QEL_GetFilterIconName(code)),
                            QString("Analyze %1 ...").arg(QString::fromUtf8(QEL_GetFilterDescription(code))));
        // Stored as an unsigned number because ViewAnalyzedSpace reads it back with toUInt.
        // Without this line every action would yield code 0.
        action->setData(code);
    }
}

// Unlike the analysis menu, each entry is connected directly to its own slot, which fixes the
// classification mode, so no action data is needed.
void ZOT_SearchReportsDlg::FillDiskUsageMenu(QMenu* menu) {
    menu->addAction(QIcon(":/images/plugin_16px.png"), "File Category ...", this,
                    &ZOT_SearchReportsDlg::ViewChartFileTypes);
    menu->addAction(QIcon(":/images/filter_all_16px.png"), "File Extension ...", this,
                    &ZOT_SearchReportsDlg::ViewChartExtensions);
    menu->addAction(QIcon(":/images/file_attr_16px.png"), "File Attributes ...", this,
                    &ZOT_SearchReportsDlg::ViewChartAttributes);
    menu->addAction(QIcon(":/images/size_16px.png"), "File Size ...", this,
                    &ZOT_SearchReportsDlg::ViewChartFileSize);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/year_16px.png"), "Creation Year ...", this,
                    &ZOT_SearchReportsDlg::ViewChartCreationYear);
    menu->addAction(QIcon(":/images/year_16px.png"), "Modification Year ...", this,
                    &ZOT_SearchReportsDlg::ViewChartModificationYear);
    menu->addAction(QIcon(":/images/year_16px.png"), "Last Access Year ...", this,
                    &ZOT_SearchReportsDlg::ViewChartLastAccessYear);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/time_16px.png"), "Creation Hour ...", this,
                    &ZOT_SearchReportsDlg::ViewChartCreationHour);
    menu->addAction(QIcon(":/images/time_16px.png"), "Modification Hour ...", this,
                    &ZOT_SearchReportsDlg::ViewChartModificationHour);
    menu->addAction(QIcon(":/images/time_16px.png"), "Last Access Hour ...", this,
                    &ZOT_SearchReportsDlg::ViewChartLastAccessHour);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/user_16px.png"), "User Name ...", this,
                    &ZOT_SearchReportsDlg::ViewChartUserName);
}

// Like the other ViewChart slots below, this passes no rules and no label: the files are not
// narrowed by an analysis filter and the charts have no subtitle. The result is dropped, since
// ViewDiskUsageChart shows its own messages.
void ZOT_SearchReportsDlg::ViewChartExtensions() {
    ViewDiskUsageChart(QEL_CLS_FileExtension, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartFileTypes() {
    ViewDiskUsageChart(QEL_CLS_FileType, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartFileSize() {
    ViewDiskUsageChart(QEL_CLS_FileSize, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartUserName() {
    ViewDiskUsageChart(QEL_CLS_User, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartAttributes() {
    ViewDiskUsageChart(QEL_CLS_FileAttribute, nullptr, nullptr);
}
// The three year slots pass the modes that ViewDiskUsageChart checks for when it limits a bars
// chart to recent years.
void ZOT_SearchReportsDlg::ViewChartCreationYear() {
    ViewDiskUsageChart(QEL_CLS_CreationYear, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartModificationYear() {
    ViewDiskUsageChart(QEL_CLS_ModificationYear, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartLastAccessYear() {
    ViewDiskUsageChart(QEL_CLS_LastAccessYear, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartCreationHour() {
    ViewDiskUsageChart(QEL_CLS_CreationHour, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartModificationHour() {
    ViewDiskUsageChart(QEL_CLS_ModificationHour, nullptr, nullptr);
}
void ZOT_SearchReportsDlg::ViewChartLastAccessHour() {
    ViewDiskUsageChart(QEL_CLS_LastAccessHour, nullptr, nullptr);
}

namespace search_reports_dlg_charts {

// The chart of an analysis filter's files by mode; nothing when the action names no filter.
void ViewAnalyzedSpace(ZOT_SearchReportsDlg* dialog, QAction* action, uint32_t mode, QEL_Config* config,
                       ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params) {
    if (!action) return;
    // toUInt gives 0 when the action holds no number, and InitEx then decides whether the code is
    // usable.
    const uint32_t code = action->data().toUInt();
    // The rules and label live on this stack frame and are passed on by pointer. That holds
    // because the job and the modal dialog both finish inside ViewDiskUsageChart.
    ZOT_SearchRuleList rules(userConfig);
    char label[260] = "";
    if (!rules.InitEx(config, userConfig, params, code, label, sizeof(label))) return;
    dialog->ViewDiskUsageChart(mode, &rules, label);
}

} // namespace search_reports_dlg_charts

// Groups the filter's files by host; the by-share handler differs only in the mode it passes.
void ZOT_SearchReportsDlg::ViewSpaceByHostMenuTriggered(QAction* action) {
    search_reports_dlg_charts::ViewAnalyzedSpace(this, action, QEL_CLS_Host, m_config, m_userConfig,
                                                 m_params);
}

void ZOT_SearchReportsDlg::ViewSpaceByShareMenuTriggered(QAction* action) {
    search_reports_dlg_charts::ViewAnalyzedSpace(this, action, QEL_CLS_Share, m_config, m_userConfig,
                                                 m_params);
}
