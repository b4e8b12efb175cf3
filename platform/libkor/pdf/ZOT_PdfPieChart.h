// ZOT_PdfPieChart: a pie chart drawn on a ZOT_PdfDocument: a title, the slices and a legend of
// labels, values and percents. Beyond the legend's maximum the smallest values are grouped into one
// "Others" slice.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>
#include <vector>

class ZOT_PdfDocument;

// One value of a pie chart.
struct tagZOT_PDF_CHART_VALUE {
    std::string label;
    double value;
    double percent; // as given; 0 means "work it out from the values"
};

class ZOT_PdfPieChart : public ZOT_Object {
public:
    // The chart starts below the cursor of the document's current page. valueKind sets how values
    // print (ZOT_PDF_VALUE_COUNT, ZOT_PDF_VALUE_BYTES, others plain); height is the chart area in
    // points (0: 180); pieSize the pie's diameter in percent of that height (0: 100).
    ZOT_PdfPieChart(ZOT_PdfDocument* document, const char* title, uint32_t valueKind, uint32_t height,
                    uint32_t pieSize);
    ZOT_PdfPieChart(const ZOT_PdfPieChart&) = delete;
    ZOT_PdfPieChart& operator=(const ZOT_PdfPieChart&) = delete;

    // A value of at least 0 (a negative or non-finite value is refused) with its label; percent 0
    // lets the chart work out the share.
    int AddValue(const char* label, double value, double percent);
    // Groups, draws, and ends the chart; 1 success.
    int Close();

    // Caption of the legend's value column (default by value kind: "Files", "Disk Space", "Value").
    [[nodiscard]] const char* GetValueLabel() const { return m_valueLabel; }
    void SetValueLabel(const char* label);
    [[nodiscard]] uint32_t GetMarginTop() const { return m_marginTop; }
    void SetMarginTop(uint32_t margin) { m_marginTop = margin; }
    [[nodiscard]] uint32_t GetMarginBottom() const { return m_marginBottom; }
    void SetMarginBottom(uint32_t margin) { m_marginBottom = margin; }
    // Legend rows at most (default 10, at least 2); the rest share the last row as "Others".
    [[nodiscard]] uint32_t GetMaxLegendItems() const { return m_maxLegendItems; }
    void SetMaxLegendItems(uint32_t count) { m_maxLegendItems = count < 2 ? 2 : count; }
    [[nodiscard]] uint32_t GetValueKind() const { return m_valueKind; }

    [[nodiscard]] uint32_t GetValueCount() const { return static_cast<uint32_t>(m_values.size()); }
    // The legend as drawn by Close: largest first, the grouped rest last.
    [[nodiscard]] const std::vector<tagZOT_PDF_CHART_VALUE>& GetLegend() const { return m_legend; }

private:
    void BuildLegend();

    ZOT_PdfDocument* m_document;
    std::string m_title;
    uint32_t m_valueKind;
    uint32_t m_height;
    uint32_t m_pieSize;
    char m_valueLabel[260] = {};
    uint32_t m_marginTop = 8;
    uint32_t m_marginBottom = 14;
    uint32_t m_maxLegendItems = 10;
    bool m_closed = false;
    std::vector<tagZOT_PDF_CHART_VALUE> m_values;
    std::vector<tagZOT_PDF_CHART_VALUE> m_legend;
};
