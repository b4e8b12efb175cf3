// ZOT_PdfLineChart: a line chart drawn on a ZOT_PdfDocument: one or two value series over labelled
// points, a value axis with a label suffix and a fixed or automatic range, and a legend box of
// name/value fields beside the plot.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZOT_PdfDocument;

class ZOT_PdfLineChart : public ZOT_Object {
public:
    // The chart starts below the cursor of the document's current page; plotHeight is the height of
    // the plot in points (0: 150).
    ZOT_PdfLineChart(ZOT_PdfDocument* document, const char* title, uint32_t plotHeight);
    ZOT_PdfLineChart(const ZOT_PdfLineChart&) = delete;
    ZOT_PdfLineChart& operator=(const ZOT_PdfLineChart&) = delete;

    // A row of the legend box ("Total:", "15 Files").
    int AddLegendField(const char* name, const char* value);
    // The next point of the first series with its label on the horizontal axis.
    int AddValue(double value, const char* label);
    // The value of the second series at the next point that has one (drawn dashed); at most one per
    // point of the first series.
    int AddSecondValue(double value);
    // Names of the two series, shown under the plot when there is a second series.
    void SetSeriesNames(const char* first, const char* second);
    // Draws the chart; 1 success.
    int Close();

    // Width of the legend box in points (0: no legend box).
    [[nodiscard]] uint32_t GetLegendWidth() const { return m_legendWidth; }
    void SetLegendWidth(uint32_t width) { m_legendWidth = width; }
    [[nodiscard]] uint32_t GetMarginTop() const { return m_marginTop; }
    void SetMarginTop(uint32_t margin) { m_marginTop = margin; }
    [[nodiscard]] uint32_t GetMarginBottom() const { return m_marginBottom; }
    void SetMarginBottom(uint32_t margin) { m_marginBottom = margin; }
    // Text after every label of the value axis (" MB").
    [[nodiscard]] const char* GetYLabelsSuffix() const { return m_yLabelsSuffix; }
    void SetYLabelsSuffix(const char* suffix);
    // Value axis range; when the maximum is not above the minimum the range follows the data.
    [[nodiscard]] double GetMinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    [[nodiscard]] double GetMaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }

    // The range the value axis was drawn with (after Close).
    [[nodiscard]] double GetAxisMin() const { return m_axisMin; }
    [[nodiscard]] double GetAxisMax() const { return m_axisMax; }
    [[nodiscard]] uint32_t GetValueCount() const { return static_cast<uint32_t>(m_values.size()); }

private:
    void ResolveAxis();

    ZOT_PdfDocument* m_document;
    std::string m_title;
    uint32_t m_plotHeight;
    uint32_t m_legendWidth = 140;
    uint32_t m_marginTop = 8;
    uint32_t m_marginBottom = 14;
    char m_yLabelsSuffix[260] = {};
    double m_minValue = 0.0;
    double m_maxValue = 0.0;
    double m_axisMin = 0.0;
    double m_axisMax = 0.0;
    bool m_closed = false;
    std::vector<std::pair<std::string, std::string>> m_legendFields;
    std::vector<double> m_values;
    std::vector<std::string> m_labels;
    std::vector<double> m_secondValues;
    std::string m_firstName;
    std::string m_secondName;
};
