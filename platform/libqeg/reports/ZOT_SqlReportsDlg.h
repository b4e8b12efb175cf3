// ZOT_SqlReportsDlg: the browser of the reports stored in the report database — their header rows by
// report type, narrowed by a text filter, one of them chosen to open.
#pragma once

#include "libqel/sql/ZOT_SqlReportInfo.h"
#include "libqel/sql/ZOT_SqlReportList.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class ZOT_ConfigObj;
class ZOT_SqlManager;
class ZOT_SqlReporter;

// GUI thread only. The manager (connected), the configurations and the reporter are borrowed for the
// dialog's life. Children: combo boxes "reportType" (the report types, data = type) and "filterField",
// line edit "filterText", button "refresh", list "reports" (one row per header, newest first, data of
// column 0 = report id), label "reportsLabel" ("Reports: <shown>"), buttons "ok" and "cancel". OK
// needs a chosen row; a double click on a row is OK.
class ZOT_SqlReportsDlg : public QDialog {
    Q_OBJECT
public:
    // Columns of "reports".
    enum Column {
        COL_ID,
        COL_DATE,
        COL_TIME,
        COL_HOST,
        COL_USER,
        COL_LABEL,
        COL_TITLE,
        COL_RESULTS,
        COL_FILES,
        COL_SIZE,
        COL_INPUTS,
        COL_COUNT
    };
    // Fields of "filterField", in its order.
    enum Field { FILTER_LABEL, FILTER_TITLE, FILTER_HOST, FILTER_DATE, FILTER_USER, FILTER_INPUTS };

    // reportType: the type listed first (one of the ZOT_SQL_REPORT_* types).
    ZOT_SqlReportsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params,
                      ZOT_SqlManager* manager, ZOT_SqlReporter* reporter, uint32_t reportType);
    ~ZOT_SqlReportsDlg() override;

    // Reads the headers of the chosen type. 0, after a box with the database's reason, when the list
    // cannot be read.
    int FillDialog();
    // The chosen header of an accepted dialog, copied into info; 0 when none was chosen.
    int GetSelectedReport(ZOT_SqlReportInfo* info) const;
    // The second result of an accepted dialog: 1 would ask the caller for something other than opening
    // the chosen report. This browser only opens reports, so it is always 0.
    [[nodiscard]] int GetResultFlag() const { return m_resultFlag; }
    [[nodiscard]] ZOT_SqlReporter* GetReporter() const { return m_reporter; }
    // The headers as read (every row, filtered or not).
    [[nodiscard]] const ZOT_SqlReportList* GetReports() const { return &m_reports; }

    // The text of a header in a filter field (what the filter compares and the list shows).
    static QString FieldText(ZOT_SqlReportInfo* info, Field field);

public slots:
    void accept() override;
    // Reads the list again for the chosen type; 0 (after the box) when it cannot be read.
    int Refresh();

private slots:
    void ApplyFilter();
    void UpdateButtons();

private:
    void FillRows();

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_SqlManager* m_manager;
    ZOT_SqlReporter* m_reporter;
    ZOT_SqlReportList m_reports;
    ZOT_SqlReportInfo m_selected;
    int m_haveSelected = 0;
    int m_resultFlag = 0;
    QComboBox* m_type;
    QComboBox* m_field;
    QLineEdit* m_filter;
    QTreeWidget* m_list;
    QLabel* m_count;
    QPushButton* m_ok;
};
