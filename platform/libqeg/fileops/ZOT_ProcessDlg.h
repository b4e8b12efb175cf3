// ZOT_ProcessDlg: follows a running file operation: its status values by the manager's ids, progress,
// status and progress lines, pause, continue, cancel, and the process log.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class QEL_MainWindow;
class QEL_ProcManager;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ZOT_ConfigObj;
class ZOT_StatusList;

// The manager is started by the caller and not owned. Once it leaves 11 (running) the dialog stops it
// (StopProcess(0)), shows the final figures and lets the user close it; with close-when-done set it
// closes by itself when the job ended without errors. Cancel (or closing the window while the job
// runs) stops the job after its current entry. Children: "status" (ZOT_StatusList), "statusText",
// "progressText", "progress"; buttons "pause", "continue", "cancel", "log", "close".
class ZOT_ProcessDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;

    ZOT_ProcessDlg(QWidget* parent, Qt::WindowFlags flags, QEL_MainWindow* mainWindow, QEL_Config* config,
                   QEL_ConfigUser* userConfig, ZOT_ConfigObj* options, QEL_ProcManager* manager, const char* title,
                   uint32_t id);
    ~ZOT_ProcessDlg() override;

    void SetCloseWhenDone(int close) { m_closeWhenDone = close != 0; }
    [[nodiscard]] int GetCloseWhenDone() const { return m_closeWhenDone ? 1 : 0; }
    // Starts following the manager. 0 without one.
    int StartProcess();
    // 1 once the job has ended (by itself or cancelled).
    [[nodiscard]] int IsFinished() const { return m_finished ? 1 : 0; }

public slots:
    void reject() override;

private slots:
    void Poll();
    void PauseJob();
    void ContinueJob();
    void CancelJob();
    void ShowLog();

private:
    void Refresh();
    void Finish();

    QEL_ProcManager* m_manager;
    uint32_t m_id;
    bool m_closeWhenDone = false;
    bool m_finished = false;
    std::vector<uint32_t> m_ids;
    ZOT_StatusList* m_status;
    QLabel* m_statusText;
    QLabel* m_progressText;
    QProgressBar* m_bar;
    QPushButton* m_pause;
    QPushButton* m_continue;
    QPushButton* m_cancel;
    QPushButton* m_close;
    QTimer* m_timer;
};
