// ZOT_PZipResultsDlg: the result of a compression preview: every file with its size, compressed size
// and ratio, and the space an archive would save.
#pragma once

#include <QDialog>

class QEL_Config;
class QEL_ConfigUser;
class QEL_MainWindow;
class QLabel;
class QTreeWidget;
class ZOT_ConfigObj;
class ZOT_PZipReport;
class ZOT_SearchRuleList;

// Children: "files" (name, size, compressed, saved %), "summary"; button "close". The report is not
// owned and must outlive the dialog.
class ZOT_PZipResultsDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_PZipResultsDlg(QEL_MainWindow* mainWindow, QEL_Config* config, QEL_ConfigUser* userConfig,
                       ZOT_ConfigObj* options, ZOT_PZipReport* report, ZOT_SearchRuleList* rules);

    // Fills the list from the report. 0 without a report or files.
    int UpdateDialog();

private:
    ZOT_PZipReport* m_report;
    QTreeWidget* m_files;
    QLabel* m_summary;
};
