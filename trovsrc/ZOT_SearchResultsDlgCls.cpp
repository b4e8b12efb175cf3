// ZOT_SearchResultsDlg: the categories panel and tree, and the classification behind them.
#include "trovsrc/ZOT_SearchResultsDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cinttypes>

namespace {
// The modes offered by the panel, in the order shown.
constexpr uint32_t kPanelModes[] = {100, 101, 102, 103, 104, 105, 106, 107,
                                    108, 109, 115, 116, 117, 118, 119, 113};
} // namespace

// Builds the strip with the status text, the mode list, the progress bar and the clear button.
// m_ruleSet has to be set before this runs, as it decides whether the custom mode is offered.
void ZOT_SearchResultsDlg::InitClsPanel() {
    m_clsPanel = new QFrame(m_splitter);
    m_clsPanel->setObjectName("clsPanel");
    auto* row = new QHBoxLayout(m_clsPanel);
    row->setContentsMargins(2, 1, 2, 1);
    m_clsMode = new QComboBox(m_clsPanel);
    m_clsMode->setObjectName("clsMode");
    for (uint32_t mode : kPanelModes) {
        // Custom categories need the user's rule sets; the stand-alone viewer has none.
        if (mode == QEL_CLS_CustomRules && !m_ruleSet) continue;
        const char* caption = mode == QEL_CLS_FileType      ? "File Type"
                              : mode == QEL_CLS_CustomRules ? "Custom Categories"
                                                            : QEL_GetClsModeDescription(mode);
        // The mode travels as the item's data and CurrentClsMode reads it from there, so a skipped
        // mode may shift the rows without changing what a caption selects.
        m_clsMode->addItem(caption, QVariant::fromValue<uint>(mode));
    }
    m_clsStatus = new ZOT_StatusLabel(m_clsPanel);
    m_clsStatus->setObjectName("clsStatus");
    m_clsStatus->SetStatusString(0, "File Categories");
    m_clsProgress = new QProgressBar(m_clsPanel);
    m_clsProgress->setObjectName("clsProgress");
    m_clsProgress->setRange(0, 100);
    m_clsProgress->setValue(0);
    m_clsProgress->setFixedWidth(160);
    m_clsClear = new QToolButton(m_clsPanel);
    m_clsClear->setObjectName("clsClear");
    m_clsClear->setText("Clear File Filter");
    m_clsClear->setEnabled(false);
    row->addWidget(m_clsStatus, 1);
    row->addWidget(m_clsMode, 0);
    row->addWidget(m_clsProgress, 0);
    row->addWidget(m_clsClear, 0);
    // Connected after the list is filled: the first addItem makes row 0 current, and with the
    // signal already connected that would start a classification while the panel is half built.
    connect(m_clsMode, &QComboBox::currentIndexChanged, this, &ZOT_SearchResultsDlg::ClsModeChanged);
}

void ZOT_SearchResultsDlg::InitClsView() {
    m_clsModel = new QStandardItemModel(0, 5, this);
    m_clsView = new QTreeView(m_splitter);
    m_clsView->setObjectName("categories");
    m_clsView->setStyleSheet(
        "QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, x2: "
        "0, "
        "y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }");
    m_clsView->setModel(m_clsModel);
    m_clsView->header()->setSectionsMovable(false);
    m_clsView->header()->hide();
    m_clsView->setRootIsDecorated(false);
    m_clsView->setUniformRowHeights(true);
    m_clsView->setSortingEnabled(false);
    m_clsView->setItemsExpandable(false);
    m_clsView->setAllColumnsShowFocus(true);
    m_clsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_clsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_clsView->setIconSize(QSize(16, 16));
    // One width for each column ClsUpdateView fills: icon, name, file count, size and percentage.
    // The model's column count, this array and the loop below have to change together.
    const int widths[] = {22, 280, 108, 135, 80};
    for (int i = 0; i < 5; ++i)
        m_clsView->header()->resizeSection(i, widths[i]);
    connect(m_clsView, &QTreeView::doubleClicked, this, &ZOT_SearchResultsDlg::ClsItemClicked);
}

// Answers 100, the first mode of the panel, while there is no mode list or no current row in it.
uint32_t ZOT_SearchResultsDlg::CurrentClsMode() const {
    return m_clsMode && m_clsMode->currentIndex() >= 0 ? m_clsMode->currentData().toUInt() : 100;
}

