// ZOT_SearchResultsDlg: the categories panel and tree, and the classification behind them.
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/charts/ZOT_SearchClsModel.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cinttypes>

namespace {
// The panel's modes in the order shown, with their entries and icons.
struct tagZOT_CLS_PANEL_MODE {
    // Stored as the combo entry's data and read back by CurrentClsMode, so a choice is known by
    // this number and not by its position; rows can be reordered freely.
    uint32_t mode;
    const char* text;
    const char* icon;
};
// The first row matters: a combo box that was empty makes its first entry current, so the window
// starts in mode 100, the same value CurrentClsMode falls back to.
constexpr tagZOT_CLS_PANEL_MODE kClsPanelModes[] = {
    {100, "Categorize By Extension", ":/images/profiles_16px.png"},
    {101, "Categorize By File Type", ":/images/plugin_16px.png"},
    {102, "Categorize By File Size", ":/images/size_16px.png"},
    {104, "Categorize By Creation Time", ":/images/time_16px.png"},
    {105, "Categorize By Modification Time", ":/images/time_16px.png"},
    {106, "Categorize By Last Access Time", ":/images/time_16px.png"},
    {107, "Categorize By Creation Date", ":/images/date_16px.png"},
    {108, "Categorize By Modification Date", ":/images/date_16px.png"},
    {109, "Categorize By Last Access Date", ":/images/date_16px.png"},
    {117, "Categorize By Creation Year", ":/images/year_16px.png"},
    {118, "Categorize By Modification Year", ":/images/year_16px.png"},
    {119, "Categorize By Last Access Year", ":/images/year_16px.png"},
    {116, "Categorize By Top Directory", ":/images/folder_16px.png"},
    {115, "Categorize By File Attributes", ":/images/attr_16px.png"},
    {103, "Categorize By User Name", ":/images/user_16px.png"},
    {113, "Categorize By Custom Rules", ":/images/profile_16px.png"},
};

// The one-pixel chunk width lets the bar grow evenly instead of in visible blocks.
const char* const kClsProgressStyle =
    "QProgressBar { color: #101010; font-weight: normal; border: 1px solid #808080; text-align: center;} "
    "QProgressBar::chunk { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0.0 #f8fdff, "
    "stop: 0.5 #d8dddf, stop: 0.7 #d8dddf, stop: 1.0 #f8fdff); width: 1px; }";

// Both separators go into the row with stretch 1, so they share the spare width and the status
// label stays between them as the window widens.
QFrame* ClsPanelSeparator(QWidget* parent) {
    QFrame* line = ZOT_MakeDialogLine(parent, 18);
    return line;
}
} // namespace

