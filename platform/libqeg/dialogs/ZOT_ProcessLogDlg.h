// ZOT_ProcessLogDlg: lists the errors of one process (date, time, name, description).
#pragma once

#include <QDialog>

class QTreeWidget;
class ZOT_ProcessLog;

// The list is "log"; buttons "save" (writes the log as text through a file chooser) and "close".
// The log is not owned and must outlive the dialog.
class ZOT_ProcessLogDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_ProcessLogDlg(QWidget* parent, ZOT_ProcessLog* log);

    // Refills the list from the log. 0 without a log.
    int UpdateLogView();

private slots:
    void SaveLog();

private:
    ZOT_ProcessLog* m_log;
    QTreeWidget* m_list;
};
