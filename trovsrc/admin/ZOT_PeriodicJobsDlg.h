// ZOT_PeriodicJobsDlg: the periodic jobs of the connected server, refreshed once a second; adds, edits
// and deletes them (a job's schedule and commands are edited in ZOT_PeriodicJobDlg).
#pragma once

#include "trovsrc/admin/ZOT_AdminLink.h"
#include "trovsrc/admin/ZOT_AdminPoll.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QContextMenuEvent;
class QTreeWidgetItem;
class ZOT_AdminList;
class ZOT_PeriodicJob;
class ZOT_SearchConfigUser;
class ZOT_SearchInterface;
class ZOT_StatusLabel;

// View "jobs" (column 0 the job id under Qt::UserRole, 1 name, 2 status, 3 next start); status label
// "status"; buttons "add", "edit", "delete", "hide". A rebuild (FillJobList) runs at opening and after
// every change made here; the timer refreshes the rows it has and adds the jobs other clients added
// (UpdateJobList). A lost connection closes the dialog with a message.
class ZOT_PeriodicJobsDlg : public QDialog {
    Q_OBJECT
public:
    // userConfig names the commands in the job editor; both borrowed.
    ZOT_PeriodicJobsDlg(QWidget* parent, ZOT_SearchConfigUser* userConfig,
                        ZOT_SearchInterface* searchInterface);

    // The main window hands its current connection, so that every step takes it afresh.
    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }

    // First rebuild; on success starts the 1000 ms refresh and answers 1.
    int FillDialog();
    int FillJobList();
    int UpdateJobList();
    void ShowContextMenu(QContextMenuEvent* event);

public slots:
    void ItemClicked(QTreeWidgetItem* item, int column);
    void AddJob();
    void EditJob();
    void DeleteJob();
    void DeleteAllJobs();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // A row for job at the end of the view.
    QTreeWidgetItem* AddJobRow(ZOT_PeriodicJob* job);
    void ShowActive(int active);
    // Resets the job's schedule and stores it disabled when the schedule cannot run.
    static void ResetJob(ZOT_PeriodicJob* job);
    // The editor's save step for the job of id: 1 when the server stored it; on a refusal *why says so
    // in the user's words (a job deleted meanwhile by name); a lost connection closes this dialog.
    int SaveJob(uint32_t id, ZOT_PeriodicJob* job, std::string* why);
    // The editor's save step of a new job named name: 1 when the server added it; on a refusal *why says
    // so in the user's words (a name another client took meanwhile); a lost connection closes this dialog.
    int AddNewJob(const std::string& name, ZOT_PeriodicJob* job, std::string* why);
    // A refused add or save (verb), with the server's reason when it gave one.
    static std::string NotStored(const char* verb, const std::string& name,
                                 const ZOT_SearchInterface* searchInterface);

    ZOT_AdminLink m_link;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_AdminPoll m_poll{this, &m_link};
    ZOT_StatusLabel* m_status;
    ZOT_AdminList* m_jobs;
};
