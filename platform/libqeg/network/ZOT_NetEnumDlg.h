// ZOT_NetEnumDlg: the progress of a network search while it runs (closing by itself when it ends), or,
// afterwards, its log.
#pragma once

#include <QDialog>

#include <cstdint>

class QProgressBar;
class QPushButton;
class QTreeWidget;
class ZOT_NetEnumManager;
class ZOT_StatusLabel;

// Widgets by object name: "status" (ZOT_StatusLabel), "progress", "log" (two columns: time, message;
// the message level as item data of column 0 under Qt::UserRole), buttons "cancel" (progress) and
// "close" (log). The manager is borrowed and outlives the dialog.
class ZOT_NetEnumDlg : public QDialog {
    Q_OBJECT
public:
    // flags: none yet (0). progress 1: follow a run (StartProcess, exec gives 1 when it ended by itself,
    // 0 when the user canceled it); 0: show the log (UpdateDialog, then exec).
    ZOT_NetEnumDlg(QWidget* parent, ZOT_NetEnumManager* manager, uint32_t flags, int progress);

    // Starts the poll of a running enumeration. 0 without a manager.
    int StartProcess();
    // Shows the manager's state and the log messages not shown yet. 1.
    int UpdateDialog();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void CancelProcess();

private:
    ZOT_NetEnumManager* m_manager;
    int m_progressMode;
    int m_timerId = -1;
    uint32_t m_lastMessageId = 0;
    ZOT_StatusLabel* m_status;
    QProgressBar* m_progress;
    QTreeWidget* m_log;
};
