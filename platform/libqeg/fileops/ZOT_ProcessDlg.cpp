/*
 * Lets the user watch and steer a job that is already running. Once StartProcess has started the
 * timer, Poll asks the manager for its status every 100 ms: 11 redraws the figures, and the first
 * other value ends the job through Finish. Cancelling, or closing the window early, goes to the
 * same Finish, so the timer, the last figures and the buttons are settled in one place. m_finished
 * marks that point and decides what closing the window and destroying the dialog still have to do.
 */
#include "libqeg/fileops/ZOT_ProcessDlg.h"

#include "libqeg/dialogs/ZOT_ProcessLogDlg.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqel/engine/QEL_ProcManager.h"
#include "libqel/fileops/ZOT_FileOpManager.h"
#include "libqel/report/ZOT_ProcessLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ZOT_ProcessDlg::ZOT_ProcessDlg(QWidget* parent, Qt::WindowFlags flags, QEL_MainWindow*, QEL_Config*,
                               QEL_ConfigUser*, ZOT_ConfigObj*, QEL_ProcManager* manager, const char* title,
                               uint32_t id)
    : QDialog(parent, flags), m_manager(manager), m_id(id) {
    setObjectName("processDialog");
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusList(this, 160, 0, "Value");
    m_status->setObjectName("status");
    layout->addWidget(m_status, 1);
    m_progressText = new QLabel(this);
    m_progressText->setObjectName("progressText");
    m_progressText->setTextFormat(Qt::PlainText);
    layout->addWidget(m_progressText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("progress");
    m_bar->setRange(0, 100);
    layout->addWidget(m_bar);
    m_statusText = new QLabel(this);
    m_statusText->setObjectName("statusText");
    m_statusText->setTextFormat(Qt::PlainText);
    layout->addWidget(m_statusText);
    auto* row = new QHBoxLayout();
    m_pause = new QPushButton("Pause", this);
    m_pause->setObjectName("pause");
    m_continue = new QPushButton("Continue", this);
    m_continue->setObjectName("continue");
    m_continue->setEnabled(false);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("cancel");
    auto* log = new QPushButton("Log ...", this);
    log->setObjectName("log");
    m_close = new QPushButton("Close", this);
    m_close->setObjectName("close");
    m_close->setEnabled(false);
    for (QPushButton* b : {m_pause, m_continue, m_cancel, log, m_close}) {
        // Qt makes push buttons in a dialog auto-default, so Return could press Pause or Cancel by
        // accident. Finish later makes Close the default on purpose.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    connect(m_pause, &QPushButton::clicked, this, &ZOT_ProcessDlg::PauseJob);
    connect(m_continue, &QPushButton::clicked, this, &ZOT_ProcessDlg::ContinueJob);
    connect(m_cancel, &QPushButton::clicked, this, &ZOT_ProcessDlg::CancelJob);
    connect(log, &QPushButton::clicked, this, &ZOT_ProcessDlg::ShowLog);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &ZOT_ProcessDlg::Poll);
    if (m_manager) {
        uint32_t ids[32];
        uint32_t n = m_manager->GetDefaultStatusList(ids, 32);
        m_ids.assign(ids, ids + n);
        // The rows are created once, with empty values; Refresh only fills in the values of these
        // same ids.
        for (uint32_t i : m_ids) m_status->SetStatus(i, m_manager->GetStatusIcon(i), m_manager->GetStatusName(i), "");
        m_bar->setVisible(m_manager->IsProgressReported() != 0);
    }
    resize(460, 380);
}

// Applies when the dialog is destroyed without having gone through Finish; afterwards m_finished
// is set and the job is not stopped a second time.
ZOT_ProcessDlg::~ZOT_ProcessDlg() {
    // Never leave a job running behind a closed window.
    if (m_manager && !m_finished) m_manager->StopProcess(1);
}

// The first Refresh fills the rows at once instead of after the first interval. Without a manager
// the timer stays off, so Poll never runs with a null pointer.
int ZOT_ProcessDlg::StartProcess() {
    if (!m_manager) return 0;
    Refresh();
    m_timer->start();
    return 1;
}

void ZOT_ProcessDlg::Refresh() {
    char value[260];
    // The one buffer serves every row and then the progress line, so each text is passed on before
    // the next call overwrites it.
    for (uint32_t i : m_ids) {
        m_manager->GetStatusValue(i, value, sizeof value);
        m_status->SetValue(i, value);
    }
    m_manager->UpdateStatusString();
    m_statusText->setText(QString::fromUtf8(m_manager->GetStatusString()));
    // Only a file operation manager can build the progress line; for another kind the cast gives
    // null and the label stays empty.
    if (auto* fileOp = dynamic_cast<ZOT_FileOpManager*>(m_manager)) {
        fileOp->BuildProgressString(value, sizeof value);
        m_progressText->setText(QString::fromUtf8(value));
    }
    if (m_manager->IsProgressReported()) m_bar->setValue(static_cast<int>(m_manager->GetProgress()));
}

void ZOT_ProcessDlg::Poll() {
    if (m_manager->GetProcessStatus() == 11) {
        Refresh();
        return;
    }
    Finish();
}

// The timer stops first so that no further Poll can come in, and the job is stopped before the
// last Refresh so that the final figures are shown. Refresh rewrites the status line, so the error
// note has to be added after it: 1 error gives "1 entry", 3 give "3 entries".
void ZOT_ProcessDlg::Finish() {
    m_timer->stop();
    m_manager->StopProcess(0);
    m_finished = true;
    Refresh();
    m_pause->setEnabled(false);
    m_continue->setEnabled(false);
    m_cancel->setEnabled(false);
    m_close->setEnabled(true);
    m_close->setDefault(true);
    ZOT_ProcessLog* log = m_manager->GetProcessLog();
    // A manager without a log counts as having no errors.
    uint32_t errors = log ? log->GetErrorCount() : 0;
    if (errors) {
        m_statusText->setText(m_statusText->text() + QString("\n%1 entr%2 could not be handled: see the log.")
                                                          .arg(errors)
                                                          .arg(errors == 1 ? "y" : "ies"));
    }
    // An end status other than 1 keeps the window open even with close-when-done set, so the user
    // can read how the job ended.
    if (m_closeWhenDone && errors == 0 && m_manager->GetProcessStatus() == 1) accept();
}

void ZOT_ProcessDlg::PauseJob() {
    // The buttons change places only if the manager agreed to pause; otherwise Pause stays
    // available for another try.
    if (m_manager->Pause()) {
        m_pause->setEnabled(false);
        m_continue->setEnabled(true);
    }
}

void ZOT_ProcessDlg::ContinueJob() {
    m_manager->Continue();
    m_pause->setEnabled(true);
    m_continue->setEnabled(false);
}

// Finishes right here instead of waiting for the next Poll. The check at the top keeps a finished
// job from being stopped and its error note from being added twice.
void ZOT_ProcessDlg::CancelJob() {
    if (m_finished) return;
    m_cancel->setEnabled(false);
    m_manager->StopProcess(1);
    Finish();
}

// Escape and the window's close button arrive here. The first time they cancel the job and leave
// the window open with the final figures, unless Finish closes it itself; once the job is finished
// they close it.
void ZOT_ProcessDlg::reject() {
    if (!m_finished) {
        CancelJob();
        return;
    }
    QDialog::reject();
}

void ZOT_ProcessDlg::ShowLog() {
    ZOT_ProcessLogDlg dialog(this, m_manager->GetProcessLog());
    dialog.UpdateLogView();
    // exec runs its own event loop, so the poll timer keeps firing and the job is still followed
    // while the log is open.
    dialog.exec();
}
