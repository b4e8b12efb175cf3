/*
 * Shows a report's results in a table while two jobs work beside the window: one queues the
 * indexes of the records to show, the other sorts the results into categories. A timer drives the
 * rest: each tick takes finished categories into the panel, moves a batch of queued indexes into
 * the model and updates the progress bar. The model's rows point into the report, so a sort first
 * stops the display and empties the table, then starts the display again. FillDialog has to be
 * called after construction, as it starts the timer and both jobs.
 */
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libqeg/window/ZOT_FontScale.h"

#include "libqeg/labels/ZOT_DialogLine.h"
#include "libkor/log/ZOT_Report.h"
#include "libqeg/dialogs/ZOT_WaitDlg.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/results/ZOT_ReportInfoDlgEx.h"
#include "libqeg/results/ZOT_SearchColumnsDlg.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeView>

#include <cinttypes>
#include <thread>

namespace {
// The look of the bar once everything is in; SetProgressStyle picks between this and the busy
// style.
const char* const kProgressDoneStyle =
    "QProgressBar { color: #101010; font-weight: normal; border: 1px solid #808080; text-align: center;} "
    "QProgressBar::chunk { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0.0 #f8fdff, "
    "stop: 0.5 #d8dddf, stop: 0.7 #d8dddf, stop: 1.0 #f8fdff); width: 1px; }";
const char* const kProgressBusyStyle =
    "QProgressBar { color: #302010; font-weight: bold; border: 1px solid #AE912D; text-align: center;} "
    "QProgressBar::chunk { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0.0 #F2EBBB, "
    "stop: 0.5 #F2DA55, stop: 1.0 #F2EBBB); width: 1px; }";

QFrame* ResultsDlgLine(QWidget* parent) {
    QFrame* line = ZOT_MakeDialogLine(parent, 4);
    return line;
}
} // namespace

// Builds the widgets only; no job runs yet. Without a parent the dialog becomes a window of its
// own with a minimize button, as the stand-alone viewer needs.
ZOT_SearchResultsDlg::ZOT_SearchResultsDlg(QWidget* parent, QEL_Config* config,
                                           ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                                           ZOT_SearchReport* report, ZOT_SearchRuleSet* ruleSet)
    : QDialog(parent,
              parent ? Qt::WindowFlags(Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
                     : Qt::WindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)),
      m_config(config), m_userConfig(userConfig), m_params(params), m_report(report), m_ruleSet(ruleSet),
      m_iconFactory(config), m_display(config, userConfig, params),
      m_classifier(config, userConfig, params, ruleSet) {
    m_mainLayout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    m_toolLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_localCurrent = report && report->IsLocal() && report->IsCurrent() ? 1 : 0;
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle(QString::fromUtf8(report ? report->GetReportTitle() : ""));

    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);
    m_mainLayout->addSpacing(2);
    m_mainLayout->addWidget(ResultsDlgLine(this), 1);
    m_mainLayout->addSpacing(1);
    m_mainLayout->addLayout(m_toolLayout);
    m_toolLayout->addSpacing(2);
    // The file operations and the charts put their buttons before "save" (index 1 of the row).
    connect(AddToolButton("save", "Save", ":/images/save_32px.png"), &QToolButton::clicked, this,
            &ZOT_SearchResultsDlg::SaveReport);
    connect(AddToolButton("export", "Export", ":/images/database_32px.png"), &QToolButton::clicked, this,
            &ZOT_SearchResultsDlg::ExportToDatabase);
    AddToolSeparator();
    connect(AddToolButton("columns", "Columns", ":/images/profile_32px.png"), &QToolButton::clicked, this,
            &ZOT_SearchResultsDlg::ViewSearchColumns);
    connect(AddToolButton("info", "Info", ":/images/options_32px.png"), &QToolButton::clicked, this,
            &ZOT_SearchResultsDlg::ViewReportInfo);
    AddToolSeparator();
    connect(AddToolButton("close", "Close", ":/images/close_32px.png"), &QToolButton::clicked, this,
            &ZOT_SearchResultsDlg::CloseDialog);
    // The stretch takes the spare width and keeps the buttons at the left. Buttons added after it
    // must be inserted by index, since appended ones would land at the right edge.
    m_toolLayout->addStretch(1);
    InitFileOpButtons();
    m_mainLayout->addWidget(ResultsDlgLine(this), 1);
    m_mainLayout->addSpacing(3);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(3);
    m_mainLayout->addWidget(m_splitter, 1);
    // The splitter has to exist by now, because the results view is created as its child and so
    // becomes its first pane. The sizes set below go by pane order, which gives the results the
    // 400.
    InitResultsView();
    InitClsPanel();
    InitClsView();
    m_splitter->setSizes({400, 20, 168});

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // Labels with stretch 0 keep to their own width; "displayed" has stretch 1 and takes what is
    // left of the bar.
    auto label = [status](const char* name, const char* text, int width, int stretch) {
        auto* l = new QLabel(text, status);
        l->setObjectName(name);
        l->setIndent(4);
        // The given widths at the least: a longer figure or a larger font widens the label.
        l->setMinimumSize(width, 18);
        status->addWidget(l, stretch);
        return l;
    };
    m_dateLabel = label("date", "Date:", 112, 0);
    m_timeLabel = label("time", "Time:", 112, 0);
    m_resultsLabel = label("resultsLabel", "Results:", 200, 0);
    m_displayedLabel = label("displayed", "Displayed:", 0, 1);
    m_mainLayout->addWidget(status, 0);
    m_progressComplete = 0;
    // Drawn for the 9 pt font; a larger one grows the window with it.
    resize(ZOT_FontScaled(this, QSize(800, 520)));
    setMinimumSize(ZOT_FontScaled(this, QSize(800, 520)));
}

