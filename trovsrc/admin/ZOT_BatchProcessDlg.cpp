/*
 * Follows the run of one batch command by polling the server once a second, and sends the requests
 * to start and stop it. UpdateStatus is the centre: it sets the status line, buttons and counters,
 * then compares the session id and tasks status with the stored ones to choose between rebuilding
 * the rows, updating them in place or leaving them. StartProcess and StopProcess change no rows;
 * the next poll shows their effect. When a request fails, BatchGone first checks whether the
 * command was deleted, and otherwise Fail closes the window. m_timerId is -1 while no timer runs,
 * which also tells these two whether the window has got past its first fill.
 */
#include "trovsrc/admin/ZOT_BatchProcessDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/window/ZOT_ColumnFit.h"
#include "libqeg/window/ZOT_FontScale.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_BatchTask.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_AdminList.h"

#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTimerEvent>
#include <QToolButton>

#include <algorithm>

namespace {

QLabel* BatchProcessDlgCounter(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFixedHeight(22);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// One line of the status table: the process status code, the kind handed to the status label, and
// the text shown there.
struct BatchProcessDlgStatus {
    uint32_t status;
    uint32_t kind;
    const char* text;
};

// Holds the same eight codes as GetTaskStatusText and GetTaskStatusIcon. A new code has to be
// added in all three places, or it shows as invalid in the one left out.
const BatchProcessDlgStatus kBatchProcessDlgStatuses[] = {
    {0, 5, "Batch Command Failed"},
    {1, 1, "Batch Command Successfully Completed"},
    {10, 7, "Press the 'Start' Button to Start Batch Command"},
    {11, 4, "Please Wait, Batch Command is Running ..."},
    {14, 0, "Please Wait, Batch Command is Pending ..."},
    {17, 4, "Batch Command Canceled"},
    {22, 4, "Batch Command Completed With Errors"},
    {24, 5, "Batch Command Aborted"},
};

// Reads back a number kept behind a cell: column 0 holds the task id, column 1 the status last
// shown. A cell without one gives 0.
uint32_t BatchProcessDlgData(const QTreeWidgetItem* row, int column) {
    return static_cast<uint32_t>(row->data(column, Qt::UserRole).toULongLong());
}

} // namespace

// The name is copied, so the caller's buffer need not outlive the call, and null becomes an empty
// name. No request is made until FillDialog.
ZOT_BatchProcessDlg::ZOT_BatchProcessDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                         ZOT_SearchInterface* searchInterface, const char* commandName)
    : QDialog(parent), m_config(config), m_user(user), m_link(searchInterface),
      m_name(commandName ? commandName : "") {
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle(QString::fromUtf8(m_name));
    auto* main = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    m_status->SetStatusString(7, "Idle");
    main->addWidget(m_status);

    // The rows have no menu of their own.
    m_tasks = new ZOT_AdminList(this, "tasks", nullptr);
    // The reason has to stay the last column, because FitReasons takes the last one as the column
    // that gives way.
    m_tasks->SetColumns(
        {{"", 22}, {"Server", 100}, {"Command", 140}, {"Shares", 60}, {"Status", 60}, {"Reason", 60}});
    connect(m_tasks, &QTreeWidget::itemDoubleClicked, this, &ZOT_BatchProcessDlg::ItemClicked);
    main->addWidget(m_tasks);

    QFrame* line = ZOT_MakeDialogLine(this);
    main->addWidget(line, 1);

    auto* row = new QHBoxLayout();
    m_start = ZOT_MakeDialogButton(this, "start", "Start", 60, ":/images/play_16px.png");
    connect(m_start, &QToolButton::clicked, this, &ZOT_BatchProcessDlg::StartProcess);
    row->addWidget(m_start);
    m_stop = ZOT_MakeDialogButton(this, "stop", "Stop", 60, ":/images/stop_16px.png");
    connect(m_stop, &QToolButton::clicked, this, &ZOT_BatchProcessDlg::StopProcess);
    row->addWidget(m_stop);
    m_tasksCount = BatchProcessDlgCounter(this, "tasksCount", "Tasks:");
    row->addWidget(m_tasksCount, 1);
    m_readyCount = BatchProcessDlgCounter(this, "readyCount", "Ready:");
    row->addWidget(m_readyCount, 1);
    m_errorsCount = BatchProcessDlgCounter(this, "errorsCount", "Errors:");
    row->addWidget(m_errorsCount, 1);
    QToolButton* close = ZOT_MakeDialogButton(this, "close", "Close", 60, nullptr);
    // Closing only ends the window; no stop request is sent.
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    main->addLayout(row);

    close->setFocus();
    setMinimumSize(480, 244);
    resize(480, 244);
}

