/*
 * Collects labelled values and, on Close, draws them as a pie with a legend beside it. AddValue
 * only stores; Close first has BuildLegend sort and group the values, then reserves room on a
 * page, draws the slices and legend rows from the same grouped list, and sets the cursor below the
 * chart. Because both parts walk that list in the same order, a slice and its row share an index
 * and so a colour. Label, margins and legend maximum must be set before Close, which works once.
 */
#include "libkor/pdf/ZOT_PdfPieChart.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr float kTitleHeight = 22.0f;
// Sets both the height reserved for the legend and the step from row to row, so the two stay in
// agreement.
constexpr float kLegendRow = 13.0f;
constexpr float kLegendSize = 8.0f;

const tagZOT_PDF_COLOR kText = {0.10f, 0.10f, 0.10f};
const tagZOT_PDF_COLOR kMuted = {0.40f, 0.40f, 0.40f};
const tagZOT_PDF_COLOR kRule = {0.80f, 0.80f, 0.80f};
const tagZOT_PDF_COLOR kOthers = {0.62f, 0.62f, 0.62f};
// The plain disc shown when the values add up to 0.
const tagZOT_PDF_COLOR kEmpty = {0.90f, 0.90f, 0.90f};

// Twelve colours that stay apart in print and on screen.
const tagZOT_PDF_COLOR kPalette[] = {
    {0.27f, 0.51f, 0.71f}, {0.96f, 0.56f, 0.22f}, {0.35f, 0.66f, 0.35f}, {0.84f, 0.25f, 0.26f},
    {0.58f, 0.44f, 0.74f}, {0.55f, 0.34f, 0.29f}, {0.89f, 0.47f, 0.76f}, {0.74f, 0.74f, 0.13f},
    {0.09f, 0.75f, 0.81f}, {0.68f, 0.78f, 0.91f}, {0.99f, 0.75f, 0.45f}, {0.60f, 0.87f, 0.54f},
};

const char* DefaultValueLabel(uint32_t kind) {
    switch (kind) {
    case ZOT_PDF_VALUE_COUNT:
        return "Files";
    case ZOT_PDF_VALUE_BYTES:
        return "Disk Space";
    default:
        return "Value";
    }
}

} // namespace

// A height or pieSize of 0 takes the default, and pieSize is cut to 100 so that the pie never
// exceeds the chart height.
ZOT_PdfPieChart::ZOT_PdfPieChart(ZOT_PdfDocument* document, const char* title, uint32_t valueKind,
                                 uint32_t height, uint32_t pieSize)
    : m_document(document), m_title(title ? title : ""), m_valueKind(valueKind),
      m_height(height ? height : 180), m_pieSize(pieSize ? std::min<uint32_t>(pieSize, 100) : 100) {
    ZOT_PdfText::CopyBounded(m_valueLabel, sizeof(m_valueLabel), DefaultValueLabel(valueKind));
    if (!document || !document->GetDefaultFont()) {
        ZOT_REPORT(5, "ZOT_PdfPieChart::ZOT_PdfPieChart: the document is not initialised");
        // Close tests this mark before it touches the document.
        SetValid(0);
    }
}

void ZOT_PdfPieChart::SetValueLabel(const char* label) {
    ZOT_PdfText::CopyBounded(m_valueLabel, sizeof(m_valueLabel), label);
}

int ZOT_PdfPieChart::AddValue(const char* label, double value, double percent) {
    if (m_closed) {
        ZOT_REPORT(5, "ZOT_PdfPieChart::AddValue: the chart is closed");
        return 0;
    }
    // Negative values would turn the slice angles backwards, and a NaN or infinity would spoil the
    // total that every share is divided by.
    if (!std::isfinite(value) || value < 0.0 || !std::isfinite(percent) || percent < 0.0) {
        ZOT_REPORT(5, "ZOT_PdfPieChart::AddValue: invalid value for %s", label ? label : "");
        return 0;
    }
    m_values.push_back({label ? label : "", value, percent});
    return 1;
}

void ZOT_PdfPieChart::BuildLegend() {
    // Sorts indices, so m_values keeps the order of the AddValue calls; the stable sort leaves
    // equal values in that order too.
    std::vector<size_t> order(m_values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_values[a].value > m_values[b].value; });
    m_legend.clear();
    // One row is given up for the group: with a maximum of 10, ten values are all kept, while
    // thirteen keep nine and end with "Others (4)". The setter's minimum of 2 keeps the
    // subtraction from reaching 0.
    size_t keep = order.size() <= m_maxLegendItems ? order.size() : m_maxLegendItems - 1;
    for (size_t i = 0; i < keep; ++i) {
        m_legend.push_back(m_values[order[i]]);
    }
    if (keep < order.size()) {
        tagZOT_PDF_CHART_VALUE others{"Others (" + std::to_string(order.size() - keep) + ")", 0.0, 0.0};
        for (size_t i = keep; i < order.size(); ++i) {
            others.value += m_values[order[i]].value;
            others.percent += m_values[order[i]].percent;
        }
        m_legend.push_back(others);
    }
    double total = 0.0;
    for (const tagZOT_PDF_CHART_VALUE& v : m_values) {
        total += v.value;
    }
    // Shares are worked out when no value came with a percent above 0: values 30 and 10 become 75
    // and 25. This runs after grouping, so the "Others" row gets its share as well.
    bool given = std::any_of(m_values.begin(), m_values.end(), [](const auto& v) { return v.percent > 0.0; });
    if (!given) {
        for (tagZOT_PDF_CHART_VALUE& v : m_legend) {
            v.percent = total > 0.0 ? v.value / total * 100.0 : 0.0;
        }
    }
}