// The jobs are stopped before the rows are cleared, so nothing is still working for the window
// while its contents go. The timer id is negative if FillDialog was never called.
ZOT_SearchResultsDlg::~ZOT_SearchResultsDlg() {
    if (m_timerId >= 0) killTimer(m_timerId);
    m_classifier.StopProcess();
    m_display.StopProcess(1);
    // The rows point into the report: they go before the window's children do.
    m_model->Clear();
}

// Appends to the end of the tool row, so the order of the calls is the order on screen. The name
// becomes the object name, by which the button can be found or styled.
QToolButton* ZOT_SearchResultsDlg::AddToolButton(const char* name, const char* text, const char* icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(QIcon(icon));
    button->setMinimumWidth(62);
    m_toolLayout->addWidget(button, 0);
    return button;
}

void ZOT_SearchResultsDlg::AddToolSeparator() {
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    line->setFixedWidth(6);
    m_toolLayout->addWidget(line, 0);
}

// The model gets its report before the view is built on it, and the columns come last because they
// are applied to both.
void ZOT_SearchResultsDlg::InitResultsView() {
    m_model = new ZOT_SearchResultsModel(this, &m_iconFactory);
    m_model->SetReport(m_report);
    m_view = new ZOT_SearchResultsView(m_splitter, m_model);
    connect(m_view, &QTreeView::doubleClicked, this, &ZOT_SearchResultsDlg::ResultClicked);
    connect(m_view->header(), &QHeaderView::sectionClicked, this, &ZOT_SearchResultsDlg::ViewSectionClicked);
    connect(m_view, &ZOT_SearchResultsView::contextMenuRequested, this,
            &ZOT_SearchResultsDlg::ResultsContextMenu);
    InitResultsColumns();
    InitResultsViewHeader();
}

// Turns the user's column mask into the list m_columns, which takes at most 16 entries. Without a
// user configuration the mask is 3, Name and Directory.
int ZOT_SearchResultsDlg::InitResultsColumns() {
    m_columnCount =
        QEL_BuildResultColumnList(m_userConfig ? m_userConfig->GetSearchColumns() : 3, m_columns, 16);
    return 1;
}

// Checks every column before the model is given any, so an unknown one gives 0 and leaves the
// model with the columns it had.
int ZOT_SearchResultsDlg::InitResultsViewHeader() {
    for (uint32_t i = 0; i < m_columnCount; ++i) {
        if (!QEL_FindResultColumn(m_columns[i])) {
            ZOT_REPORT(5, "ZOT_SearchResultsDlg::InitResultsViewHeader: invalid search column - %" PRIu32,
                       m_columns[i]);
            return 0;
        }
    }
    m_model->SetColumns(m_columns, m_columnCount);
    m_view->ApplyColumnWidths();
    return 1;
}

// Gives 1 even when no display could be started, as with a null report; the result does not tell
// whether rows will come.
int ZOT_SearchResultsDlg::FillDialog() {
    if (m_report) {
        m_dateLabel->setText(QString("Date: %1").arg(QString::fromUtf8(m_report->GetDate())));
        m_timeLabel->setText(QString("Time: %1").arg(QString::fromUtf8(m_report->GetTime())));
        char text[260] = {};
        m_report->BuildStatusString("Results: ", text, sizeof(text));
        m_resultsLabel->setText(QString::fromUtf8(text));
    }
    UpdateDisplayedLabel();
    // A second call keeps the running timer; another one would have an id that timerEvent does not
    // handle.
    if (m_timerId < 0) m_timerId = startTimer(100);
    RestartDisplayAndClassify();
    return 1;
}

