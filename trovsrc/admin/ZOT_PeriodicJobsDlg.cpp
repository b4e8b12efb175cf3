/*
 * Lists the server's periodic jobs, refreshes them once a second, and lets the user add, edit and
 * delete them. FillJobList rebuilds all rows after a successful change, while the timer calls
 * UpdateJobList, which updates rows in place and so keeps the selection. Adding and editing open
 * ZOT_PeriodicJobDlg on a local job, and its save step calls back into AddNewJob or SaveJob while
 * that editor is still open. These answer 1 when stored, 0 with a reason to keep the editor open,
 * or 0 without one to close it.
 */
#include "trovsrc/admin/ZOT_PeriodicJobsDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_AdminList.h"
#include "trovsrc/admin/ZOT_PeriodicJobDlg.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QMenu>
#include <QTimerEvent>
#include <QToolButton>

#include <cinttypes>
#include <set>

namespace {

// Reads back the job id that AddJobRow stored in column 0. It was widened to qulonglong for the
// variant, so narrowing it to 32 bits loses nothing.
uint32_t PeriodicJobsDlgRowId(const QTreeWidgetItem* row) {
    return static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
}

} // namespace

// Makes no server call: the list stays empty until FillDialog runs. The user configuration is kept
// for the job editors opened from here.
ZOT_PeriodicJobsDlg::ZOT_PeriodicJobsDlg(QWidget* parent, ZOT_SearchConfigUser* userConfig,
                                         ZOT_SearchInterface* searchInterface)
    : QDialog(parent), m_link(searchInterface), m_userConfig(userConfig) {
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle("Schedule Periodic File Search Operations");
    auto* main = new QVBoxLayout(this);
    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    // Stands until the first successful fetch, after which ShowActive replaces it.
    m_status->SetStatusString(3, "No Periodic Jobs Configured");
    main->addWidget(m_status);

    m_jobs = new ZOT_AdminList(this, "jobs", [this](QContextMenuEvent* event) { ShowContextMenu(event); });
    m_jobs->UseRowGradient();
    m_jobs->SetColumns({{"", 24}, {"Periodic Job Name", 240}, {"Status", 80}, {"Next Start", 80}});
    connect(m_jobs, &QTreeWidget::itemDoubleClicked, this, &ZOT_PeriodicJobsDlg::ItemClicked);
    main->addWidget(m_jobs);

    QFrame* line = ZOT_MakeDialogLine(this);
    main->addWidget(line, 1);

    auto* buttons = new QHBoxLayout();
    QToolButton* add = ZOT_MakeDialogButton(this, "add", "Add", 60, ":/images/add_blue_16px.png");
    connect(add, &QToolButton::clicked, this, &ZOT_PeriodicJobsDlg::AddJob);
    buttons->addWidget(add);
    QToolButton* edit = ZOT_MakeDialogButton(this, "edit", "Edit", 60, ":/images/options_16px.png");
    connect(edit, &QToolButton::clicked, this, &ZOT_PeriodicJobsDlg::EditJob);
    buttons->addWidget(edit);
    QToolButton* del = ZOT_MakeDialogButton(this, "delete", "Delete", 68, ":/images/close_16px.png");
    connect(del, &QToolButton::clicked, this, &ZOT_PeriodicJobsDlg::DeleteJob);
    buttons->addWidget(del);
    buttons->addStretch();
    QToolButton* hide = ZOT_MakeDialogButton(this, "hide", "Hide", 60, nullptr);
    connect(hide, &QToolButton::clicked, this, &QDialog::reject);
    buttons->addWidget(hide);
    main->addLayout(buttons);

    hide->setFocus();
    setMinimumSize(500, 260);
    resize(500, 260);
}

// The poll starts after the first fetch has succeeded, so a 0 leaves no timer running behind a
// dialog that has nothing to show.
int ZOT_PeriodicJobsDlg::FillDialog() {
    if (!FillJobList()) return 0;
    m_poll.Start(1000);
    return 1;
}

// Sets the status line from the number of enabled jobs: 1 gives "1 Active Periodic Job", 3 gives
// "3 Active Periodic Jobs", and 0 takes the other branch.
void ZOT_PeriodicJobsDlg::ShowActive(int active) {
    if (active > 0) {
        const QByteArray text =
            QString("%1 Active Periodic Job%2").arg(active).arg(active == 1 ? "" : "s").toUtf8();
        m_status->SetStatusString(4, text.constData());
    } else {
        m_status->SetStatusString(3, "No Active Periodic Jobs");
    }
}

