// ZOT_ChartDlg: a dialog of category charts (pie charts here, bars in ZOT_BarsChartDlg), one tab each.
#pragma once

#include "libkor/containers/ZOT_NameHashTable.h"
#include "libqeg/charts/ZOT_ChartSeries.h"
#include "libqel/classify/ZOT_ClsCategory.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class QTabWidget;
class ZOT_CategoryColors;
class ZOT_ChartView;

// Charts are added first (AddChart), then FillDialog builds the tabs; the dialog then offers
// "Save as PNG" (the shown chart, through the prompts' file chooser) and "Copy" (to the clipboard).
// The charts keep copies of the values: the category table may go once AddChart returned.
class ZOT_ChartDlg : public QDialog {
    Q_OBJECT
public:
    // Largest number of slices; further categories are summed into "Others (N)".
    static constexpr uint32_t PIE_LIMIT = 12;

    ZOT_ChartDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions);

    // One chart of a category table: title, a second line (none when null or empty) followed by the
    // report's date, time and host, the chart's title, the mode's caption and number, countValues 1
    // for result counts or 0 for bytes, and the name of the values. 0 for a null table or when the
    // values cannot be read.
    int AddChart(const char* title, const char* text, const char* date, const char* time, const char* host,
                 const char* chartTitle, const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table,
                 const char* caption, uint32_t mode, int countValues, const char* name);
    // The window's category colours for the charts added later (borrowed; null: colours by rank).
    void SetColors(ZOT_CategoryColors* colors) { m_colors = colors; }
    // A chart from ready values.
    int AddSeries(const ZOT_ChartSeries& series);
    // Builds one tab per chart; 0 when there is no chart.
    int FillDialog();

    [[nodiscard]] uint32_t GetChartCount() const { return static_cast<uint32_t>(m_series.size()); }
    [[nodiscard]] const ZOT_ChartSeries& GetSeries(uint32_t index) const { return m_series.at(index); }
    // The view of the tab shown, or null before FillDialog.
    [[nodiscard]] ZOT_ChartView* GetCurrentView() const;
    [[nodiscard]] virtual uint32_t GetChartKind() const;

public slots:
    // Saves the shown chart as a PNG file the user chooses: 1 when written.
    int SaveAsPng();
    // Puts the shown chart on the clipboard: 1.
    int CopyToClipboard();

protected:
    // Bars keep the mode's own order and all categories; pies the largest first.
    int m_naturalOrder = 0;
    uint32_t m_limit = PIE_LIMIT;

private:
    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    std::vector<ZOT_ChartSeries> m_series;
    ZOT_CategoryColors* m_colors = nullptr;
    QTabWidget* m_tabs = nullptr;
};
