/*
 * Shows one server command in a modal dialog and keeps it current by polling. The caller
 * constructs the dialog, calls FillDialog for the first read and runs it only on a 1; from then on
 * timerEvent calls UpdateStatus, which sets the status label, the buttons, the totals and the
 * list. The Start, Pause and Stop slots send their request and then read the status again rather
 * than set widgets themselves, so the server's answer decides what is shown.
 */
#include "trovsrc/window/ZOT_SearchProcessDlg.h"

#include "libqeg/labels/ZOT_DialogLine.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Field.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/base/ZOT_Number.h"
#include "libqeg/dialogs/ZOT_ProcessLogDlg.h"
#include "libqeg/labels/ZOT_DataLabelEx.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QToolButton>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace search_process_dlg {

// Makes the button disabled, because no status has been read yet; UpdateStatus enables the ones
// that fit. Close does not depend on the status, so the constructor enables it by hand. A null
// icon leaves a button with text only.
QToolButton* NewProcessButton(QWidget* parent, const char* name, const char* text, const char* icon, int width) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    if (icon) {
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    button->setMinimumWidth(width);
    button->setFixedHeight(24);
    button->setEnabled(false);
    return button;
}

} // namespace search_process_dlg

using search_process_dlg::NewProcessButton;

ZOT_SearchProcessDlg::ZOT_SearchProcessDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                           ZOT_ConfigObj* options, ZOT_SearchInterface* remote, uint32_t commandId,
                                           int closeOnCompletion, const char* title)
    : QDialog(parent), m_parentWindow(parent), m_config(config), m_userConfig(userConfig), m_options(options),
      m_remote(remote), m_commandId(commandId), m_closeOnCompletion(closeOnCompletion) {
    setObjectName("ZOT_SearchProcessDlg");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    setModal(true);
    m_layout = new QVBoxLayout(this);

    m_status = new ZOT_StatusLabelEx(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    m_status->SetStatusString(0, "Please Wait, Inquiring Command Status ...");
    m_layout->addWidget(m_status);

    auto* grid = new QGridLayout();
    const char* captions[3] = {"Total Dirs", "Total Files", "Total Space"};
    for (int i = 0; i < 3; ++i) {
        m_totals[i] = new ZOT_DataLabelEx(this, captions[i], 0, 1, 64);
        m_totals[i]->SetValueString(7, "%s", "0");
        grid->addWidget(m_totals[i], 0, i);
    }
    m_layout->addLayout(grid, 20);

    m_list = new ZOT_StatusList(this, 153, 0, "Status");
    m_list->setObjectName("statusList");
    m_list->setStyleSheet("QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, "
                          "y1: 0, x2: 0, y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: "
                          "1.0 #b0c8d8); }");
    m_layout->addWidget(m_list, 40);

    QFrame* line = ZOT_MakeDialogLine(this);
    m_layout->addWidget(line);

    auto* row = new QHBoxLayout();
    m_start = NewProcessButton(this, "start", "Start", ":/images/play_16px.png", 60);
    connect(m_start, &QToolButton::clicked, this, &ZOT_SearchProcessDlg::StartProcess);
    row->addWidget(m_start);
    m_pause = NewProcessButton(this, "pause", "Pause", ":/images/pause_16px.png", 66);
    connect(m_pause, &QToolButton::clicked, this, &ZOT_SearchProcessDlg::PauseProcess);
    row->addWidget(m_pause);
    m_stop = NewProcessButton(this, "stop", "Stop", ":/images/stop_32px.png", 60);
    connect(m_stop, &QToolButton::clicked, this, &ZOT_SearchProcessDlg::StopProcess);
    row->addWidget(m_stop);
    m_speed = new QComboBox(this);
    m_speed->setObjectName("speed");
    m_speed->setFixedHeight(24);
    m_speed->addItems({"Full Speed", "Medium Speed", "Low Speed"});
    m_speed->setEnabled(false);
    // Connected only after addItems: filling an empty combo moves its index from -1 to 0, and
    // PerfModeChanged would send that to the server as the user's choice.
    connect(m_speed, &QComboBox::currentIndexChanged, this, &ZOT_SearchProcessDlg::PerfModeChanged);
    row->addWidget(m_speed, 1);
    m_errors = NewProcessButton(this, "errors", "Errors", ":/images/errors_16px.png", 68);
    connect(m_errors, &QToolButton::clicked, this, &ZOT_SearchProcessDlg::ShowErrors);
    row->addWidget(m_errors);
    m_close = NewProcessButton(this, "close", "Close", nullptr, 60);
    m_close->setEnabled(true);
    connect(m_close, &QToolButton::clicked, this, &ZOT_SearchProcessDlg::CloseDialog);
    row->addWidget(m_close);
    m_layout->addLayout(row);

    setFixedSize(560, 360);
    m_close->setFocus();
}

ZOT_SearchProcessDlg::~ZOT_SearchProcessDlg() {
    StopTimer();
}

// Text for the status label. Codes not listed, 13 for example, get the default text, so a server
// with further codes still yields a valid string.
const char* ZOT_SearchProcessDlg::GetTaskStatusString(uint32_t status) {
    switch (status) {
    case 0:
        return "File Search Operation Failed";
    case 1:
        return "File Search Operation Successfully Completed";
    case 10:
        return "Press the 'Start' Button to Begin Search Operation";
    case 11:
        return "Please Wait, Search Operation In Progress ...";
    case 12:
        return "Press the 'Start' Button to Resume Search Operation";
    case 14:
        return "File Search Operation is Pending";
    case 17:
        return "File Search Operation Canceled";
    case 22:
        return "File Search Operation Completed With Errors";
    case 24:
        return "File Search Operation Aborted";
    default:
        return "Invalid Task Status";
    }
}

// Status 0 and 24 have no case of their own and share the error kind 5 with unknown codes. Status
// 22, completed with errors, gets 4 and not the done kind of 1.
uint32_t ZOT_SearchProcessDlg::GetTaskStatusKind(uint32_t status) {
    switch (status) {
    case 1:
        return 1;
    case 10:
        return 0;
    case 11:
    case 12:
    case 14:
    case 17:
    case 22:
        return 4;
    default:
        return 5;
    }
}

QString ZOT_SearchProcessDlg::GetStatusIconPath(const char* name) {
    // The name comes from the server: only a plain PNG file name may pick a resource.
    const size_t length = name ? strlen(name) : 0;
    // The length must exceed 4, so a bare ".png" is refused while "a.png" passes. A null name
    // counts as length 0, and && then keeps strcmp from running on it. The character test leaves
    // out '/', '\' and ':', so the name stays directly under ":/images/".
    bool plain = length > 4 && length < 260 && strcmp(name + length - 4, ".png") == 0;
    for (size_t i = 0; plain && i < length; ++i) {
        const char c = name[i];
        plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                c == '-';
    }
    return plain ? QString(":/images/") + QString::fromLatin1(name) : QString(":/images/ask_16px.png");
}

// UpdateStatus also returns 1 when it closed the dialog on a completed search, so m_closed has to
// be tested as well. The timer starts only after that first read, and a second call does not start
// another one.
int ZOT_SearchProcessDlg::FillDialog() {
    // A search that completed with results before this read has nothing left to follow.
    if (!UpdateStatus() || m_closed) return 0;
    if (m_timerId == -1) m_timerId = startTimer(POLL_MS);
    return 1;
}

// Reads the status once and brings the widgets in line with it. m_lastStatus starts at 0xFFFFFFFF,
// so the first read normally counts as a change and sets every button. The 1 it returns means that
// the server answered, not that the dialog is still open.
int ZOT_SearchProcessDlg::UpdateStatus() {
    uint32_t status = 0, taskId = 0xFFFFFFFFu, reportId = 0xFFFFFFFFu, results = 0, errors = 0, perfMode = 0;
    ZOT_ConfigObj* statusList = nullptr;
    if (!m_remote || !m_remote->GetCommandStatusFull(m_commandId, &status, &taskId, &reportId, &results, &errors,
                                                     &perfMode, &statusList)) {
        DoCloseDialog(1);
        return 0;
    }
    // The status list belongs to this method once the call has succeeded; the holder frees it on
    // each return below.
    std::unique_ptr<ZOT_ConfigObj> owned(statusList);
    // 0xFFFFFFFF means that the command has no task yet. A new task id rebuilds the rows before
    // any values are written, since UpdateStatusValues fills only rows that exist. The id is
    // stored whatever InitStatusList returns, so labels are asked for once per task and not every
    // 200 ms.
    if (taskId != 0xFFFFFFFFu && taskId != m_taskId) {
        InitStatusList(taskId);
        m_taskId = taskId;
    }
    // Status 0 passes at every poll even when unchanged, so its values and its Errors button
    // follow the server; other codes pass only when they change.
    if (status != m_lastStatus || status == 0) {
        m_lastStatus = status;
        m_status->SetStatusString(GetTaskStatusKind(status), GetTaskStatusString(status));
        // While running (11), Start is off and Pause, Stop and the speed are on. Paused (12) swaps
        // Start and Pause. With 22 and 3 errors, only Start and Errors are on among these
        // controls.
        m_start->setEnabled(status != 11);
        m_pause->setEnabled(status == 11);
        m_stop->setEnabled(status == 11 || status == 12);
        m_errors->setEnabled((status == 0 || status == 17 || status == 22) && errors > 0);
        m_speed->setEnabled(status == 11 || status == 12);
        UpdateStatusValues(owned.get());
        // A search that completed with 0 results stays open, so the user can see that nothing was
        // found.
        if (status == 1 && m_closeOnCompletion && results > 0) {
            DoCloseDialog(0);
            return 1;
        }
    } else if (status == 11) {
        // A running command keeps its status from poll to poll, yet its counters move, so the
        // values are refreshed without touching the buttons.
        UpdateStatusValues(owned.get());
    }
    // The combo has entries 0 to 2 only; a higher mode leaves the selection alone.
    if (perfMode <= 2 && m_speed->currentIndex() != static_cast<int>(perfMode)) {
        // The server's mode is shown, not sent back.
        m_comboGuard = 1;
        m_speed->setCurrentIndex(static_cast<int>(perfMode));
        m_comboGuard = 0;
    }
    return 1;
}

// Rebuilds the rows of the list for one task. The old rows go first, so a failed request leaves an
// empty list and not the labels of the previous task.
int ZOT_SearchProcessDlg::InitStatusList(uint32_t taskId) {
    m_list->ClearStatus();
    ZOT_ConfigObj* labels = nullptr;
    if (!m_remote || !m_remote->GetTaskStatusLabelsEx(taskId, STATUS_MASK, &labels)) {
        ZOT_REPORT(5, "ZOT_SearchProcessDlg::InitStatusList: Cannot get task status labels - %" PRIu32, taskId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> owned(labels);
    for (ZOT_Field* field = owned->GetHead(); field; field = field->GetNext()) {
        const std::string name = field->GetName();
        // "<bit> <label>": the bit in decimal, then the label the list shows.
        const size_t blank = name.find(' ');
        // "256 Some Label" gives the token "256" and the label "Some Label", with several blanks
        // between them skipped. A name without a blank becomes the token as a whole, and its label
        // stays empty. A token that is no number drops the entry.
        const std::string token = name.substr(0, blank);
        uint32_t bit = 0;
        if (token.empty() || !ZOT_ParseUInt32(token.c_str(), &bit)) continue;
        const size_t start = blank == std::string::npos ? std::string::npos : name.find_first_not_of(' ', blank);
        const std::string label = start == std::string::npos ? std::string() : name.substr(start);
        const QString icon = GetStatusIconPath(field->GetValue());
        // Each row starts at "0" and keeps it until a status list brings a value for its bit.
        m_list->SetStatus(bit, icon.toUtf8().constData(), label.c_str(), "0");
    }
    return 1;
}

void ZOT_SearchProcessDlg::UpdateStatusValues(ZOT_ConfigObj* statusList) {
    if (!statusList) return;
    // The totals are looked up by their bit in decimal, as "2", "4" and "8", in the order of the
    // captions: dirs, files, space. They have labels of their own and are not part of STATUS_MASK.
    const uint32_t totalBits[3] = {2, 4, 8};
    for (int i = 0; i < 3; ++i) {
        std::string value;
        // A bit the server left out keeps the value shown before.
        if (statusList->GetField(std::to_string(totalBits[i]).c_str(), &value))
            m_totals[i]->SetValueString(0, "%s", value.c_str());
    }
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        bool ok = false;
        // The row's bit is read back from the user data of column 0; a row without a number there
        // is passed over.
        const uint32_t bit = m_list->topLevelItem(i)->data(0, Qt::UserRole).toUInt(&ok);
        std::string value;
        if (ok && statusList->GetField(std::to_string(bit).c_str(), &value)) m_list->SetValue(bit, value.c_str());
    }
}

void ZOT_SearchProcessDlg::StartProcess() {
    uint32_t taskId = 0;
    if (!m_remote->StartCommand(m_commandId, 1, 0, &taskId))
        ZOT_REPORT(5, "Cannot start command - %" PRIu32, m_commandId);
    // Read at once, whether or not the start worked: the buttons change without waiting for the
    // next poll, and a server that is gone closes the dialog here. The new task id reaches
    // m_taskId through this read too.
    UpdateStatus();
}

void ZOT_SearchProcessDlg::PauseProcess() {
    if (!m_remote->PauseCommand(m_commandId)) ZOT_REPORT(5, "Cannot pause command - %" PRIu32, m_commandId);
    UpdateStatus();
}

// Like PauseProcess, it only logs a refusal; the status read after it shows the state the command
// is really in.
void ZOT_SearchProcessDlg::StopProcess() {
    if (!m_remote->StopCommand(m_commandId)) ZOT_REPORT(5, "Cannot stop command - %" PRIu32, m_commandId);
    UpdateStatus();
}

void ZOT_SearchProcessDlg::PerfModeChanged(int index) {
    // The guard is set while UpdateStatus moves the combo, as setCurrentIndex calls this slot
    // before it returns. Without it every mode read from the server would be sent straight back.
    // An index of -1 means no selection.
    if (m_comboGuard || index < 0) return;
    if (!m_remote->SetCommandPerfMode(m_commandId, static_cast<uint32_t>(index)))
        ZOT_REPORT(5, "Cannot change performance mode for command - %" PRIu32, m_commandId);
}

void ZOT_SearchProcessDlg::ShowErrors() {
    ZOT_ProcessLog log(m_config, m_userConfig);
    if (!m_remote->GetCommandErrors(m_commandId, &log)) {
        ZOT_REPORT(5, "Cannot get error log for command - %" PRIu32, m_commandId);
        return;
    }
    // The dialog borrows log, which is declared first and so outlives it. The poll timer is not
    // stopped, so the status behind the error log goes on changing.
    ZOT_ProcessLogDlg dialog(this, &log);
    dialog.UpdateLogView();
    dialog.exec();
}

void ZOT_SearchProcessDlg::CloseDialog() {
    DoCloseDialog(0);
}

void ZOT_SearchProcessDlg::DoCloseDialog(int error) {
    // The timer goes first: the message box below runs its own event loop, in which a further poll
    // could fail and open a second box.
    StopTimer();
    m_closed = 1;
    // A call the user cancelled in its wait box is no failure to tell of.
    if (error && !ZOT_ClnCallRunner::Get()->IsAfterCancel())
        ZOT_GuiPrompts::Get()->Critical(this, "Cannot communicate with Trovix server");
    reject();
}

void ZOT_SearchProcessDlg::StopTimer() {
    // -1 stands for no timer, so a second call does nothing and IsPolling reports 0 afterwards.
    if (m_timerId != -1) killTimer(m_timerId);
    m_timerId = -1;
}

void ZOT_SearchProcessDlg::timerEvent(QTimerEvent* event) {
    // Only the poll's own timer id leads to a status read.
    if (event && event->timerId() == m_timerId) UpdateStatus();
}

void ZOT_SearchProcessDlg::closeEvent(QCloseEvent* event) {
    // The window's close box comes this way and not through DoCloseDialog, so the timer has to be
    // stopped here as well.
    StopTimer();
    event->accept();
}

void ZOT_SearchProcessDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler, which rejects on Escape and presses the default button on Enter, is
    // not called. Accepting the event also keeps the key from going on to the parent window.
    event->accept();
}
