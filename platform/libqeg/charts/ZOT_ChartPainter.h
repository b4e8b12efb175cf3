// ZOT_ChartPainter: draws a category chart (pie or bars) with its title and legend on a QPainter.
#pragma once

#include "libqeg/charts/ZOT_ChartSeries.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <vector>

class QFontMetrics;
class QPainter;

// Chart kinds.
enum : uint32_t {
    ZOT_CHART_PIE = 0,
    ZOT_CHART_BARS = 1,
};

// Where everything of one chart goes; worked out before drawing, so views and tests see the same.
struct tagZOT_CHART_LAYOUT {
    QRect title;        // title and subtitle lines
    QRect plot;         // the pie or the bars with their labels
    QRect legend;       // one row per item: colour, label, value and percent
    int legendRows = 0; // rows that fit (a last row says how many more there are)
    // Pie: centre and radius; slice i starts at startAngle[i] and spans spanAngle[i] (Qt's 1/16
    // degree, counter-clockwise from 3 o'clock; slices run clockwise from 12 o'clock).
    QPointF centre;
    double radius = 0;
    std::vector<int> startAngle;
    std::vector<int> spanAngle;
    // Bars: one rectangle per item (empty for a zero value), on the baseline.
    std::vector<QRect> bars;
    int baseline = 0;
    // Value labels placed (pie percents, bar values): never overlapping one another.
    std::vector<QRectF> labels;
    std::vector<uint32_t> labelItems; // the item of each placed label
};

// Colours follow the palette: the chart's ground is the palette's base, its texts the palette's
// text, and the item colours are lighter on a light ground and deeper on a dark one. All members
// are pure functions of their arguments.
class ZOT_ChartPainter {
public:
    // 1 when the palette's base is dark.
    static int IsDark(const QPalette& palette);
    // Colour of item index.
    static QColor GetItemColor(uint32_t index, const QPalette& palette);
    // Colour of item i of series: its own colour index when it has one, else its rank.
    static QColor GetItemColor(const ZOT_ChartSeries& series, uint32_t item, const QPalette& palette);

    static tagZOT_CHART_LAYOUT Layout(const ZOT_ChartSeries& series, uint32_t kind, const QRect& rect,
                                      const QFontMetrics& metrics);
    // Draws the chart into rect; an empty series (or one whose values are all 0) shows
    // "No data to display.". layout (optional) receives what was drawn where.
    static void Paint(QPainter& painter, const ZOT_ChartSeries& series, uint32_t kind, const QRect& rect,
                      const QPalette& palette, tagZOT_CHART_LAYOUT* layout = nullptr);
    // The chart as a picture of the size.
    static QImage Render(const ZOT_ChartSeries& series, uint32_t kind, const QSize& size,
                         const QPalette& palette, tagZOT_CHART_LAYOUT* layout = nullptr);

    static const char* GetEmptyText() { return "No data to display."; }

private:
    static void LayoutPie(const ZOT_ChartSeries& series, const QFontMetrics& metrics,
                          tagZOT_CHART_LAYOUT* out);
    static void LayoutBars(const ZOT_ChartSeries& series, const QFontMetrics& metrics,
                           tagZOT_CHART_LAYOUT* out);
    static void PlacePieLabels(const ZOT_ChartSeries& series, const QFontMetrics& metrics,
                               tagZOT_CHART_LAYOUT* out);
};