// Builds the row above the category tree. The splitter, the tool layout (InitChartsButton inserts
// into it) and m_ruleSet must be set before this call, since m_ruleSet decides whether the custom
// rules entry exists at all.
void ZOT_SearchResultsDlg::InitClsPanel() {
    // Starts as an empty list so that ClsApplyMarks has one to ask for its rule count;
    // ClsSetFilters later swaps in a newly built list.
    m_clsFilter = std::make_shared<ZOT_SearchRuleList>(m_userConfig);
    m_clsPanel = new QFrame(m_splitter);
    m_clsPanel->setObjectName("clsPanel");
    // The given sizes at the least; the font decides the rest (the panel follows its combo box).
    m_clsPanel->setMinimumHeight(24);
    m_clsPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_clsPanel);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_clsMode = new QComboBox(m_clsPanel);
    m_clsMode->setObjectName("clsMode");
    m_clsMode->setMaxVisibleItems(20);
    for (const tagZOT_CLS_PANEL_MODE& entry : kClsPanelModes) {
        // Custom categories need the user's rule sets; the stand-alone viewer has none.
        if (entry.mode == QEL_CLS_CustomRules && !m_ruleSet) continue;
        m_clsMode->addItem(QIcon(entry.icon), entry.text, QVariant::fromValue<uint>(entry.mode));
    }
    // Applies the style and its font now; otherwise the size hints below could be measured with a
    // font that is not the one finally drawn.
    m_clsMode->ensurePolished();
    // Each dimension takes the larger of the fixed figure and the hint: a hint of 180 by 26 gives
    // a minimum of 200 by 26.
    m_clsMode->setMinimumSize(std::max(200, m_clsMode->minimumSizeHint().width()),
                              std::max(22, m_clsMode->minimumSizeHint().height()));
    row->addWidget(m_clsMode);
    row->addSpacing(10);
    row->addWidget(ClsPanelSeparator(m_clsPanel), 1);
    row->addSpacing(10);
    m_clsStatus = new ZOT_StatusLabel(m_clsPanel);
    m_clsStatus->setObjectName("clsStatus");
    m_clsStatus->setMinimumSize(220, 20);
    QFont font = m_clsStatus->font();
    font.setPointSize(11);
    font.setBold(false);
    m_clsStatus->setFont(font);
    m_clsStatus->SetStatusString(0, "File Categories");
    row->addWidget(m_clsStatus, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    row->addSpacing(10);
    row->addWidget(ClsPanelSeparator(m_clsPanel), 1);
    row->addSpacing(10);
    m_clsProgress = new QProgressBar(m_clsPanel);
    m_clsProgress->setObjectName("clsProgress");
    m_clsProgress->setFixedHeight(18);
    // The given width at the least; wide enough for the classification stage's text in bold.
    QFont busy = m_clsProgress->font();
    // Only this copy is made bold, for measuring; the font of the bar itself is left alone here.
    busy.setBold(true);
    // A text 130 pixels wide gives a bar of 146, while one of 90 would give 106 and is raised to
    // 120. The width is fixed, so changing text does not shift the rest of the row.
    m_clsProgress->setFixedWidth(std::max(120, QFontMetrics(busy).horizontalAdvance("Categories 99%") + 16));
    m_clsProgress->setRange(0, 100);
    m_clsProgress->setValue(100);
    m_clsProgress->setTextVisible(true);
    m_clsProgress->setStyleSheet(kClsProgressStyle);
    row->addWidget(m_clsProgress);
    row->addSpacing(4);
    m_clsClear = new QToolButton(m_clsPanel);
    m_clsClear->setObjectName("clsClear");
    m_clsClear->setAutoRaise(true);
    m_clsClear->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_clsClear->setIconSize(QSize(16, 16));
    m_clsClear->setIcon(QIcon(":/images/clear_16px.png"));
    m_clsClear->setToolTip("Clear File Filter");
    // There is nothing to clear yet. ClsSetFilters enables the button as soon as it replaces the
    // filter, and ClsShowFilterState keeps it in step afterwards.
    m_clsClear->setEnabled(false);
    row->addWidget(m_clsClear);
    row->addSpacing(3);
    connect(m_clsClear, &QToolButton::clicked, this, &ZOT_SearchResultsDlg::ClsClearFilters);
    // Connected after the entries are added, because adding the first one changes the current
    // index and would already start a classification. The handler also uses m_clsModel, so
    // InitClsView must have run before the user can change the mode.
    connect(m_clsMode, &QComboBox::currentIndexChanged, this, &ZOT_SearchResultsDlg::ClsModeChanged);
    InitChartsButton();
}

// Builds the tree as a flat, multi-select list of categories. The model is given the addresses of
// the window's palette and classifier, so it works on the same objects that the charts and the
// export use.
void ZOT_SearchResultsDlg::InitClsView() {
    m_clsModel = new ZOT_SearchClsModel(this);
    m_clsModel->SetColors(&m_categoryColors);
    m_clsModel->SetClassifier(&m_classifier);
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
    m_clsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_clsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_clsView->setIconSize(QSize(16, 16));
    // One width per column. The loop bound has to match this array, and the model has to be set
    // first because the header has no sections to resize before that.
    const int widths[] = {22, 280, 108, 135, 80};
    for (int i = 0; i < 5; ++i)
        m_clsView->header()->resizeSection(i, widths[i]);
    m_clsView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_clsView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A scroll area reports this position in the coordinates of its viewport, so the viewport
        // and not the view must translate it to the screen; otherwise the menu could open shifted
        // by the frame.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_clsView->viewport()->mapToGlobal(pos));
        ClsContextMenu(&event);
    });
    connect(m_clsView, &QTreeView::doubleClicked, this, &ZOT_SearchResultsDlg::ClsItemClicked);
}

// Works before the panel exists and with no entry selected: both cases give 100.
uint32_t ZOT_SearchResultsDlg::CurrentClsMode() const {
    return m_clsMode && m_clsMode->currentIndex() >= 0 ? m_clsMode->currentData().toUInt() : 100;
}

void ZOT_SearchResultsDlg::ClsUpdateView() {
    // The model reads the table only once the run left 11: while it runs it belongs to the classifier.
    m_clsModel->UpdateView(m_clsView);
}