// Replaces all rows with the server's current jobs, which also removes rows marked "Deleted" and
// drops the selection. A failed fetch empties the list and leaves the status line as it was.
int ZOT_PeriodicJobsDlg::FillJobList() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_PeriodicJobs jobs;
    if (!searchInterface || !searchInterface->GetPeriodicJobs(&jobs)) {
        m_jobs->clear();
        ZOT_REPORT(5, "ZOT_PeriodicJobsDlg::FillJobList: Cannot get periodic job list");
        return 0;
    }
    // Emptied only now: the call serves the window's events, and a refresh in its wait adds rows.
    m_jobs->clear();
    int active = 0;
    for (auto* item = jobs.GetHead(); item; item = item->GetNext()) {
        AddJobRow(item->GetData());
        if (item->GetData()->IsEnabled()) ++active;
    }
    ShowActive(active);
    return 1;
}

// Appends one row, which the tree owns from its construction on. The enabled flag decides column
// 2, and the string the job builds goes under "Next Start" in column 3.
QTreeWidgetItem* ZOT_PeriodicJobsDlg::AddJobRow(ZOT_PeriodicJob* job) {
    auto* row = new QTreeWidgetItem(m_jobs);
    row->setIcon(0, QIcon(":/images/time_16px.png"));
    row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(job->GetJobId()));
    row->setText(1, QString::fromUtf8(job->GetJobName()));
    char status[260] = {};
    job->BuildStatusString(status, sizeof(status));
    row->setText(2, job->IsEnabled() ? "Active" : "Inactive");
    row->setText(3, QString::fromUtf8(status));
    return row;
}

// Refreshes in two passes: first the rows already shown, then the jobs that have no row yet. With
// rows 1, 2, 3 and server jobs 2, 3, 4, row 1 is marked "Deleted", 2 and 3 are updated, and 4 is
// appended.
int ZOT_PeriodicJobsDlg::UpdateJobList() {
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return 0;
    ZOT_PeriodicJobs jobs;
    if (!searchInterface->GetPeriodicJobs(&jobs)) {
        ZOT_REPORT(5, "ZOT_PeriodicJobsDlg::UpdateJobList: Cannot get periodic job list");
        m_poll.CloseWhenLost();
        return 0;
    }
    int active = 0;
    std::set<uint32_t> shown;
    for (int i = 0; i < m_jobs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_jobs->topLevelItem(i);
        shown.insert(PeriodicJobsDlgRowId(row));
        ZOT_PeriodicJob* job = nullptr;
        // A job that has gone keeps its row, so the list does not shift under the user's pointer;
        // the next FillJobList removes it. Such a row does not count as active.
        if (!jobs.GetJob(PeriodicJobsDlgRowId(row), &job)) {
            row->setText(2, "Deleted");
            row->setText(3, "NA");
            continue;
        }
        char status[260] = {};
        job->BuildStatusString(status, sizeof(status));
        // Another client may have renamed it.
        row->setText(1, QString::fromUtf8(job->GetJobName()));
        row->setText(2, job->IsEnabled() ? "Active" : "Inactive");
        row->setText(3, QString::fromUtf8(status));
        if (job->IsEnabled()) ++active;
    }
    // Jobs another client (the web, trovix, another window) added since are shown too.
    for (auto* item = jobs.GetHead(); item; item = item->GetNext()) {
        // The first pass has already updated and counted these jobs; going on would give them a
        // second row and count them twice.
        if (shown.count(item->GetData()->GetJobId())) continue;
        AddJobRow(item->GetData());
        if (item->GetData()->IsEnabled()) ++active;
    }
    ShowActive(active);
    return 1;
}

// Ticks of other timers are ignored. The result can be dropped, because UpdateJobList deals with a
// failed call itself and the next tick tries again.
void ZOT_PeriodicJobsDlg::timerEvent(QTimerEvent* event) {
    if (m_poll.IsTick(event)) UpdateJobList();
}