int ZOT_SearchResultsDlg::UpdateDisplayedLabel() {
    char text[260] = {};
    m_display.BuildStatusString("Displayed: ", text, sizeof(text));
    m_displayedLabel->setText(QString::fromUtf8(text));
    return 1;
}

// Empties the table and has the display job go through the report again under the current filter
// and category mode. On return the table is usually still empty: the rows arrive later, through
// DisplayTick. Gives 0 without a report or when the job does not start.
int ZOT_SearchResultsDlg::RestartDisplay() {
    m_model->Clear();
    // No row is in yet: the bar starts over instead of keeping the last run's figure.
    ShowProgress(0, nullptr);
    if (!m_report ||
        !m_display.StartProcess(m_report, m_filterActive, CurrentClsMode(), m_report->GetMaxDisplayResult()))
        return 0;
    UpdateDisplayedLabel();
    return 1;
}

// The display starts first, and the classification is not tried if that fails. If only the
// classification fails the result is 0 too, but the display goes on.
int ZOT_SearchResultsDlg::RestartDisplayAndClassify() {
    if (!RestartDisplay() || !StartClassification()) return 0;
    UpdateDisplayedLabel();
    return 1;
}

// Stops the display but leaves the classification alone. With clear 0 the rows already in the
// table stay.
int ZOT_SearchResultsDlg::StopResultsDisplay(int clear) {
    m_display.StopProcess(0);
    if (clear) m_model->Clear();
    return 1;
}

// Only lets the job come to its end; indexes it has queued still need DisplayResults to become
// rows.
void ZOT_SearchResultsDlg::FinishDisplayJob() {
    // The job only walks the records once, without waiting on anything: waiting for it is short.
    if (m_display.IsRunning()) m_display.Wait(0xFFFFFFFF);
}

// Moves a batch of up to n queued indexes into the table. An empty queue is no error and gives 1.
int ZOT_SearchResultsDlg::DisplayResults(uint32_t n) {
    std::vector<uint32_t> indexes;
    if (m_display.TakeResults(&indexes, n) == 0) return 1;
    const uint32_t added = m_model->AppendRows(indexes);
    // Records deleted since they were queued are handed back, so the totals count only real rows.
    if (added != indexes.size()) {
        // The count from AppendRows does not say which indexes were left out, so each one is
        // looked up again. If 500 were taken and 497 added, the loop hands back the 3 whose record
        // is gone or no longer visible.
        for (uint32_t index : indexes) {
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            if (!m_report->GetResult(index, &record) || !ZOT_IsResultVisible(record))
                m_display.ReleaseResult(index);
        }
    }
    UpdateDisplayedLabel();
    return 1;
}

// Also keeps m_progressComplete in step with the look; DisplayTick reads it to avoid setting a
// full bar again on each tick.
void ZOT_SearchResultsDlg::SetProgressStyle(bool complete) {
    // A style set again re-polishes the bar: only a change is set.
    const QString style = QString::fromLatin1(complete ? kProgressDoneStyle : kProgressBusyStyle);
    if (m_clsProgress->styleSheet() != style) m_clsProgress->setStyleSheet(style);
    m_progressComplete = complete ? 1 : 0;
}

// A stage name keeps the busy look even at 100, because a named stage means that work remains.
// With "Categories" the format becomes "Categories %p%", where the bar puts its percentage in
// place of %p.
void ZOT_SearchResultsDlg::ShowProgress(int percent, const char* stage) {
    SetProgressStyle(percent >= 100 && !stage);
    const QString format = stage ? QString::fromUtf8(stage) + " %p%" : QStringLiteral("%p%");
    if (m_clsProgress->format() != format) m_clsProgress->setFormat(format);
    m_clsProgress->setValue(percent);
}

// The flag alone is not enough: it can still be set after the thread has ended, while the
// categories wait to be taken in by DisplayTick.
bool ZOT_SearchResultsDlg::IsClassifying() {
    return m_clsRunning && m_classifier.GetProcessStatus() == ZOT_THREAD_RUNNING;
}

