// ZOT_SearchProcessDlg: follows one search command on the server while it runs — status text, the three
// totals, the task's further status values — and lets the user start, pause, stop it, change its
// speed and open its error log. Closes itself when the search completes with results.
#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;
class QCloseEvent;
class QKeyEvent;
class QTimerEvent;
class QToolButton;
class QVBoxLayout;
class ZOT_ConfigObj;
class QEL_Config;
class ZOT_DataLabelEx;
class ZOT_SearchConfigUser;
class ZOT_SearchInterface;
class ZOT_StatusLabelEx;
class ZOT_StatusList;

// GUI thread only. Everything passed in is borrowed and must outlive the dialog.
class ZOT_SearchProcessDlg : public QDialog {
    Q_OBJECT
public:
    // The statuses the list asks the server for: current directory, results, results size, process time,
    // performance, excluded directories and errors.
    static constexpr uint32_t STATUS_MASK = 0x21F01;
    static constexpr int POLL_MS = 200;

    ZOT_SearchProcessDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                         ZOT_ConfigObj* options, ZOT_SearchInterface* remote, uint32_t commandId,
                         int closeOnCompletion, const char* title);
    ~ZOT_SearchProcessDlg() override;

    // The first status read; starts the poll. 0: the dialog closed itself at that read (the server did
    // not answer and the error box was shown, or the search had already completed with results) and
    // the caller does not run it.
    int FillDialog();
    // One poll of the command's status. 0 when the server did not answer (the dialog then closes).
    int UpdateStatus();

    static const char* GetTaskStatusString(uint32_t status);
    // Kind of the status label for a status (0 information, 1 done, 4 working, 5 error).
    static uint32_t GetTaskStatusKind(uint32_t status);
    // ":/images/<name>" for an icon name the server sent when it is a plain PNG file name, else the
    // question-mark icon.
    static QString GetStatusIconPath(const char* name);

    // For tests: the widgets shown.
    [[nodiscard]] ZOT_StatusLabelEx* GetStatusLabel() const { return m_status; }
    [[nodiscard]] ZOT_StatusList* GetStatusList() const { return m_list; }
    [[nodiscard]] ZOT_DataLabelEx* GetTotalLabel(int index) const { return m_totals[index]; }
    [[nodiscard]] QComboBox* GetSpeedCombo() const { return m_speed; }
    [[nodiscard]] int IsPolling() const { return m_timerId != -1; }

public slots:
    void StartProcess();
    void PauseProcess();
    void StopProcess();
    void PerfModeChanged(int index);
    void ShowErrors();
    void CloseDialog();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape and Enter do not close the dialog; Close and the window's close box do.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int InitStatusList(uint32_t taskId);
    void UpdateStatusValues(ZOT_ConfigObj* statusList);
    void DoCloseDialog(int error);
    void StopTimer();

    QWidget* m_parentWindow;
    QEL_Config* m_config;
    ZOT_SearchConfigUser* m_userConfig;
    ZOT_ConfigObj* m_options;
    ZOT_SearchInterface* m_remote;
    uint32_t m_commandId;
    int m_closeOnCompletion;
    int m_timerId = -1;
    uint32_t m_taskId = 0xFFFFFFFFu;
    uint32_t m_lastStatus = 0xFFFFFFFFu;
    int m_comboGuard = 0;
    // Set by DoCloseDialog: a dialog closed before it runs is not run (it would wait for a Close).
    int m_closed = 0;
    ZOT_StatusLabelEx* m_status = nullptr;
    ZOT_DataLabelEx* m_totals[3] = {};
    ZOT_StatusList* m_list = nullptr;
    QToolButton* m_start = nullptr;
    QToolButton* m_pause = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_errors = nullptr;
    QToolButton* m_close = nullptr;
    QComboBox* m_speed = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
