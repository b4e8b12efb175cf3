// ZOT_BatchProcessDlg: one batch search command while it runs: its status, one row per task and the
// task counters, polled once a second; starts and stops the command. Closing the dialog does not stop
// the command.
#pragma once

#include "trovsrc/admin/ZOT_AdminLink.h"

#include <QDialog>

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QLabel;
class QToolButton;
class QTreeWidgetItem;
class ZOT_BatchTask;
class ZOT_AdminList;
class ZOT_SearchInterface;
class ZOT_StatusLabel;

// View "tasks" (column 0 the task id, column 1 the status shown, both under Qt::UserRole); status label
// "status"; labels "tasksCount", "readyCount", "errorsCount"; buttons "start", "stop", "close". A new
// session id rebuilds the rows, a new tasks status refreshes their status only, and an unchanged one
// fetches no task list. A failed call closes the dialog (reject); a lost connection says so first.
class ZOT_BatchProcessDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_BatchProcessDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                        ZOT_SearchInterface* searchInterface, const char* commandName);
    ~ZOT_BatchProcessDlg() override;

    // The caller hands its current connection, so that every step takes it afresh.
    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }

    // The first status poll; on success starts the 1000 ms poll and answers 1, else 0 (do not show).
    int FillDialog();
    int UpdateStatus();
    int FillTasksView();
    int UpdateTasksView();

    // Text and icon of a task's status ("INV" and the errors icon outside the table).
    static const char* GetTaskStatusText(uint32_t status);
    static const char* GetTaskStatusIcon(uint32_t status);

public slots:
    void ItemClicked(QTreeWidgetItem* item, int column);
    void StartProcess();
    void StopProcess();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Ends the dialog after a failed call: the poll stops; a lost connection of a shown dialog is told.
    void Fail();
    // After a call about the batch failed: when the server no longer has it (trovix deletes its batch at
    // the end of a run), says that it ended, closes the dialog and answers true.
    bool BatchGone(ZOT_SearchInterface* searchInterface);
    // The task's status, icon and failure reason in its row.
    void ShowTask(QTreeWidgetItem* row, const ZOT_BatchTask& task);
    // Columns widened to their texts (reasons are long) and the dialog with them.
    void FitReasons();

    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_AdminLink m_link;
    QByteArray m_name;
    int m_timerId = -1;
    uint32_t m_sessionId = 0xFFFFFFFF;
    uint32_t m_tasksStatus = 0xFFFFFFFF;
    ZOT_StatusLabel* m_status;
    ZOT_AdminList* m_tasks;
    QToolButton* m_start;
    QToolButton* m_stop;
    QLabel* m_tasksCount;
    QLabel* m_readyCount;
    QLabel* m_errorsCount;
};
