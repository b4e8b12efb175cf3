/*
 * Keeps a modal window open while a background job runs and shows the job's text and progress.
 * Showing the dialog starts a timer, and each tick Poll reads the job; a status other than 11
 * stops the timer and ends exec with 1. Cancel and Escape go through reject, which closes the
 * window without telling the job.
 */
#include "libqeg/progress/ZOT_ProgressDlgEx.h"

#include "libkor/threads/ZOT_ProgressObj.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

ZOT_ProgressDlgEx::ZOT_ProgressDlgEx(QWidget* parent, ZOT_ProgressObj* job, int cancelable, int showPercent)
    : QDialog(parent), m_job(job), m_cancelable(cancelable != 0), m_showPercent(showPercent != 0) {
    setObjectName("progressDialog");
    setWindowTitle("Please Wait");
    setModal(true);
    // Without Cancel the window offers no way out but the job's end.
    if (!m_cancelable) setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabelEx(this);
    m_status->setObjectName("status");
    m_status->SetStatusString(4, "Operation In Progress, Please Wait ...");
    layout->addWidget(m_status);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("progress");
    // A range of 0 to 0 makes the bar show a busy animation, so Poll sets no value in that case.
    m_bar->setRange(0, m_showPercent ? 100 : 0);
    layout->addWidget(m_bar);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* cancel = new QPushButton(QIcon(":/images/stop_16px.png"), "Cancel", this);
    cancel->setObjectName("cancel");
    cancel->setVisible(m_cancelable);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &ZOT_ProgressDlgEx::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &ZOT_ProgressDlgEx::Poll);
    setMinimumWidth(440);
}

int ZOT_ProgressDlgEx::StartProcess() {
    if (!m_job) return 0;
    if (!m_timer->isActive()) m_timer->start();
    return 1;
}

void ZOT_ProgressDlgEx::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    StartProcess();
    // A job that ended before the dialog came up closes it at once.
    QTimer::singleShot(0, this, &ZOT_ProgressDlgEx::Poll);
}

void ZOT_ProgressDlgEx::Poll() {
    if (!m_job) {
        m_timer->stop();
        done(0);
        return;
    }
    if (m_job->GetProcessStatus() != 11) {
        m_timer->stop();
        // StartProcess may have started polling before the dialog is shown; done is then skipped,
        // and the poll queued by showEvent closes it.
        if (isVisible()) done(1);
        return;
    }
    QByteArray text;
    if (auto* ex = dynamic_cast<ZOT_ProgressObjEx*>(m_job)) {
        // The job thread may be writing its text: read the locked copy.
        text = QByteArray::fromStdString(ex->GetStatusText());
    } else {
        text = QByteArray(m_job->GetStatusString() ? m_job->GetStatusString() : "");
    }
    // An empty text keeps the last message on screen, and an unchanged one does not update the
    // label on every tick.
    if (!text.isEmpty() && text != m_lastText) {
        m_lastText = text;
        m_status->SetStatusString(4, text.constData());
    }
    // QProgressBar ignores values outside its range, so 130 is capped to 100.
    if (m_showPercent) m_bar->setValue(int(std::min<uint32_t>(m_job->GetProgress(), 100)));
}

void ZOT_ProgressDlgEx::reject() {
    // Escape arrives here even without a Cancel button, so it has to be refused while the job
    // runs.
    if (!m_cancelable && m_job && m_job->GetProcessStatus() == 11) return;
    m_timer->stop();
    QDialog::reject();
}
