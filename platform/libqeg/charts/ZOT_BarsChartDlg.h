// ZOT_BarsChartDlg: the category chart dialog that draws bars, for modes with an order of their own.
#pragma once

#include "libqeg/charts/ZOT_ChartDlg.h"

class ZOT_BarsChartDlg : public ZOT_ChartDlg {
    Q_OBJECT
public:
    ZOT_BarsChartDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions);

    // As ZOT_ChartDlg::AddChart; naturalOrder 1 keeps the bars in the mode's own order (years,
    // sizes, hours), 0 puts the largest first.
    int AddChart(const char* title, const char* text, const char* date, const char* time, const char* host,
                 const char* chartTitle, const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table,
                 const char* caption, uint32_t mode, int countValues, const char* name, int naturalOrder);

    [[nodiscard]] uint32_t GetChartKind() const override;
};
