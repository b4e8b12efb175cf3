/*
 * Chart dialog of the bars kind that adds a natural-order switch to the base class's AddChart and
 * starts with that switch on and a limit of 0.
 */
#include "libqeg/charts/ZOT_BarsChartDlg.h"

#include "libqeg/charts/ZOT_ChartPainter.h"

ZOT_BarsChartDlg::ZOT_BarsChartDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions)
    : ZOT_ChartDlg(parent, config, userOptions) {
    m_naturalOrder = 1;
    m_limit = 0;
}

int ZOT_BarsChartDlg::AddChart(const char* title, const char* text, const char* date, const char* time,
                               const char* host, const char* chartTitle,
                               const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, const char* caption,
                               uint32_t mode, int countValues, const char* name, int naturalOrder) {
    // Stored before the base call so that the flag is already set while the base AddChart runs. It
    // replaces the constructor's 1, and any non-zero argument becomes 1.
    m_naturalOrder = naturalOrder ? 1 : 0;
    return ZOT_ChartDlg::AddChart(title, text, date, time, host, chartTitle, table, caption, mode,
                                  countValues, name);
}

uint32_t ZOT_BarsChartDlg::GetChartKind() const {
    return ZOT_CHART_BARS;
}