// After the Close button the timer is still running. Fail and BatchGone set the id back to -1, so
// a timer they have stopped is not killed twice.
ZOT_BatchProcessDlg::~ZOT_BatchProcessDlg() {
    if (m_timerId != -1) killTimer(m_timerId);
}

// ZOT_BatchCommandsDlg uses these texts for its status column as well, so a change here shows in
// both lists.
const char* ZOT_BatchProcessDlg::GetTaskStatusText(uint32_t status) {
    switch (status) {
    case 0:
        return "Failed";
    case 1:
        return "Completed";
    case 10:
        return "Idle";
    case 11:
        return "Running";
    case 14:
        return "Pending";
    case 17:
        return "Canceled";
    case 22:
        return "Completed With Errors";
    case 24:
        return "Aborted";
    default:
        return "INV";
    }
}

// Grouped by outcome: failed and aborted share the error icon, canceled and completed with errors
// the warning, idle and pending the idle one.
const char* ZOT_BatchProcessDlg::GetTaskStatusIcon(uint32_t status) {
    switch (status) {
    case 0:
    case 24:
        return ":/images/error_16px.png";
    case 1:
        return ":/images/ready_16px.png";
    case 10:
    case 14:
        return ":/images/idle_16px.png";
    case 11:
        return ":/images/gar_16px.png";
    case 17:
    case 22:
        return ":/images/warning_16px.png";
    default:
        return ":/images/errors_16px.png";
    }
}

// Tells a command that was deleted from a request that failed. True means that the window has been
// closed here and the caller must just return; false leaves the report and the closing to the
// caller.
bool ZOT_BatchProcessDlg::BatchGone(ZOT_SearchInterface* searchInterface) {
    // Starts as existing, so only an explicit 0 from the server counts as deleted.
    uint32_t exists = 1;
    // No interface, a lost connection or a failed query proves nothing about the command, so each
    // of them gives false.
    if (!searchInterface || m_link.IsLost() ||
        !searchInterface->IsBatchCommandExists(m_name.constData(), &exists) || exists)
        return false;
    // Deleted on the server, as trovix does at the end of its run: the batch ended, nothing failed here.
    const bool shown = m_timerId != -1;
    // The timer has to stop before the box opens. The box runs its own event loop, in which
    // further ticks would poll again, find the command gone again and stack up more boxes.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
    ZOT_REPORT(3, "ZOT_BatchProcessDlg: the batch command %s is no longer on the server", m_name.constData());
    if (shown)
        ZOT_GuiPrompts::Get()->Information(
            this, QString("The batch command %1 has ended and is no longer on the server.")
                      .arg(QString::fromUtf8(m_name)));
    // Ends exec when the window is open. During the first fill exec has not begun, and the caller
    // learns of it from the 0 that FillDialog returns.
    reject();
    return true;
}

// Closes the window after a failed request. A loss is told here only once the timer has been
// started; before that the code that opened the dialog does it, so the user sees one box and not
// two.
void ZOT_BatchProcessDlg::Fail() {
    const bool shown = m_timerId != -1;
    if (m_timerId != -1) {
        // Stopped ahead of the box for the same reason as in BatchGone: ticks arriving under it
        // would fail and come back here.
        killTimer(m_timerId);
        m_timerId = -1;
    }
    if (shown && m_link.IsLost()) ZOT_AdminLink::ShowLost(this);
    reject();
}

int ZOT_BatchProcessDlg::FillDialog() {
    // The first poll runs before the timer exists, so a failure in it shows no box and comes back
    // as 0.
    if (!UpdateStatus()) return 0;
    m_timerId = startTimer(1000);
    return 1;
}

