/*
 * Draws a line chart of one or two series onto a page of a PDF document. The setters and Add calls
 * only store values, labels and legend rows; nothing reaches a page until Close. Close fixes the
 * value axis, reserves one block of height for the whole chart, then draws grid, point labels,
 * lines, key and legend box in that block and moves the page cursor below it. A chart can be
 * closed once, and the document must still exist at that time.
 */
#include "libkor/pdf/ZOT_PdfLineChart.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kTitleHeight = 22.0f;
constexpr float kAxisLabelWidth = 58.0f; // room left of the plot for the value labels
constexpr float kXLabelHeight = 18.0f;
constexpr float kKeyHeight = 14.0f;
// Number of intervals, not of lines: the grid loop runs from 0 to 5 inclusive and draws six lines.
constexpr int kTicks = 5;

const tagZOT_PDF_COLOR kText = {0.10f, 0.10f, 0.10f};
const tagZOT_PDF_COLOR kMuted = {0.40f, 0.40f, 0.40f};
const tagZOT_PDF_COLOR kGrid = {0.88f, 0.88f, 0.88f};
const tagZOT_PDF_COLOR kAxis = {0.45f, 0.45f, 0.45f};
const tagZOT_PDF_COLOR kFirst = {0.27f, 0.51f, 0.71f};
const tagZOT_PDF_COLOR kSecond = {0.96f, 0.56f, 0.22f};
const tagZOT_PDF_COLOR kBoxFill = {0.96f, 0.97f, 0.99f};
const tagZOT_PDF_COLOR kBoxEdge = {0.75f, 0.78f, 0.84f};

} // namespace

// A plot height of 0 means 150 points. Without a usable document the object is marked invalid,
// which makes Close stop before it touches the document pointer.
ZOT_PdfLineChart::ZOT_PdfLineChart(ZOT_PdfDocument* document, const char* title, uint32_t plotHeight)
    : m_document(document), m_title(title ? title : ""), m_plotHeight(plotHeight ? plotHeight : 150) {
    if (!document || !document->GetDefaultFont()) {
        ZOT_REPORT(5, "ZOT_PdfLineChart::ZOT_PdfLineChart: the document is not initialised");
        SetValid(0);
    }
}

void ZOT_PdfLineChart::SetYLabelsSuffix(const char* suffix) {
    ZOT_PdfText::CopyBounded(m_yLabelsSuffix, sizeof(m_yLabelsSuffix), suffix);
}

void ZOT_PdfLineChart::SetSeriesNames(const char* first, const char* second) {
    m_firstName = first ? first : "";
    m_secondName = second ? second : "";
}

int ZOT_PdfLineChart::AddLegendField(const char* name, const char* value) {
    if (m_closed) {
        ZOT_REPORT(5, "ZOT_PdfLineChart::AddLegendField: the chart is closed");
        return 0;
    }
    m_legendFields.emplace_back(name ? name : "", value ? value : "");
    return 1;
}

// Values and labels grow together, one label per value even when it is empty, because Close looks
// up a label by the index of its value. Infinities and NaN are refused since they would spoil the
// axis range computed from the data.
int ZOT_PdfLineChart::AddValue(double value, const char* label) {
    if (m_closed || !std::isfinite(value)) {
        ZOT_REPORT(5, "ZOT_PdfLineChart::AddValue: %s",
                   m_closed ? "the chart is closed" : "the value is not a number");
        return 0;
    }
    m_values.push_back(value);
    m_labels.emplace_back(label ? label : "");
    return 1;
}

// A second value has no position of its own: the n-th one is drawn at the x of the n-th first
// value, so that AddValue must come before it. The second series may be shorter; its line then
// ends early.
int ZOT_PdfLineChart::AddSecondValue(double value) {
    if (m_closed || !std::isfinite(value) || m_secondValues.size() >= m_values.size()) {
        ZOT_REPORT(5, "ZOT_PdfLineChart::AddSecondValue: %s",
                   m_closed                ? "the chart is closed"
                   : !std::isfinite(value) ? "the value is not a number"
                                           : "no point of the first series for it");
        return 0;
    }
    m_secondValues.push_back(value);
    return 1;
}

