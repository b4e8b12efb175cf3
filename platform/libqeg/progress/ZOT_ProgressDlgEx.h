// ZOT_ProgressDlgEx: the modal progress of a background job. It polls the job's status, text and
// progress on the GUI thread and closes by itself once the status leaves 11 (running).
#pragma once

#include <QDialog>

#include <cstdint>

class QProgressBar;
class QPushButton;
class QTimer;
class ZOT_ProgressObj;
class ZOT_StatusLabelEx;

// exec answers 1 when the job left 11, 0 when the user cancelled: the job is then left as it was
// (still 11) for the caller to stop. The job is not owned and must outlive the dialog.
// Children: "status" (ZOT_StatusLabelEx), "progress" (bar), button "cancel".
class ZOT_ProgressDlgEx : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollMs = 50;

    // cancelable: 1 offers Cancel (and Escape); showPercent: 1 shows the job's 0-100 progress,
    // 0 a busy bar.
    ZOT_ProgressDlgEx(QWidget* parent, ZOT_ProgressObj* job, int cancelable, int showPercent);

    // Starts polling (exec starts it too when it was not called).
    int StartProcess();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void Poll();

private:
    ZOT_ProgressObj* m_job;
    bool m_cancelable;
    bool m_showPercent;
    ZOT_StatusLabelEx* m_status;
    QProgressBar* m_bar;
    QTimer* m_timer;
    QByteArray m_lastText;
};