void ZOT_PeriodicJobsDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/options_16px.png"), "Edit Periodic Job ...", this,
                   &ZOT_PeriodicJobsDlg::EditJob);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/close_16px.png"), "Delete Periodic Job", this,
                   &ZOT_PeriodicJobsDlg::DeleteJob);
    // Deleting all jobs has no button in the dialog's row, so this entry is how the user reaches
    // it.
    menu.addAction("Delete All Periodic Jobs", this, &ZOT_PeriodicJobsDlg::DeleteAllJobs);
    menu.exec(event->globalPos());
}

void ZOT_PeriodicJobsDlg::ItemClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
    // A double click makes its row current and selected, which is what EditJob works from.
    EditJob();
}

// Runs before each add and save. A job whose Reset fails is disabled, so it goes to the server as
// inactive.
void ZOT_PeriodicJobsDlg::ResetJob(ZOT_PeriodicJob* job) {
    if (!job->Reset()) job->SetEnabled(0);
}

// Asks for a name, checks that it is free, and then opens the editor on a new local job. The job
// reaches the server through the editor's save step, so cancelling at any point before that leaves
// the server unchanged.
void ZOT_PeriodicJobsDlg::AddJob() {
    ZOT_PeriodicJob job("Periodic Job");
    char name[260] = {};
    {
        // The block ends the name dialog before the server is asked and the editor opens; the name
        // lives outside it because later steps need it.
        ZOT_EntryDlg entry(this, "Add Periodic Job", 0);
        entry.AddEntry("Periodic Job Name:", "", 130);
        if (entry.exec() != QDialog::Accepted || !entry.GetData(0, name, sizeof(name)) || !name[0]) return;
    }
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    uint32_t exists = 0;
    // Checked before the editor opens, so that the user does not fill in a whole job under a taken
    // name. The name can still be taken while the editor is open, which AddNewJob handles.
    if (!searchInterface->IsPeriodicJobExists(name, &exists)) {
        ZOT_REPORT(5, "Cannot communicate with Trovix Server");
        m_poll.CloseWhenLost();
        return;
    }
    if (exists == 1) {
        ZOT_GuiPrompts::Get()->Information(this, "The specified periodic job name already in use.");
        return;
    }
    job.SetJobName(name);
    ZOT_PeriodicJobDlg editor(this, m_userConfig, &job, "Add Periodic Job");
    // Added while the editor is open, so that a refusal is said there and what was typed stays; a
    // cancelled editor adds nothing.
    editor.SetSaveStep([this, jobName = std::string(name)](ZOT_PeriodicJob* edited, std::string* why) {
        return AddNewJob(jobName, edited, why);
    });
    // Accepted means the save step has already stored the job, so all that remains is to reload
    // the list.
    if (!editor.FillDialog() || editor.exec() != QDialog::Accepted) return;
    FillJobList();
}

// The save step of a new job. On failure it finds out why, so that the editor can show a fitting
// reason.
int ZOT_PeriodicJobsDlg::AddNewJob(const std::string& name, ZOT_PeriodicJob* job, std::string* why) {
    ResetJob(job);
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    // Leaves the reason empty, so the editor closes as cancelled; the same holds for the lost
    // connection below.
    if (!searchInterface) return 0;
    if (searchInterface->AddPeriodicJob(name.c_str(), job)) return 1;
    ZOT_REPORT(5, "ZOT_PeriodicJobsDlg::AddJob: Cannot add periodic job - %s", name.c_str());
    if (m_poll.CloseWhenLost()) return 0;
    // Asks again whether the name exists, to tell a job added under it in the meantime from other
    // refusals, which get the general message.
    uint32_t exists = 0;
    if (searchInterface->IsPeriodicJobExists(name.c_str(), &exists) && exists == 1)
        *why = "A periodic job named \"" + name +
               "\" was added on the server while you edited this one, so this one cannot be added under that "
               "name. Press Cancel to close the editor; add the job again under another name to keep these "
               "settings.";
    else
        *why = NotStored("add", name, searchInterface);
    return 0;
}

