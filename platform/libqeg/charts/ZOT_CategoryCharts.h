// ZOT_CategoryCharts: classifies a report once more in a chosen mode and shows its two category charts.
#pragma once

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QWidget;
class ZOT_CategoryColors;
class ZOT_ChartDlg;
class ZOT_ClsResultSource;
class ZOT_ConfigObj;
class ZOT_SearchClassifier;
class ZOT_SearchReport;

// What a Charts menu entry does, apart from the window that offers it: a classifier of its own (the
// window's classification is not touched), run under ZOT_FilterProgressDlg, then a chart dialog
// with "Search Results Per <caption>" (counts) and "Disk Space Usage Per <caption>" (bytes).
// Bar modes (QEL_GetClsModeChartType 1) pre-build their categories; the year modes cover the
// current year and the 15 before it. A cancelled classification is stopped and its categories so
// far are charted. An empty report says "No data to display.". Everything lives for one call.
class ZOT_CategoryCharts {
public:
    ZOT_CategoryCharts(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                       ZOT_ConfigObj* params);

    // The window's category colours (borrowed); without them the charts colour by rank.
    void SetColors(ZOT_CategoryColors* colors) { m_colors = colors; }
    // 1 when the chart dialog was shown.
    int ShowCharts(ZOT_SearchReport* report, uint32_t mode, int filterActive);
    // The same over any result source (date, time and host as the chart's second line).
    int ShowCharts(ZOT_ClsResultSource* source, uint32_t mode, int filterActive, const char* date,
                   const char* time, const char* host);

    // The first and last year of the year charts for a current year.
    static uint32_t GetFirstYear(uint32_t currentYear) { return currentYear - 15; }

private:
    int Run(ZOT_SearchReport* report, ZOT_ClsResultSource* source, uint32_t total, uint32_t mode,
            int filterActive, const char* date, const char* time, const char* host);

    QWidget* m_parent;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_params;
    ZOT_CategoryColors* m_colors = nullptr;
};
