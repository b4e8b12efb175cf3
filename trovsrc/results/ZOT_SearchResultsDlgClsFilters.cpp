// ZOT_SearchResultsDlg: category filters, the categories context menu, custom filters and the batch
// export of one report per category.
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libkor/containers/ZOT_StringList.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/charts/ZOT_FilterProgressDlg.h"
#include "libqeg/charts/ZOT_SearchClsModel.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/results/ZOT_SaveReportBatchDlg.h"
#include "libqeg/rules/ZOT_SearchRulesSetDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsFilterBuilder.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchFilter.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cinttypes>

namespace {
// The pointers lead into the given byte arrays and keep their order. The vector of labels must
// therefore outlive the result and stay unchanged while it is in use.
std::vector<const char*> ClsLabelPointers(const std::vector<QByteArray>& labels) {
    std::vector<const char*> pointers;
    pointers.reserve(labels.size());
    for (const QByteArray& label : labels)
        pointers.push_back(label.constData());
    return pointers;
}
} // namespace

// Copies the names of the selected categories, so the result stays valid when a later
// classification replaces the table. Selected rows without a category or a name are left out, and
// no selection gives an empty vector.
std::vector<QByteArray> ZOT_SearchResultsDlg::SelectedClsLabels() const {
    std::vector<QByteArray> labels;
    QItemSelectionModel* selection = m_clsView->selectionModel();
    if (!selection) return labels;
    for (const QModelIndex& row : selection->selectedRows()) {
        const tagZOT_CLS_CATEGORY* category = m_clsModel->GetCategory(row);
        if (category && category->name)
            labels.emplace_back(category->name, static_cast<int>(category->length));
    }
    return labels;
}

// Returns 1 when the category table can be read and 0 when the user closed the dialog with the run
// still going; the run is not stopped in that case. A 1 does not promise that there are
// categories, so ClsSetFilters checks that separately.
int ZOT_SearchResultsDlg::ClsWaitClassification() {
    if (!m_clsRunning || m_classifier.GetProcessStatus() != ZOT_THREAD_RUNNING) return 1;
    ZOT_FilterProgressDlg progress(this, &m_classifier);
    progress.exec();
    if (m_classifier.GetProcessStatus() == ZOT_THREAD_RUNNING) return 0;
    ClsUpdateView();
    // The finished table has just been shown, so its update number is noted as the last one seen.
    m_lastUpdateId = m_classifier.GetUpdateId();
    return 1;
}

// Keeps the flag, the clear button and the status label in agreement. It changes neither the marks
// on the records nor the running display, so callers restart the display themselves.
void ZOT_SearchResultsDlg::ClsShowFilterState(int active) {
    m_filterActive = active;
    m_clsClear->setEnabled(active != 0);
    QFont font = m_clsStatus->font();
    font.setBold(active != 0);
    m_clsStatus->setFont(font);
    m_clsStatus->SetStatusString(active ? 3 : 0, active ? "File Filter is Active" : "File Categories");
}

int ZOT_SearchResultsDlg::ClsMarkSelected() {
    return m_clsModel->MarkSelected(m_clsView);
}

// Writes filterMark on the records according to the filter just installed: by owner id for users,
// all zero for an empty rule list, otherwise through a filter run over the report. The display
// must be stopped first. A return of 0 can leave some records marked and others not, which is why
// ClsSetFilters then clears the filter.
int ZOT_SearchResultsDlg::ClsApplyMarks(uint32_t mode) {
    if (mode == QEL_CLS_User) {
        // The owners are matched by id: one pass, no rules to evaluate, a binary search per result.
        std::vector<uint32_t> owners = *m_display.GetClsUserFilter();
        // The binary search below needs sorted ids. Owners 7 and 3 become 3 and 7: a visible
        // result of owner 7 is marked 1, one of owner 5 is marked 0, and an empty list marks
        // everything 0.
        std::sort(owners.begin(), owners.end());
        const uint32_t count = m_report->GetFilePool()->GetResultCount();
        for (uint32_t index = 0; index < count; ++index) {
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            if (!m_report->GetResult(index, &record)) return 0;
            // A hidden result gets 0 even if its owner was selected, so the filter does not bring
            // it back.
            record->filterMark = ZOT_IsResultVisible(record) &&
                                 std::binary_search(owners.begin(), owners.end(), record->ownerId);
        }
        return 1;
    }
    if (m_clsFilter->GetRuleCount() == 0) {
        // Nothing selected: a match-any list of no rules accepts nothing.
        const uint32_t count = m_report->GetFilePool()->GetResultCount();
        for (uint32_t index = 0; index < count; ++index) {
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            if (!m_report->GetResult(index, &record)) return 0;
            record->filterMark = 0;
        }
        return 1;
    }
    if (!m_clsFilter->Init(m_config, m_userConfig, m_params)) {
        ZOT_REPORT(5, "ZOT_SearchResultsDlg::ClsSetFilters: cannot prepare the category filter");
        return 0;
    }
    ZOT_SearchFilter filter(m_config, m_userConfig, m_params);
    if (!filter.SetFilter(m_report, m_clsFilter.get())) return 0;
    // The filter works while this modal dialog is open. If it is still running when the dialog
    // closes, the user gave up and the marks are incomplete.
    ZOT_FilterProgressDlg progress(this, &filter);
    progress.exec();
    if (filter.GetProcessStatus() == ZOT_THREAD_RUNNING) {
        filter.StopProcess();
        return 0;
    }
    // Read before StopProcess, so that the verdict is that of the run itself and not of stopping
    // it.
    const uint32_t status = filter.GetProcessStatus();
    filter.StopProcess();
    return status == 1 ? 1 : 0;
}