// Edits a copy fetched from the server at this moment, since the row holds just the texts and the
// id. Cancelling discards that copy.
void ZOT_PeriodicJobsDlg::EditJob() {
    QTreeWidgetItem* row = m_jobs->currentItem();
    if (!row || !row->isSelected()) return;
    const uint32_t id = PeriodicJobsDlgRowId(row);
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    ZOT_PeriodicJob job;
    if (!searchInterface->GetPeriodicJob(id, &job)) {
        ZOT_REPORT(5, "ZOT_PeriodicJobsDlg::EditJob: Cannot get periodic job - %" PRIu32, id);
        m_poll.CloseWhenLost();
        return;
    }
    ZOT_PeriodicJobDlg editor(this, m_userConfig, &job, job.GetJobName());
    // Saved while the editor is open, so that a refusal is said there and what was typed stays.
    editor.SetSaveStep(
        [this, id](ZOT_PeriodicJob* edited, std::string* why) { return SaveJob(id, edited, why); });
    if (!editor.FillDialog() || editor.exec() != QDialog::Accepted) return;
    FillJobList();
}

// The save step of an existing job. The causes of a failure are tried in order: a change by
// another client, a lost connection, a deleted job, and last any other refusal. The first of these
// returns before anything is logged, as the server's reason is shown to the user.
int ZOT_PeriodicJobsDlg::SaveJob(uint32_t id, ZOT_PeriodicJob* job, std::string* why) {
    ResetJob(job);
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return 0;
    if (searchInterface->SetPeriodicJob(id, job)) return 1;
    // Another client saved the job since it was read: the server's words say so.
    if (ZOT_EditRevision::IsChangedMeanwhile(searchInterface->GetLastReason())) {
        *why = searchInterface->GetLastReason();
        return 0;
    }
    ZOT_REPORT(5, "ZOT_PeriodicJobsDlg::EditJob: Cannot update periodic job - %" PRIu32, id);
    if (m_poll.CloseWhenLost()) return 0;
    // The job counts as deleted when the whole list could be fetched and lacks its id. If the
    // fetch itself fails, nothing is known about the job and the general message is used.
    ZOT_PeriodicJobs jobs;
    ZOT_PeriodicJob* stored = nullptr;
    const std::string name = job->GetJobName();
    if (searchInterface->GetPeriodicJobs(&jobs) && !jobs.GetJob(id, &stored))
        *why = "The periodic job \"" + name +
               "\" was deleted on the server while you edited it, so your changes cannot be saved. Press "
               "Cancel to close the editor; add the job again to keep these settings.";
    else
        *why = NotStored("save", name, searchInterface);
    return 0;
}

// Builds the message for a refusal without a more exact cause, such as: The server did not save
// the periodic job "Nightly": disk full. What you typed is still here. The colon and the reason
// are left out when the server gave none.
std::string ZOT_PeriodicJobsDlg::NotStored(const char* verb, const std::string& name,
                                           const ZOT_SearchInterface* searchInterface) {
    std::string said = std::string("The server did not ") + verb + " the periodic job \"" + name + "\"";
    if (searchInterface->GetLastReason()[0]) said += std::string(": ") + searchInterface->GetLastReason();
    return said + ". What you typed is still here.";
}

void ZOT_PeriodicJobsDlg::DeleteJob() {
    QTreeWidgetItem* row = m_jobs->currentItem();
    if (!row || !row->isSelected()) return;
    // Taken before the question is asked, and the row is not used after it, so a refresh in the
    // meantime cannot change which job is deleted.
    const uint32_t id = PeriodicJobsDlgRowId(row);
    if (ZOT_GuiPrompts::Get()->Question(this, QString("Delete the periodic job \"%1\"?").arg(row->text(1))) !=
        ZOT_PROMPT_YES)
        return;
    // Asked for after the user has answered, because the connection may have changed while the
    // question was open.
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    if (!searchInterface->DeletePeriodicJob(id)) {
        ZOT_REPORT(5, "Cannot delete periodic job - %" PRIu32, id);
        m_poll.CloseWhenLost();
        return;
    }
    FillJobList();
}

// Deletes the jobs the server has when the call arrives, including any added since the last
// refresh.
void ZOT_PeriodicJobsDlg::DeleteAllJobs() {
    if (ZOT_GuiPrompts::Get()->Question(this, "Delete all periodic jobs?") != ZOT_PROMPT_YES) return;
    ZOT_SearchInterface* searchInterface = m_poll.Link();
    if (!searchInterface) return;
    if (!searchInterface->DeleteAllPeriodicJobs()) {
        ZOT_REPORT(5, "Cannot delete periodic jobs");
        m_poll.CloseWhenLost();
        return;
    }
    // Reloads from the server instead of just clearing the rows, so the list and the status line
    // show what it really holds.
    FillJobList();
}