int ZOT_PdfPieChart::Close() {
    if (!IsValid() || m_closed) {
        ZOT_REPORT(5, "ZOT_PdfPieChart::Close: the chart is closed or not created");
        return 0;
    }
    // Set before anything can fail, so a Close that finds no page cannot be tried again.
    m_closed = true;
    BuildLegend();

    // One row more than the entries, for the captions: ten entries need 13 * 11 = 143 points,
    // which fits the default height of 180.
    float legendHeight = kLegendRow * static_cast<float>(m_legend.size() + 1);
    // A long legend enlarges the reserved area but not the pie: twenty entries need 273 points.
    float area = std::max(static_cast<float>(m_height), legendHeight);
    float top = 0.0f;
    ZOT_PdfPage* page =
        m_document->ReserveTitled(m_title.c_str(), kTitleHeight, static_cast<float>(m_marginTop), area, &top);
    if (!page) {
        ZOT_REPORT(5, "ZOT_PdfPieChart::Close: cannot add a page");
        return 0;
    }
    float left = m_document->GetContentLeft();
    float width = m_document->GetContentWidth();

    // The limit of 45 percent of the content width leaves room for the legend on a narrow page.
    float diameter =
        std::min(static_cast<float>(m_height) * static_cast<float>(m_pieSize) / 100.0f, width * 0.45f);
    float radius = diameter / 2.0f;
    float cx = left + 10.0f + radius;
    float cy = top - area / 2.0f;
    double total = 0.0;
    for (const tagZOT_PDF_CHART_VALUE& v : m_legend) {
        total += v.value;
    }
    auto colorOf = [&](size_t i) {
        // The legend is shorter than the value list only after grouping, and the group is then its
        // last entry.
        bool grouped = m_legend.size() < m_values.size() && i + 1 == m_legend.size();
        return grouped ? kOthers : kPalette[i % std::size(kPalette)];
    };
    // Also the case for a chart without values; it keeps the division below from meeting a zero
    // total.
    if (total <= 0.0) {
        page->FillCircle(cx, cy, radius, kEmpty);
    } else {
        double angle = 0.0;
        for (size_t i = 0; i < m_legend.size(); ++i) {
            double span = m_legend[i].value / total * 360.0;
            // The last slice closes the circle exactly, whatever the rounding.
            double end = i + 1 == m_legend.size() ? 360.0 : angle + span;
            // Slivers of 0.05 degrees or less are not drawn but keep their legend row. The angle
            // still moves on, so the slices after them stay in place.
            if (end - angle > 0.05) {
                page->FillSlice(cx, cy, radius, static_cast<float>(angle), static_cast<float>(end),
                                colorOf(i));
            }
            angle = end;
        }
    }

    // Legend: swatch, label, value, percent.
    float legendLeft = cx + radius + 24.0f;
    float legendWidth = left + width - legendLeft;
    float percentWidth = 42.0f;
    float valueWidth = std::min(80.0f, legendWidth * 0.3f);
    // For a legend 300 wide the value column takes 80 and the label 300 - 14 - 80 - 42 - 8 = 156.
    // The 8 is split into gaps of 4 before and after the value column.
    float labelWidth = legendWidth - 14.0f - valueWidth - percentWidth - 8.0f;
    // Centres the legend on the same height as the pie.
    float rowTop = top - (area - legendHeight) / 2.0f;
    // Draws one row and lowers rowTop, which it holds by reference, so the order of the calls is
    // the order on the page.
    auto row = [&](const char* label, const char* value, const char* percent, const tagZOT_PDF_COLOR* swatch,
                   _HPDF_Dict_Rec* font, const tagZOT_PDF_COLOR& color) {
        float baseline = rowTop - kLegendRow + 3.5f;
        if (swatch) {
            page->FillRect(legendLeft, baseline - 0.5f, 8.0f, 8.0f, *swatch);
        }
        page->DrawText(font, kLegendSize, legendLeft + 14.0f, baseline, labelWidth, label, ZOT_PDF_ALIGN_LEFT,
                       color);
        page->DrawText(font, kLegendSize, legendLeft + 14.0f + labelWidth + 4.0f, baseline, valueWidth, value,
                       ZOT_PDF_ALIGN_RIGHT, color);
        page->DrawText(font, kLegendSize, legendLeft + legendWidth - percentWidth, baseline, percentWidth,
                       percent, ZOT_PDF_ALIGN_RIGHT, color);
        rowTop -= kLegendRow;
    };
    row("", m_valueLabel, "Percent", nullptr, m_document->GetHeaderFont(), kMuted);
    // The caption row has already lowered rowTop, so this rule falls between the captions and the
    // first entry.
    page->DrawLine(legendLeft, rowTop + 1.0f, legendLeft + legendWidth, rowTop + 1.0f, kRule, 0.5f);
    for (size_t i = 0; i < m_legend.size(); ++i) {
        tagZOT_PDF_COLOR swatch = colorOf(i);
        row(m_legend[i].label.c_str(), ZOT_PdfText::FormatValue(m_valueKind, m_legend[i].value).c_str(),
            ZOT_PdfText::FormatPercent(m_legend[i].percent).c_str(), &swatch, m_document->GetDefaultFont(),
            kText);
    }
    // Measured from the whole area, so the next element clears whichever of pie and legend is
    // taller.
    page->SetCursor(top - area - static_cast<float>(m_marginBottom));
    // The results of the single drawing steps are not looked at; success is what CheckError
    // reports for the document.
    return m_document->CheckError("ZOT_PdfPieChart::Close");
}