// A fixed range wins when its maximum is above its minimum; otherwise the range spans both series.
// No values give 0 to 1, and a flat series is widened by 1 each way, so that values all equal to 5
// get an axis from 4 to 6.
void ZOT_PdfLineChart::ResolveAxis() {
    if (m_maxValue > m_minValue) {
        m_axisMin = m_minValue;
        m_axisMax = m_maxValue;
        return;
    }
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (const std::vector<double>* series : {&m_values, &m_secondValues}) {
        for (double v : *series) {
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
    }
    if (!any) {
        low = 0.0;
        high = 1.0;
    } else if (high - low < 1e-9) {
        low -= 1.0;
        high += 1.0;
    }
    m_axisMin = low;
    m_axisMax = high;
}

int ZOT_PdfLineChart::Close() {
    if (!IsValid() || m_closed) {
        ZOT_REPORT(5, "ZOT_PdfLineChart::Close: the chart is closed or not created");
        return 0;
    }
    // Set before the page is reserved, so a Close that fails for want of a page cannot be
    // repeated.
    m_closed = true;
    ResolveAxis();

    bool key = !m_secondValues.empty();
    float plotHeight = static_cast<float>(m_plotHeight);
    float legendRows = 14.0f * static_cast<float>(m_legendFields.size()) + 10.0f;
    // The block is as high as the taller of its two sides. With a 150-point plot and a key the
    // left side needs 150 + 18 + 14 = 182 points; three legend rows need 3 * 14 + 10 = 52, so 182
    // is reserved.
    float area = std::max(plotHeight + kXLabelHeight + (key ? kKeyHeight : 0.0f),
                          m_legendWidth && !m_legendFields.empty() ? legendRows : 0.0f);
    float top = 0.0f;
    ZOT_PdfPage* page =
        m_document->ReserveTitled(m_title.c_str(), kTitleHeight, static_cast<float>(m_marginTop), area, &top);
    if (!page) {
        ZOT_REPORT(5, "ZOT_PdfLineChart::Close: cannot add a page");
        return 0;
    }
    float left = m_document->GetContentLeft();
    float width = m_document->GetContentWidth();

    // The legend takes at most 45% of the content width, leaving the rest to the plot. A width of
    // 0 leaves the legend out even when fields were added.
    float legendWidth =
        m_legendFields.empty() ? 0.0f : std::min(static_cast<float>(m_legendWidth), width * 0.45f);
    float plotLeft = left + kAxisLabelWidth;
    float plotRight = left + width - (legendWidth > 0 ? legendWidth + 14.0f : 6.0f);
    float plotTop = top - 4.0f;
    float plotBottom = plotTop - plotHeight + 4.0f;
    float plotWidth = plotRight - plotLeft;
    _HPDF_Dict_Rec* font = m_document->GetDefaultFont();

    // Grid and value labels.
    double range = m_axisMax - m_axisMin;
    // Fewer decimals for wider ranges: 0 to 50 is labelled 0, 10, 20, while 0 to 1 gives 0.0, 0.2,
    // 0.4.
    int decimals = range >= 10.0 ? 0 : (range >= 1.0 ? 1 : 2);
    for (int i = 0; i <= kTicks; ++i) {
        float y = plotBottom + (plotTop - plotBottom) * static_cast<float>(i) / kTicks;
        page->DrawLine(plotLeft, y, plotRight, y, i == 0 ? kAxis : kGrid, i == 0 ? 0.8f : 0.5f);
        char text[64];
        snprintf(text, sizeof(text), "%.*f", decimals, m_axisMin + range * i / kTicks);
        std::string label = std::string(text) + m_yLabelsSuffix;
        page->DrawText(font, 7.0f, left, y - 2.5f, kAxisLabelWidth - 5.0f, label.c_str(), ZOT_PDF_ALIGN_RIGHT,
                       kMuted);
    }
    page->DrawLine(plotLeft, plotBottom, plotLeft, plotTop, kAxis, 0.8f);

    size_t count = m_values.size();
    // Points are spread evenly from edge to edge: five points on 400 points of width stand 100
    // apart. A single point goes to the middle, which also avoids dividing by zero.
    auto xOf = [&](size_t i) {
        return count < 2 ? plotLeft + plotWidth / 2.0f
                         : plotLeft + plotWidth * static_cast<float>(i) / static_cast<float>(count - 1);
    };
    auto yOf = [&](double v) {
        // The range can still be 0 for huge values, such as 1e17, where adding 1 changes nothing;
        // the points then lie at half height.
        double t = range > 0 ? (v - m_axisMin) / range : 0.5;
        t = std::min(1.0, std::max(0.0, t)); // values outside a fixed range stay on its edge
        return plotBottom + static_cast<float>(t) * (plotTop - plotBottom);
    };

    // Labels under the points: every step-th one, so that none overlaps the next.
    if (count > 0) {
        float spacing = count < 2 ? plotWidth : plotWidth / static_cast<float>(count - 1);
        float widest = 0.0f;
        for (const std::string& l : m_labels) {
            widest = std::max(widest, ZOT_PdfText::Width(font, 7.0f, ZOT_PdfText::Sanitize(l.c_str())));
        }
        widest = std::min(widest + 4.0f, 70.0f);
        // With 31 points on 459 points of width the spacing is 15.3; a widest label of 34 gives
        // ceil(2.2) = 3, so every third point is labelled, in a box of 3 * 15.3 - 2 = 43.9 points.
        size_t step = std::max<size_t>(1, static_cast<size_t>(std::ceil(widest / spacing)));
        float labelWidth = std::min(spacing * static_cast<float>(step) - 2.0f, 70.0f);
        for (size_t i = 0; i < count; i += step) {
            float x = xOf(i);
            // Centred under the point, but shifted inwards at the ends so that the box stays
            // between the content's left edge and the plot's right edge.
            float lx = std::max(left, std::min(x - labelWidth / 2.0f, plotRight - labelWidth));
            page->DrawText(font, 7.0f, lx, plotBottom - 12.0f, labelWidth, m_labels[i].c_str(),
                           ZOT_PDF_ALIGN_CENTER, kMuted);
            page->DrawLine(x, plotBottom, x, plotBottom - 2.5f, kAxis, 0.5f);
        }
    }

    auto drawSeries = [&](const std::vector<double>& values, const tagZOT_PDF_COLOR& color, int dashed) {
        for (size_t i = 1; i < values.size(); ++i) {
            page->DrawLine(xOf(i - 1), yOf(values[i - 1]), xOf(i), yOf(values[i]), color, 1.4f, dashed);
        }
        // Dots come after the lines so that they lie on top; a series with one value is just a
        // dot.
        for (size_t i = 0; i < values.size(); ++i) {
            page->FillCircle(xOf(i), yOf(values[i]), 2.0f, color);
        }
    };
    drawSeries(m_values, kFirst, 0);
    drawSeries(m_secondValues, kSecond, 1);

    if (key) {
        float y = plotBottom - kXLabelHeight - 6.0f;
        page->DrawLine(plotLeft, y + 2.5f, plotLeft + 16.0f, y + 2.5f, kFirst, 1.4f);
        page->DrawText(font, 7.5f, plotLeft + 20.0f, y, plotWidth / 2.0f - 24.0f, m_firstName.c_str(),
                       ZOT_PDF_ALIGN_LEFT, kText);
        float x2 = plotLeft + plotWidth / 2.0f;
        page->DrawLine(x2, y + 2.5f, x2 + 16.0f, y + 2.5f, kSecond, 1.4f, 1);
        page->DrawText(font, 7.5f, x2 + 20.0f, y, plotWidth / 2.0f - 24.0f, m_secondName.c_str(),
                       ZOT_PDF_ALIGN_LEFT, kText);
    }

    if (legendWidth > 0) {
        float boxLeft = left + width - legendWidth;
        float boxHeight = legendRows;
        float boxBottom = plotTop - boxHeight;
        page->FillRect(boxLeft, boxBottom, legendWidth, boxHeight, kBoxFill);
        page->StrokeRect(boxLeft, boxBottom, legendWidth, boxHeight, kBoxEdge, 0.5f);
        float nameWidth = legendWidth * 0.42f;
        float y = plotTop - 5.0f - 14.0f + 4.0f;
        for (const auto& field : m_legendFields) {
            page->DrawText(m_document->GetHeaderFont(), 7.5f, boxLeft + 6.0f, y, nameWidth - 6.0f,
                           field.first.c_str(), ZOT_PDF_ALIGN_LEFT, kText);
            page->DrawText(font, 7.5f, boxLeft + nameWidth, y, legendWidth - nameWidth - 6.0f,
                           field.second.c_str(), ZOT_PDF_ALIGN_RIGHT, kText);
            y -= 14.0f;
        }
    }
    // Uses the reserved height, not the last thing drawn, so the next element clears the plot side
    // and the legend side alike.
    page->SetCursor(top - area - static_cast<float>(m_marginBottom));
    return m_document->CheckError("ZOT_PdfLineChart::Close");
}
