// ZOT_SpaceMonChartDlg: the used and free space of one disk space monitor as a pie chart, with the
// monitor's state.
#pragma once

#include <QDialog>

class QEL_Config;
class ZOT_ChartView;
class ZOT_SpaceMon;

// Label "state" (the monitor's report text); chart view "chart" once FillDialog found disk data, else
// label "noData"; button "close".
class ZOT_SpaceMonChartDlg : public QDialog {
    Q_OBJECT
public:
    // The monitor is copied; config borrowed.
    ZOT_SpaceMonChartDlg(QWidget* parent, QEL_Config* config, const ZOT_SpaceMon* monitor);
    ~ZOT_SpaceMonChartDlg() override;

    // Builds the chart; 0 without a monitor.
    int FillDialog();
    [[nodiscard]] ZOT_ChartView* GetChart() const { return m_chart; }

private:
    QEL_Config* m_config;
    ZOT_SpaceMon* m_monitor;
    ZOT_ChartView* m_chart = nullptr;
};