// Replaces whatever classification there is with a new one for the mode chosen in the combo box.
// Returns 1 once the run has started, not when it has finished; 0 means there is no report, the
// user names could not be loaded, or the classifier refused to start.
int ZOT_SearchResultsDlg::StartClassification() {
    const uint32_t mode = CurrentClsMode();
    // Emptied before the classifier drops its table, so that the tree does not go on showing
    // categories that ClearAll removes.
    m_clsModel->Clear();
    if (m_classifier.GetProcessStatus() != ZOT_THREAD_IDLE) m_classifier.StopProcess();
    m_classifier.ClearAll();
    // Grouping by user needs the owners in the report. They are loaded at this point because the
    // classifier is already stopped, which LoadUserNames relies on; a failed or cancelled load
    // ends the start here with an empty table.
    if (mode == QEL_CLS_User && m_report && !m_report->GetShowUsers() && !LoadUserNames()) return 0;
    ClsUpdateView();
    // ClsWaitClassification records the classifier's update number here; a new run begins counting
    // from zero again.
    m_lastUpdateId = 0;
    uint32_t error = 0;
    // Without a report the classifier is not asked at all, and the log entry below shows error 0.
    if (!m_report || !m_classifier.StartProcess(m_report, nullptr, mode, m_filterActive, nullptr, &error)) {
        ZOT_REPORT(4, "ZOT_SearchResultsDlg::StartClassification: cannot classify (ERR:%" PRIu32 ")", error);
        return 0;
    }
    // Stays 1 after the run has ended: it says that a classification was started and its table is
    // kept, while GetProcessStatus tells whether it is still working. StopClassification sets it
    // back to 0.
    m_clsRunning = 1;
    // With every row in, the bar shows this run from now on, not the figure of the rows or the last run.
    if (m_display.GetQueuedCount() == 0 && m_display.GetProcessStatus() != ZOT_THREAD_RUNNING)
        ShowProgress(0, "Categories");
    return 1;
}

// Ends the run and discards its table without starting another. Callers use it before they change
// data the classifier reads, such as the owners or the custom rules, and start again afterwards.
int ZOT_SearchResultsDlg::StopClassification() {
    m_clsModel->Clear();
    if (m_classifier.GetProcessStatus() != ZOT_THREAD_IDLE) m_classifier.StopProcess();
    m_classifier.ClearAll();
    m_clsRunning = 0;
    ClsUpdateView();
    return 1;
}

// The index is ignored and the mode is read from the combo box, so ClsEditFilters can call this
// with an unchanged index to classify again.
void ZOT_SearchResultsDlg::ClsModeChanged(int) {
    StopClassification();
    if (CurrentClsMode() == QEL_CLS_FileType) ClsSayUnloadablePlugins();
    if (m_filterActive) {
        // The filter belonged to the old mode's categories: show everything again.
        m_display.GetClsUserFilter()->clear();
        // Must come before the two restarts, because StartClassification hands m_filterActive to
        // the classifier and would otherwise pass on the filter just dropped.
        ClsShowFilterState(0);
        RestartDisplay();
    }
    StartClassification();
}

void ZOT_SearchResultsDlg::ClsSayUnloadablePlugins() {
    // A plug-in file meant to replace the shipped one that does not load would leave the shipped one
    // classifying without a word: said once per window.
    if (m_clsPluginsSaid) return;
    // A missing configuration and an empty directory name are treated alike: both reach the
    // registry as null.
    const char* dir = m_config ? m_config->GetPluginsDir() : nullptr;
    std::string used;
    const std::string unloadable = ZOT_ClsPluginRegistry::DescribeShadowing(
        ZOT_SearchClassifier::GetFileTypePluginName(), dir && *dir ? dir : nullptr, &used);
    // The flag is not set when there is nothing to report, so the check is repeated the next time
    // this mode is chosen.
    if (unloadable.empty()) return;
    m_clsPluginsSaid = true;
    QString text =
        QString("A classification plug-in file does not load:\n%1\n\n").arg(QString::fromUtf8(unloadable.c_str()));
    text += used.empty() ? QString("The file types cannot be told.")
                         : QString("The file types come from %1.").arg(QString::fromUtf8(used.c_str()));
    ZOT_GuiPrompts::Get()->Warning(this, text);
}

// The clicked index is not needed: the filter is made from the whole selection, which can hold
// more rows than the one clicked.
void ZOT_SearchResultsDlg::ClsItemClicked(const QModelIndex&) {
    ClsSetFilters();
}

// Fills in the owners of the report behind a modal progress dialog. Callers must have stopped the
// classifier; the display job is finished here. Returns 1 only if the loader ended with status 1.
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
    progress.exec();
    const uint32_t status = loader.GetProcessStatus();
    // Still running after the dialog has closed means the user left it early. That counts as not
    // loaded but is not logged as an error.
    if (status == ZOT_THREAD_RUNNING) {
        loader.StopAll();
        return 0;
    }
    if (status == 1) {
        // The loader is a local object, so each way out after the dialog stops it before it goes
        // out of scope.
        loader.StopAll();
        return 1;
    }
    ZOT_REPORT(5, "ZOT_SearchResultsDlg::LoadUserNames: Cannot load user names (ERR:%" PRIu32 ")",
               loader.GetStatusCode());
    loader.StopAll();
    return 0;
}
