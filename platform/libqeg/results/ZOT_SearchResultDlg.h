// ZOT_SearchResultDlg: the properties of one result of a report (every column and the full path).
#pragma once

#include <QDialog>

class QFormLayout;
class ZOT_SearchReport;
struct tagZOT_FILE_FIND_RESULT;

// Values are read-only lines named "value<N>" in row order; button "close".
class ZOT_SearchResultDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_SearchResultDlg(QWidget* parent, ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record);
    // Fills the rows; 0 when the record is missing or has no name.
    int FillDialog();
    [[nodiscard]] QString GetValue(const QString& caption) const;

private:
    ZOT_SearchReport* m_report;
    const tagZOT_FILE_FIND_RESULT* m_record;
    QFormLayout* m_form;
    int m_rows = 0;
};