// Returns 0 once the window has been closed by BatchGone or Fail, and 1 when it goes on. On 0 the
// caller has nothing left to update.
int ZOT_BatchProcessDlg::UpdateStatus() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    uint32_t sessionId = 0, processStatus = 0, tasksStatus = 0, submitted = 0, completed = 0, errors = 0;
    if (!searchInterface ||
        !searchInterface->GetBatchCommandStatus(m_name.constData(), &sessionId, &processStatus, &tasksStatus,
                                                &submitted, &completed, &errors)) {
        if (BatchGone(searchInterface)) return 0;
        ZOT_REPORT(5, "ZOT_BatchProcessDlg::UpdateStatus: Cannot get batch command status.");
        Fail();
        return 0;
    }
    uint32_t kind = 7;
    const char* text = "Invalid Process Status";
    // The codes in the table are distinct, so at most one line matches. Status 22 gives kind 4 and
    // "Batch Command Completed With Errors"; a code such as 99 keeps kind 7 and "Invalid Process
    // Status".
    for (const BatchProcessDlgStatus& entry : kBatchProcessDlgStatuses)
        if (entry.status == processStatus) {
            kind = entry.kind;
            text = entry.text;
        }
    m_status->SetStatusString(kind, text);
    // Set afresh by each successful poll, which also lifts the disabling done by StartProcess and
    // StopProcess. Only status 11 offers Stop; with 14, pending, Start stays enabled.
    m_start->setEnabled(processStatus != 11);
    m_stop->setEnabled(processStatus == 11);
    m_tasksCount->setText(QString("Tasks: %1").arg(submitted));
    m_readyCount->setText(QString("Ready: %1").arg(completed));
    m_errorsCount->setText(QString("Errors: %1").arg(errors));
    if (sessionId != m_sessionId) {
        m_sessionId = sessionId;
        // The stored tasks status stays: the first poll after a rebuild still refreshes once.
        if (!FillTasksView()) return 0;
    } else if (tasksStatus != m_tasksStatus) {
        // With session 7 and tasks status 3 stored, a poll giving 8 and 4 rebuilds the rows. The
        // next poll with the same values comes here, stores 4 and updates once; after that equal
        // values cost no task request.
        m_tasksStatus = tasksStatus;
        if (!UpdateTasksView()) return 0;
    }
    return 1;
}

// Writes just the cells that depend on the status and errors. Server, command and share count are
// set once, by FillTasksView.
void ZOT_BatchProcessDlg::ShowTask(QTreeWidgetItem* row, const ZOT_BatchTask& task) {
    const uint32_t status = task.GetProcessStatus();
    row->setIcon(0, QIcon(GetTaskStatusIcon(status)));
    row->setText(4, GetTaskStatusText(status));
    // UpdateTasksView compares against this value, so it must be written together with the icon
    // and text. It sits on column 1 because column 0 holds the task id in the same role.
    row->setData(1, Qt::UserRole, QVariant::fromValue<qulonglong>(status));
    // Why it failed, where the user looks: every error on the row's one line, the first one the one that
    // explains the others; a line each over the row, for a narrow column.
    const QString reason = QString::fromUtf8(task.GetErrorText());
    // Two errors "a" and "b" on separate lines show as "a; b" in the cell, while the tip keeps the
    // line breaks.
    row->setText(5, reason.split('\n').join("; "));
    for (int column = 0; column < row->columnCount(); ++column)
        row->setToolTip(column, reason);
}

// Example: margins of 18, a frame of 2, a scroll bar of 16 and 382 for the first five columns make
// others 418. A reason 500 wide then asks for 918. On a screen 800 wide the width is capped at
// 800, and the reason column is cut to 382.
void ZOT_BatchProcessDlg::FitReasons() {
    ZOT_ColumnFit::Widen(m_tasks, ZOT_FontScaled(this, 480));
    // The dialog grows (never shrinks) to show the columns whole, within the screen it is on.
    const QMargins margins = layout()->contentsMargins();
    const int reason = m_tasks->columnCount() - 1;
    // The scroll bar is counted even while hidden, so that its appearance does not cover part of
    // the last column.
    int others = margins.left() + margins.right() + m_tasks->frameWidth() * 2 +
                 m_tasks->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < reason; ++column)
        others += m_tasks->columnWidth(column);
    int width = others + m_tasks->columnWidth(reason);
    // Without a screen the width stays uncapped.
    if (const QScreen* screen = this->screen()) width = std::min(width, screen->availableGeometry().width());
    if (width > this->width()) resize(width, height());
    // A reason still wider ends at the list's edge with an ellipsis (the row's tip holds it whole)
    // rather than behind a scroll bar.
    const int room = std::max(width, this->width()) - others;
    // The room is measured against the dialog's real width, so one the user has made wider gives
    // the reason more space. When the other columns fill the screen, the room can be tiny or
    // negative, and the scaled 60 keeps the column visible.
    if (m_tasks->columnWidth(reason) > room)
        m_tasks->setColumnWidth(reason, std::max(room, ZOT_FontScaled(this, 60)));
}