// One step of the timer: finished categories first, then a batch of rows, then the bar. While rows
// are coming the bar counts rows; after that it shows the classification, and at the end it is set
// to 100 once.
void ZOT_SearchResultsDlg::DisplayTick() {
    // Read before the categories are taken in: a run that ends in between shows its stage once more,
    // never a full bar over an empty panel.
    const bool classifying = IsClassifying();
    // The categories are taken in only after the thread has ended, and the remembered update id
    // makes that happen once for each finished run rather than on every tick.
    if (m_clsRunning && m_classifier.GetUpdateId() != m_lastUpdateId &&
        m_classifier.GetProcessStatus() != ZOT_THREAD_RUNNING) {
        ClsUpdateView();
        m_lastUpdateId = m_classifier.GetUpdateId();
    }
    // Only m_rowsPerTick rows are taken at a time, so a large report does not block the window;
    // the rest waits for later ticks.
    if (m_display.GetQueuedCount() > 0) {
        DisplayResults(m_rowsPerTick);
        // Dates, sizes and names of the first rows shown decide the column widths, once.
        if (!m_columnsFitted && m_model->rowCount() > 0) {
            m_columnsFitted = 1;
            m_view->FitColumnsToContent(ZOT_FontScaled(this, 360));
        }
        // A report without results is complete; the ready count may pass the result count (it counts
        // deleted records too), so the value is clamped.
        const uint64_t total = m_report ? m_report->GetResultCount() : 0;
        const uint64_t ready = m_display.GetReadyResultCount();
        // With 200 results, 50 ready give 25, and 210 ready give 105, cut to 100. The product is
        // formed in 64 bits, and a total of 0 never reaches the division.
        const int percent = total == 0 ? 100 : static_cast<int>(std::min<uint64_t>(100, ready * 100 / total));
        // At 100 with the classification still running, control goes on to the stage display
        // below, so the bar does not look finished too early.
        if (percent < 100 || !classifying) {
            ShowProgress(percent, nullptr);
            return;
        }
    } else if (m_display.GetProcessStatus() == ZOT_THREAD_RUNNING) {
        // The queue is empty but the job may still add to it, so the bar keeps its figure until
        // the next tick.
        return;
    }
    // Every row is in: what remains is the classification, shown as its own stage until its
    // categories are in the panel.
    if (classifying)
        ShowProgress(static_cast<int>(std::min<uint32_t>(99, m_classifier.GetProgress())), "Categories");
    else if (!m_progressComplete)
        ShowProgress(100, nullptr);
}

void ZOT_SearchResultsDlg::timerEvent(QTimerEvent* event) {
    // Timers with another id are left to the base class.
    if (event->timerId() != m_timerId) {
        QDialog::timerEvent(event);
        return;
    }
    DisplayTick();
}

// Resets the window to its state before any category was chosen. The filter is dropped along with
// the classification, as it would otherwise select by categories that are being built anew.
int ZOT_SearchResultsDlg::StopClsAndDisplay() {
    StopClassification();
    m_display.StopProcess(1);
    m_filterActive = 0;
    m_clsClear->setEnabled(false);
    m_clsStatus->SetStatusString(0, "File Categories");
    m_clsView->clearSelection();
    m_clsView->clearFocus();
    m_model->Clear();
    return 1;
}