// Turns the selected categories into the filter of the result list. The order is to wait for the
// table, copy the labels, build the new filter aside, stop the display, install and apply the
// filter, then restart the display. Returns 1 only if all of that succeeded.
int ZOT_SearchResultsDlg::ClsSetFilters() {
    const uint32_t mode = CurrentClsMode();
    if (!m_report || !ClsWaitClassification()) return 0;
    if (!m_clsRunning || m_classifier.GetTotalCategories() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "No file categories to filter.");
        return 0;
    }
    // Copied now: the records may be renewed by a later classification.
    const std::vector<QByteArray> labels = SelectedClsLabels();
    const std::vector<const char*> pointers = ClsLabelPointers(labels);
    const auto count = static_cast<uint32_t>(pointers.size());

    // Made and checked before anything of the filter in force changes: one that cannot be made is said
    // and the one in force stays.
    int built = 0;
    std::vector<uint32_t> owners;
    // In user mode this list stays empty and is installed all the same, so rules from an earlier
    // mode do not remain beside the owner ids.
    auto rules = std::make_unique<ZOT_SearchRuleList>(m_userConfig);
    if (mode == QEL_CLS_User) {
        ZOT_StringList users;
        built = ZOT_ClsBuildUserFilter(pointers.data(), count, &users);
        // Names are turned into owner ids here, so that marking compares numbers and not strings
        // for each result.
        for (uint32_t i = 0; built && i < users.Count(); ++i) {
            char* name = nullptr;
            ZOT_UserInfo* info = nullptr;
            // A name the report does not know has no results to show.
            if (users.GetItemByPos(i, &name) && name && m_report->GetUserList()->GetUserInfo(name, &info) &&
                info)
                owners.push_back(info->GetUserId());
        }
    } else if (ZOT_ClsHasFilterBuilder(mode)) {
        built = ZOT_ClsBuildFilter(mode, pointers.data(), count, rules.get(), nullptr, m_userConfig, m_ruleSet);
        // Tried on the new list while the old one is still in place. An empty list is not
        // prepared, because ClsApplyMarks handles it without evaluating rules.
        if (built && rules->GetRuleCount() && !rules->Init(m_config, m_userConfig, m_params)) built = 0;
    }
    if (!built) {
        ZOT_REPORT(4, "ZOT_SearchResultsDlg::ClsSetFilters: cannot build the filter of mode %" PRIu32, mode);
        ZOT_GuiPrompts::Get()->Warning(this, "The filter of the selected categories cannot be made (the log "
                                             "says why). The filter in force stays.");
        return 0;
    }

    // The display has to stop before its owner filter, the rule list and the marks on the records
    // are replaced beneath it.
    m_display.StopProcess(1);
    m_clsModel->ClearMarks();
    // Set directly and not through ClsShowFilterState, so the label does not announce an active
    // filter until the marks are done and the display has restarted.
    m_filterActive = 1;
    // Until the filter works, the only way on is to clear it.
    m_clsClear->setEnabled(true);
    *m_display.GetClsUserFilter() = std::move(owners);
    // Taken over, not copied: a copy inserts its rules one by one again, and the filter of one
    // category may hold a rule per group of a plug-in of tens of thousands.
    m_clsFilter = std::move(rules);
    if (!ClsApplyMarks(mode)) {
        // A half-marked report is no filter: everything is shown again.
        ClsClearFilters();
        return 0;
    }
    // The tree rows are marked only after the records were, so they show a filter that was really
    // applied.
    ClsMarkSelected();
    if (!RestartDisplay()) {
        m_filterActive = 0;
        return 0;
    }
    ClsShowFilterState(1);
    return 1;
}

// Goes back to the unfiltered list and returns the result of restarting the display. It is also
// the way back when ClsSetFilters fails halfway. The display is stopped first because its owner
// filter is emptied, and the flag is reset before the restart.
int ZOT_SearchResultsDlg::ClsClearFilters() {
    m_display.StopProcess(1);
    m_display.GetClsUserFilter()->clear();
    ClsShowFilterState(0);
    m_clsModel->ClearMarks();
    m_clsView->clearSelection();
    m_clsView->clearFocus();
    return RestartDisplay();
}