// Builds the rows anew for another session. The task list is local and the rows copy from it, so
// no pointer to a task outlives the call.
int ZOT_BatchProcessDlg::FillTasksView() {
    m_tasks->clear();
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_BatchTaskList tasks;
    if (!searchInterface || !searchInterface->GetBatchCommandTasks(m_name.constData(), &tasks)) {
        if (BatchGone(searchInterface)) return 0;
        ZOT_REPORT(5, "ZOT_BatchProcessDlg::FillTasksView: Cannot get batch command status.");
        Fail();
        return 0;
    }
    for (auto* item = tasks.GetHead(); item; item = item->GetNext()) {
        const ZOT_BatchTask* task = item->GetData();
        auto* row = new QTreeWidgetItem(m_tasks);
        // The key by which UpdateTasksView finds this row's task again.
        row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(task->GetBatchTaskId()));
        row->setText(1, QString::fromUtf8(task->GetHostName()));
        row->setText(2, QString::fromUtf8(task->GetParentCommandName()));
        row->setText(3, QString::number(task->GetShareCount()));
        ShowTask(row, *task);
    }
    FitReasons();
    return 1;
}

// Changes existing rows in place, which keeps the selection and scroll position. It neither adds
// nor removes rows; that is left to FillTasksView.
int ZOT_BatchProcessDlg::UpdateTasksView() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_BatchTaskList tasks;
    if (!searchInterface || !searchInterface->GetBatchCommandTasks(m_name.constData(), &tasks)) {
        if (BatchGone(searchInterface)) return 0;
        ZOT_REPORT(5, "ZOT_BatchProcessDlg::UpdateTasksView: Cannot get batch command status.");
        Fail();
        return 0;
    }
    for (int i = 0; i < m_tasks->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_tasks->topLevelItem(i);
        ZOT_BatchTask* task = nullptr;
        // A row whose task is not in the reply keeps what it last showed.
        if (!tasks.GetTask(BatchProcessDlgData(row, 0), &task)) continue;
        // A row showing 11 whose task now has 1 is redrawn and stores 1; on the next pass the two
        // are equal and the row is skipped.
        if (task->GetProcessStatus() != BatchProcessDlgData(row, 1)) ShowTask(row, *task);
    }
    FitReasons();
    return 1;
}

void ZOT_BatchProcessDlg::timerEvent(QTimerEvent* event) {
    // Other timers of the dialog arrive here too, hence the comparison. The result can be dropped,
    // because UpdateStatus closes the window itself on failure.
    if (event->timerId() == m_timerId) UpdateStatus();
}

void ZOT_BatchProcessDlg::ItemClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
}

// The rows are not filled from the reply; the next poll does that when it sees another session id.
void ZOT_BatchProcessDlg::StartProcess() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_BatchTaskList tasks;
    if (!searchInterface || !searchInterface->StartBatchCommand(m_name.constData(), &tasks)) {
        ZOT_REPORT(5, "ZOT_BatchProcessDlg::StartProcess: Cannot start batch command - %s",
                   m_name.constData());
        // A start the server refused with its reason is said here, and the window stays.
        if (searchInterface && !m_link.IsLost() && searchInterface->GetLastReason()[0]) {
            ZOT_GuiPrompts::Get()->Warning(this, QString::fromUtf8(searchInterface->GetLastReason()));
            return;
        }
        Fail();
        return;
    }
    // Disabled at once, so that a second click cannot send another start before the next poll sets
    // the buttons by status.
    m_start->setEnabled(false);
}

// Unlike a refused start, a failed stop closes the window in each case, without showing a reason.
void ZOT_BatchProcessDlg::StopProcess() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    if (!searchInterface || !searchInterface->StopBatchCommand(m_name.constData())) {
        ZOT_REPORT(5, "ZOT_BatchProcessDlg::StopProcess: Cannot stop batch command - %s", m_name.constData());
        Fail();
        return;
    }
    // Blocks a repeated stop until the next poll; if the status is still 11 then, the button comes
    // back.
    m_stop->setEnabled(false);
}