// Sorts the report itself, not just the table, and then shows it again. Section 0 has no result
// column and is ignored; section n stands for m_columns[n - 1], so with 5 columns the sections 1
// to 5 are accepted.
void ZOT_SearchResultsDlg::ViewSectionClicked(int section) {
    if (section <= 0 || static_cast<uint32_t>(section) > m_columnCount || !m_report) return;
    // A finished classification is kept and only the display is restarted after the sort. An
    // unfinished one is stopped before the records change order, and started again from the
    // beginning afterwards.
    const bool complete = m_classifier.GetReadyResultCount() >= m_report->GetResultCount() &&
                          m_classifier.GetProcessStatus() != ZOT_THREAD_RUNNING;
    if (complete)
        StopResultsDisplay(1);
    else
        StopClsAndDisplay();
    const uint32_t bit = m_columns[section - 1];
    const QEL_ResultColumn* column = QEL_FindResultColumn(bit);
    // The first click on a column uses that column's own starting order, and further clicks on it
    // turn the order round: a firstOrder of 1 gives descending, ascending, descending. The section
    // is remembered only after this comparison.
    m_sortOrder = section == m_lastSortedSection ? (m_sortOrder ? 0 : 1) : (column ? column->firstOrder : 0);
    m_view->header()->setSortIndicatorShown(true);
    m_view->header()->setSortIndicator(section, m_sortOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    m_lastSortedSection = section;
    if (m_report->GetResultCount() > SORT_WAIT_LIMIT) {
        // A large sort runs on a worker while the wait window keeps the screen alive; the window is
        // application-modal, so nothing can touch the report meanwhile.
        ++m_sortWaits;
        ZOT_WaitDlg wait(this, "Please Wait ...", 12, 0, nullptr);
        wait.SetStatusString(4, "Sorting Search Results ...");
        wait.setWindowModality(Qt::ApplicationModal);
        wait.show();
        QEventLoop loop;
        // The quit is posted to the loop instead of being called directly from the worker. If the
        // sort ends before exec has begun, the posted quit waits and still ends the loop; a direct
        // call would be lost and the window would wait forever.
        std::thread worker([&] {
            m_report->Sort(bit, static_cast<uint32_t>(m_sortOrder));
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The worker posts the quit while it is still running, so the loop can end before the
        // thread does. The join is needed because destroying an unjoined thread ends the program,
        // and because the worker uses locals of this method by reference.
        worker.join();
        wait.close();
    } else {
        m_report->Sort(bit, static_cast<uint32_t>(m_sortOrder));
    }
    if (complete)
        RestartDisplay();
    else
        RestartDisplayAndClassify();
}

// Changes which columns are shown without touching the classification or the order of the results.
// Leaving the dialog by Cancel changes nothing.
void ZOT_SearchResultsDlg::ViewSearchColumns() {
    ZOT_SearchColumnsDlg dialog(this);
    dialog.FillDialog(m_userConfig->GetSearchColumns());
    uint32_t mask = 0;
    if (dialog.exec() != QDialog::Accepted || !dialog.GetSelectedColumns(&mask)) return;
    // Name and Directory are always shown: without them a row says nothing.
    m_userConfig->SetSearchColumns(mask | 3);
    InitResultsColumns();
    // The old rows go before the model gets its new columns. If the new columns are refused, the
    // table stays empty, because the display is not restarted.
    StopResultsDisplay(1);
    if (InitResultsViewHeader()) RestartDisplay();
}

void ZOT_SearchResultsDlg::ViewReportInfo() {
    ZOT_ReportInfoDlgEx dialog(this, m_report ? m_report->GetReportTitle() : "");
    dialog.InitDialog(m_report);
    dialog.exec();
}

// The base class handler is not called, since QDialog answers Enter by pressing the default
// button. Escape ends the dialog as rejected, while the Close button ends it as accepted.
void ZOT_SearchResultsDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Every other key stays here: Enter must not close the window.
    event->ignore();
}

void ZOT_SearchResultsDlg::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

void ZOT_SearchResultsDlg::CloseDialog() {
    accept();
}

// Shares the width between columns 1 and 3 of the category view and leaves about 284 pixels for
// the rest. At a width of 800, a is 258, and the columns get 338 and 177. The category view must
// exist before the first resize event arrives.
void ZOT_SearchResultsDlg::resizeEvent(QResizeEvent* event) {
    const int a = (width() - 284) / 2;
    QDialog::resizeEvent(event);
    m_clsView->header()->resizeSection(1, a + 80);
    m_clsView->header()->resizeSection(3, a - 81);
}

// Gives null when the current row is not selected, as the entries need a result to act on. The
// window is the menu's parent, but the caller is expected to delete the menu after use.
QMenu* ZOT_SearchResultsDlg::BuildResultsMenu() {
    if (!m_view->IsCurrentSelected()) return nullptr;
    auto* menu = new QMenu(this);
    menu->addAction(QIcon(":/images/advanced_options_16px.png"), "Open File With ...", this,
                    &ZOT_SearchResultsDlg::OpenFileWith);
    menu->addAction(QIcon(":/images/dir_16px.png"), "Open Containing Folder ...", this,
                    &ZOT_SearchResultsDlg::OpenFileLocation);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/options_16px.png"), "View Result Properties ...", this,
                    &ZOT_SearchResultsDlg::ResultProperties);
    menu->addAction(QIcon(":/images/select_16px.png"), "View File Properties ...", this,
                    &ZOT_SearchResultsDlg::FileProperties);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/database_16px.png"), "Export Results To SQL Database ...", this,
                    &ZOT_SearchResultsDlg::ExportToDatabase);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/copy_16px.png"), "Copy File Names To Clipboard ...", this,
                    &ZOT_SearchResultsDlg::CopyFileNamesToClipboard);
    menu->addAction("Copy File Details To Clipboard ...", this,
                    &ZOT_SearchResultsDlg::CopyFileDetailsToClipboard);
    AddFileOpMenuEntries(menu);
    return menu;
}

void ZOT_SearchResultsDlg::ResultsContextMenu(QContextMenuEvent* event) {
    // Deleting the menu here keeps menus from piling up as children of the window, one for each
    // right click. exec returns only when the menu has closed, so the deletion does not come too
    // early.
    std::unique_ptr<QMenu> menu(BuildResultsMenu());
    if (menu) menu->exec(event->globalPos());
}