// The caller owns the returned menu. It is built anew each time, so the enabled entries reflect
// the moment of the call and are not updated while the menu is open.
QMenu* ZOT_SearchResultsDlg::BuildClsMenu() {
    const uint32_t mode = CurrentClsMode();
    // While the run goes on the totals are not readable; the entries wait for it.
    const bool running = m_classifier.GetProcessStatus() == ZOT_THREAD_RUNNING;
    // The total is asked for only when no run is going. During a run the entries are enabled
    // without it; a finished run that counted 0 files disables them.
    const bool files = m_clsRunning && (running || m_classifier.GetTotalFiles() != 0);
    auto* menu = new QMenu(this);
    QAction* set = menu->addAction(QIcon(":/images/profiles_16px.png"), "Set Selected Filters ...", this,
                                   &ZOT_SearchResultsDlg::ClsSetFilters);
    set->setEnabled(files);
    QAction* clear = menu->addAction(QIcon(":/images/clear_16px.png"), "Clear Filters", this,
                                     &ZOT_SearchResultsDlg::ClsClearFilters);
    clear->setEnabled(m_filterActive != 0);
    if (mode == QEL_CLS_CustomRules)
        menu->addAction(QIcon(":/images/options_16px.png"), "Edit Custom Filters ...", this,
                        &ZOT_SearchResultsDlg::ClsEditFilters);
    menu->addSeparator();
    QAction* reports = menu->addAction(QIcon(":/images/folder_16px.png"), "Export Reports ...", this,
                                       &ZOT_SearchResultsDlg::BatchExportReports);
    // A mode without a builder has no way to say which results belong to a category.
    reports->setEnabled(files && ZOT_ClsHasFilterBuilder(mode));
    menu->addSeparator();
    QMenu* exports = menu->addMenu(QIcon(":/images/save_16px.png"), "Export Categories");
    exports->setEnabled(files);
    exports->addAction(QIcon(":/images/file_html_16px.png"), "To HTML Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesHtml);
    exports->addAction(QIcon(":/images/file_pdf_16px.png"), "To PDF Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesPdf);
    exports->addAction(QIcon(":/images/file_excel_16px.png"), "To Excel Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesExcel);
    exports->addAction(QIcon(":/images/file_text_16px.png"), "To Text Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesText);
    exports->addAction(QIcon(":/images/file_json_16px.png"), "To JSON Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesJson);
    exports->addAction(QIcon(":/images/file_csv_16px.png"), "To CSV Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesCsv);
    exports->addAction(QIcon(":/images/file_xml_16px.png"), "To XML Report ...", this,
                       &ZOT_SearchResultsDlg::ClsExportCategoriesXml);
    return menu;
}

void ZOT_SearchResultsDlg::ClsContextMenu(QContextMenuEvent* event) {
    // The menu is deleted on return. That is late enough, since exec comes back only after an
    // entry was chosen or the menu was dismissed.
    std::unique_ptr<QMenu> menu(BuildClsMenu());
    menu->exec(event->globalPos());
}

// Nothing is touched until the dialog is accepted; cancelling leaves the rules, the filter and the
// running classification as they were.
void ZOT_SearchResultsDlg::ClsEditFilters() {
    if (!m_ruleSet) return;
    ZOT_SearchRulesSetDlg dialog(this, m_config, m_userConfig, m_params, "Custom File Filters",
                                 "Custom Filter");
    if (!dialog.FillDialog(m_ruleSet) || dialog.exec() != QDialog::Accepted) return;
    // The running classification reads the custom rules: it ends before they change.
    StopClassification();
    dialog.UpdateSet(m_ruleSet);
    // Called directly because the combo box sends no signal while its index stays the same. It
    // also drops a filter in force, which was built from the rules before this edit, and
    // classifies again.
    ClsModeChanged(m_clsMode->currentIndex());
}

// Writes reports for the selected categories, using rules built from their labels. It needs a
// report with files, a mode with a filter builder and a finished classification, and returns
// silently if one of these is not met.
void ZOT_SearchResultsDlg::BatchExportReports() {
    const uint32_t mode = CurrentClsMode();
    if (!m_report || m_report->GetTotalFiles() == 0 || !ZOT_ClsHasFilterBuilder(mode)) return;
    if (!ClsWaitClassification()) return;
    // Copied before the dialog opens, so the export keeps to the categories selected when it was
    // asked for.
    const std::vector<QByteArray> labels = SelectedClsLabels();
    ZOT_SaveReportBatchDlg dialog(this, m_config, m_userConfig, "Export Reports", 0);
    uint32_t format = 0;
    uint32_t limit = 0;
    char directory[260] = {};
    if (dialog.exec() != QDialog::Accepted || !dialog.GetData(&format, &limit, directory, sizeof(directory)))
        return;
    ZOT_SearchRuleSet set(m_userConfig);
    ZOT_SearchRuleList list(m_userConfig);
    const std::vector<const char*> pointers = ClsLabelPointers(labels);
    // Users become user rules here: the reporter selects by rules only.
    if (!ZOT_ClsBuildFilter(mode, pointers.data(), static_cast<uint32_t>(pointers.size()), &list, &set,
                            m_userConfig, m_ruleSet)) {
        ClsClearFilters();
        return;
    }
    // The owner filter is emptied before the export and the filter state is reset after it, so a
    // filter that was in force earlier is no longer shown as active.
    m_display.GetClsUserFilter()->clear();
    DoBatchExport(&set, format, limit, directory);
    ClsShowFilterState(0);
}
