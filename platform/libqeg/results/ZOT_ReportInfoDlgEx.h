// ZOT_ReportInfoDlgEx: the header of a report (origin, times, totals) as a read-only form.
#pragma once

#include <QDialog>

class QFormLayout;
class ZOT_SearchReportInfo;

// Each value is a read-only line named "info<N>" in the order of the rows; button "close".
class ZOT_ReportInfoDlgEx : public QDialog {
    Q_OBJECT
public:
    ZOT_ReportInfoDlgEx(QWidget* parent, const char* title);
    // Fills the rows from info. 0 without one.
    int InitDialog(ZOT_SearchReportInfo* info);
    // The value shown for a row caption ("" when there is no such row).
    [[nodiscard]] QString GetValue(const QString& caption) const;
    // The "Status:" row: the report's status text, else how its search ended, else what it found.
    [[nodiscard]] static QString StatusText(const ZOT_SearchReportInfo* info);

private:
    void AddRow(const QString& caption, const QString& value);
    QFormLayout* m_form;
    int m_rows = 0;
};
