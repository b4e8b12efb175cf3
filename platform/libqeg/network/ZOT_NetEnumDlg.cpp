/*
 * Shows a search manager's state by polling it: UpdateDialog copies the status, the progress and
 * the new log messages into the widgets. To follow a run, the caller uses StartProcess and then
 * exec; a 200 ms timer repeats the update and accepts the dialog once the manager no longer runs,
 * while the Cancel button asks the manager to stop and rejects. To show a log, one UpdateDialog
 * before exec is enough. m_lastMessageId remembers the place in the log between updates, so rows
 * are appended and never rebuilt.
 */
#include "libqeg/network/ZOT_NetEnumDlg.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqel/network/ZOT_NetEnumManager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// The status line of a run: its kind and text.
void NetEnumStatusLine(ZOT_NetEnumManager* manager, uint32_t* kind, QString* text) {
    char status[260];
    // The manager's own text is shown while it runs; the other states have fixed texts, and the
    // two completed ones add the counts, such as "1 Server, 3 Shares".
    manager->GetStatusString(status, sizeof(status));
    const uint32_t servers = manager->GetServerCount();
    const uint32_t shares = manager->GetTotalShares();
    const QString found = QString("%1 Server%2, %3 Share%4")
                              .arg(servers)
                              .arg(servers == 1 ? "" : "s")
                              .arg(shares)
                              .arg(shares == 1 ? "" : "s");
    switch (manager->GetProcessStatus()) {
    case ZOT_NETENUM_RUNNING:
        *kind = 4;
        *text = QString::fromUtf8(status);
        break;
    case ZOT_NETENUM_COMPLETED:
        *kind = 1;
        *text = "Network Search Completed: " + found;
        break;
    case ZOT_NETENUM_COMPLETED_WITH_ERRORS:
        *kind = 7;
        *text = "Network Search Completed With Errors: " + found;
        break;
    case ZOT_NETENUM_CANCELED:
        *kind = 3;
        *text = "Network Search Canceled";
        break;
    case ZOT_NETENUM_IDLE:
        *kind = 0;
        *text = "Network Search Not Started";
        break;
    // A state without a case of its own counts as a failure.
    default:
        *kind = 5;
        *text = "Network Search Failed";
        break;
    }
}

} // namespace

ZOT_NetEnumDlg::ZOT_NetEnumDlg(QWidget* parent, ZOT_NetEnumManager* manager, uint32_t flags, int progress)
    : QDialog(parent), m_manager(manager), m_progressMode(progress) {
    (void)flags;
    setObjectName("netEnumDialog");
    // Without a manager, or with an empty title, a progress dialog falls back to the general
    // caption.
    setWindowTitle(progress ? (manager && *manager->GetTitle()
                                   ? QString::fromUtf8(manager->GetTitle())
                                   : QString("Searching Servers and NAS Storage Devices ..."))
                            : QString("Network Search Log"));
    setModal(true);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    layout->addWidget(m_status);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName("progress");
    m_progress->setRange(0, 100);
    m_progress->setVisible(progress != 0);
    layout->addWidget(m_progress);
    m_log = new QTreeWidget(this);
    m_log->setObjectName("log");
    m_log->setRootIsDecorated(false);
    m_log->setUniformRowHeights(true);
    m_log->setHeaderLabels({"Time", "Message"});
    m_log->header()->resizeSection(0, 96);
    layout->addWidget(m_log, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* button = new QPushButton(progress ? "Cancel" : "Close", this);
    button->setObjectName(progress ? "cancel" : "close");
    button->setMinimumWidth(60);
    row->addWidget(button);
    layout->addLayout(row);
    if (progress)
        connect(button, &QPushButton::clicked, this, &ZOT_NetEnumDlg::CancelProcess);
    else
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    button->setFocus();
    resize(560, 320);
}

// The first update comes before the timer, so the dialog does not stand empty for the first 200
// ms. A second call updates again but keeps the running timer, as m_timerId is -1 only while there
// is none.
int ZOT_NetEnumDlg::StartProcess() {
    if (!m_manager) return 0;
    UpdateDialog();
    if (m_timerId == -1) m_timerId = startTimer(200);
    return 1;
}

int ZOT_NetEnumDlg::UpdateDialog() {
    if (!m_manager) return 0;
    uint32_t kind = 0;
    QString text;
    NetEnumStatusLine(m_manager, &kind, &text);
    m_status->SetStatusString(kind, text.toUtf8().constData());
    m_progress->setValue(static_cast<int>(m_manager->GetProgress()));
    std::vector<tagZOT_NET_ENUM_MESSAGE> messages;
    // Passing the last id shown, 0 at first, asks for the messages not yet in the list.
    m_manager->GetNetEnumLog()->GetMessages(m_lastMessageId, &messages);
    for (const tagZOT_NET_ENUM_MESSAGE& message : messages) {
        char time[64] = {};
        tagZOT_DATE date{};
        tagZOT_TIME clock{};
        // When the conversion fails, time stays the empty string it was set to, and the message
        // still gets its row.
        if (ZOT_ConvertAbsTime(message.time, &date, &clock)) ZOT_FormatTimeString(&clock, time, sizeof(time));
        auto* item = new QTreeWidgetItem(m_log);
        item->setText(0, QString::fromUtf8(time));
        item->setText(1, QString::fromUtf8(message.text));
        item->setData(0, Qt::UserRole, message.level);
        item->setIcon(0, QIcon(message.level >= 5   ? ":/images/error_16px.png"
                               : message.level == 4 ? ":/images/warning_16px.png"
                                                    : ":/images/ready_16px.png"));
        // The last message of the batch sets where the next update starts, which counts on the log
        // giving them out in the order of their ids.
        m_lastMessageId = message.id;
    }
    // Scrolls only when rows were added, so a user reading further up is not pulled down at every
    // tick.
    if (!messages.empty()) m_log->scrollToBottom();
    return 1;
}

void ZOT_NetEnumDlg::timerEvent(QTimerEvent* event) {
    // Other timers of the dialog belong to the base class. Past this test m_manager is not null,
    // because StartProcess starts the timer only with a manager.
    if (event->timerId() != m_timerId) {
        QDialog::timerEvent(event);
        return;
    }
    UpdateDialog();
    // The update above comes first, so the list is brought up to date before the dialog closes.
    // The timer is killed before accept(), so no later tick can accept a second time.
    if (m_progressMode && !m_manager->IsRunning()) {
        killTimer(m_timerId);
        m_timerId = -1;
        accept();
    }
}

void ZOT_NetEnumDlg::CancelProcess() {
    // With the timer left running, a later tick could find the search ended and accept a dialog
    // that the user has canceled.
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
    // The caller's StopAll waits for the workers; the dialog only asks them to stop.
    if (m_manager) m_manager->RequestStop();
    reject();
}