// Rebuilds the tree from the classifier's table. The old rows go first, so an early return leaves
// an empty tree and not the categories of an earlier run.
void ZOT_SearchResultsDlg::ClsUpdateView() {
    m_clsModel->removeRows(0, m_clsModel->rowCount());
    // The table is read only once the run left 11: while it runs it belongs to the classifier's thread.
    if (!m_clsRunning || m_classifier.GetProcessStatus() == ZOT_THREAD_RUNNING) return;
    std::vector<tagZOT_CLS_CATEGORY*> categories = m_classifier.GetCatHash()->GetCategories();
    // Largest file count first. The sort is stable, so categories with equal counts keep the order
    // GetCategories gave them: counts 3, 7, 3 become 7, then the first 3, then the second.
    std::stable_sort(
        categories.begin(), categories.end(),
        [](const tagZOT_CLS_CATEGORY* a, const tagZOT_CLS_CATEGORY* b) { return a->count > b->count; });
    const uint64_t totalSpace = m_classifier.GetTotalSpace();
    for (const tagZOT_CLS_CATEGORY* category : categories) {
        char count[64] = {};
        char size[64] = {};
        ZOT_FormatCount(category->count, count, sizeof(count));
        ZOT_FormatSize(category->size, size, sizeof(size));
        // The percentage is of space while the order is by file count, so the column need not fall
        // from row to row. A size of 25 in a total of 200 shows as "12.5 %"; a total of zero shows
        // 0.0 instead of dividing by it.
        const double percent =
            totalSpace ? 100.0 * static_cast<double>(category->size) / static_cast<double>(totalSpace) : 0.0;
        QList<QStandardItem*> row;
        row << new QStandardItem(QIcon(":/images/folder_16px.png"), QString())
            << new QStandardItem(QString::fromUtf8(category->name ? category->name : "", category->length))
            << new QStandardItem(QString("%1 File%2").arg(count).arg(category->count == 1 ? "" : "s"))
            << new QStandardItem(QString::fromUtf8(size))
            << new QStandardItem(QString::asprintf("%.1f %%", percent));
        // The model owns the items from here on.
        m_clsModel->appendRow(row);
    }
}

// Starts a new run in the mode now selected, ending a previous one first. 1 when the classifier
// started; 0 without a report, when the user names could not be loaded, or when the classifier
// refused.
int ZOT_SearchResultsDlg::StartClassification() {
    const uint32_t mode = CurrentClsMode();
    // The thread has to stop before ClearAll empties the table it works on.
    if (m_classifier.GetProcessStatus() != ZOT_THREAD_IDLE) m_classifier.StopProcess();
    m_classifier.ClearAll();
    // Grouping by user needs the owners in the report. They are loaded once the classifier is
    // stopped, and a cancelled or failed load ends the start here.
    if (mode == QEL_CLS_User && m_report && !m_report->GetShowUsers() && !LoadUserNames()) return 0;
    ClsUpdateView();
    m_lastUpdateId = 0;
    uint32_t error = 0;
    // Without a report StartProcess is not called, and the log line then shows error 0.
    if (!m_report || !m_classifier.StartProcess(m_report, nullptr, mode, m_filterActive, nullptr, &error)) {
        ZOT_REPORT(4, "ZOT_SearchResultsDlg::StartClassification: cannot classify (ERR:%" PRIu32 ")", error);
        return 0;
    }
    // Raised only after a successful start; until then ClsUpdateView does not look at the table.
    m_clsRunning = 1;
    return 1;
}

int ZOT_SearchResultsDlg::StopClassification() {
    if (m_classifier.GetProcessStatus() != ZOT_THREAD_IDLE) m_classifier.StopProcess();
    m_classifier.ClearAll();
    // Lowered before the update, so that ClsUpdateView does no more than empty the tree.
    m_clsRunning = 0;
    ClsUpdateView();
    return 1;
}

// The index passed by the signal is not used, as StartClassification reads the mode from the list
// itself. The filter has to be dropped before that call, because m_filterActive is handed to the
// classifier.
void ZOT_SearchResultsDlg::ClsModeChanged(int) {
    StopClassification();
    if (m_filterActive) {
        // The filter belonged to the old mode's categories: show everything again.
        m_filterActive = 0;
        m_clsClear->setEnabled(false);
        RestartDisplay();
    }
    StartClassification();
}

void ZOT_SearchResultsDlg::ClsItemClicked(const QModelIndex&) {
    // Category filters are set by the filter members of the categories panel.
}

// Fills in the owners of the report's files under a progress dialog and answers 1 only when the
// loader ran to its end. The loader is a local object, so each path after its start calls StopAll
// before leaving.
int ZOT_SearchResultsDlg::LoadUserNames() {
    if (!m_report) return 0;
    // The display and the classifier read the owners: both are idle while the loader writes them.
    FinishDisplayJob();
    ZOT_SearchReportLoader loader(m_config, m_userConfig, m_params, nullptr);
    loader.SetStatusString("Scanning Files User Names ...");
    if (!loader.LoadUsers(m_report)) {
        ZOT_REPORT(5, "ZOT_SearchResultsDlg::LoadUserNames: Cannot load user names (ERR:%" PRIu32 ")",
                   loader.GetStatusCode());
        return 0;
    }
    ZOT_ProgressDlgEx progress(this, &loader, 1, 1);
    progress.StartProcess();
    // Blocks here with an event loop of its own until the dialog closes; the status read next
    // tells how the loading ended.
    progress.exec();
    const uint32_t status = loader.GetProcessStatus();
    // Still running after the dialog closed: the names are incomplete, so this counts as not
    // loaded, without a log entry.
    if (status == ZOT_THREAD_RUNNING) {
        loader.StopAll();
        return 0;
    }
    if (status == 1) {
        loader.StopAll();
        return 1;
    }
    ZOT_REPORT(5, "ZOT_SearchResultsDlg::LoadUserNames: Cannot load user names (ERR:%" PRIu32 ")",
               loader.GetStatusCode());
    loader.StopAll();
    return 0;
}
