/*
 * Works out where every part of a pie or bar chart goes and then draws it. Layout derives all
 * geometry from the series, the rectangle and the font metrics, without drawing; Paint calls it
 * and follows the result, and Render does the same on a new image. Callers may pass a layout
 * pointer to receive the geometry that was used. In that structure labels and labelItems run in
 * parallel: entry i of one belongs to entry i of the other, which is not the same as item i. Pie
 * angles are in sixteenths of a degree, as Qt expects.
 */
#include "libqeg/charts/ZOT_ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kChartMargin = 10;
constexpr double kChartPi = 3.14159265358979323846;
// Slices below this share of the whole get no percent label (the legend still lists them).
constexpr double kChartLabelShare = 0.01;

QString ChartText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label of the pie: its item, the side it sits on and its wanted vertical position.
struct PieLabel {
    uint32_t item;
    bool right;
    double wantedY;
    // Top edge of the text box, set by ChartSpreadSide; wantedY is the middle of the label
    // instead.
    double y = 0;
    double width;
    uint64_t value;
};

// Spreads the labels of one side over [top, bottom] without overlap, keeping each as near its
// wanted place as possible; drops the smallest while they cannot all fit.
void ChartSpreadSide(std::vector<PieLabel>& side, double height, double top, double bottom) {
    // Each label needs its height plus one pixel. With a height of 14 and 100 pixels of room,
    // seven labels need 105, so the smallest is dropped and six remain with 90.
    while (!side.empty() && static_cast<double>(side.size()) * (height + 1) > bottom - top) {
        auto smallest = std::min_element(
            side.begin(), side.end(), [](const PieLabel& a, const PieLabel& b) { return a.value < b.value; });
        side.erase(smallest);
    }
    std::sort(side.begin(), side.end(),
              [](const PieLabel& a, const PieLabel& b) { return a.wantedY < b.wantedY; });
    // The first pass goes down and pushes a label below the one before it. With height 14 and top
    // 0, wanted middles of 20 and 25 give tops of 13 and 28, not 13 and 18.
    double next = top;
    for (PieLabel& label : side) {
        label.y = std::max(label.wantedY - height / 2, next);
        next = label.y + height + 1;
    }
    // The second pass goes up from the bottom and pulls back labels that were pushed too far.
    // Because the loop above made sure that all of them fit, this cannot lift one past the top.
    double limit = bottom;
    for (auto it = side.rbegin(); it != side.rend(); ++it) {
        it->y = std::min(it->y, limit - height);
        limit = it->y - 1;
    }
}

// Bytes of the words every label starts with ("Created " of "Created 2011", "Created 2012"), so
// the bars can be named by what tells them apart. 0 when a label would be left empty.
size_t ChartCommonWords(const std::vector<tagZOT_CHART_ITEM>& items) {
    if (items.size() < 2) return 0;
    // Starts with the whole first label and shrinks to the prefix shared with each further one.
    size_t common = items[0].label.size();
    for (const tagZOT_CHART_ITEM& item : items) {
        size_t i = 0;
        while (i < common && i < item.label.size() && item.label[i] == items[0].label[i])
            ++i;
        common = i;
    }
    // Steps back to the last space inside the shared prefix, so a name is cut only between words.
    // "Created 2011" and "Created 2012" share 11 bytes, the space is at 7, and 8 is returned,
    // which leaves "2011" and "2012".
    const size_t blank = items[0].label.rfind(' ', common ? common - 1 : 0);
    if (!common || blank == std::string::npos || blank + 1 > common) return 0;
    for (const tagZOT_CHART_ITEM& item : items)
        if (item.label.size() <= blank + 1) return 0;
    return blank + 1;
}

} // namespace

int ZOT_ChartPainter::IsDark(const QPalette& palette) {
    return palette.color(QPalette::Base).lightness() < 128 ? 1 : 0;
}

QColor ZOT_ChartPainter::GetItemColor(uint32_t index, const QPalette& palette) {
    // Hues a golden angle apart: neighbours always differ clearly.
    const int hue = static_cast<int>(std::fmod(index * 137.508, 360.0));
    // Each dozen indexes switches between two shades, which separates hues that come round again.
    // Index 13 has hue 347, close to the 0 of index 0, but takes the other shade.
    const int shade = static_cast<int>(index / 12 % 2);
    if (IsDark(palette)) return QColor::fromHsv(hue, 150 + shade * 60, 210 - shade * 40);
    return QColor::fromHsv(hue, 170 - shade * 50, 225 - shade * 45);
}

QColor ZOT_ChartPainter::GetItemColor(const ZOT_ChartSeries& series, uint32_t item, const QPalette& palette) {
    // A negative colour means that none was assigned; the item's position then picks the colour,
    // as it does for an item out of range.
    const int64_t own = item < series.items.size() ? series.items[item].color : -1;
    return GetItemColor(own >= 0 ? static_cast<uint32_t>(own) : item, palette);
}

tagZOT_CHART_LAYOUT ZOT_ChartPainter::Layout(const ZOT_ChartSeries& series, uint32_t kind, const QRect& rect,
                                             const QFontMetrics& metrics) {
    tagZOT_CHART_LAYOUT out;
    const QRect inner = rect.adjusted(kChartMargin, kChartMargin, -kChartMargin, -kChartMargin);
    const int line = metrics.height();
    out.title = QRect(inner.left(), inner.top(), inner.width(), line * 2 + 6);
    const int bodyTop = out.title.bottom() + 8;
    // The legend takes the right part: as wide as its longest row, at most 40% of the width.
    int widest = 0;
    for (const tagZOT_CHART_ITEM& item : series.items)
        widest = std::max(widest,
                          metrics.horizontalAdvance(ChartText(item.label)) +
                              metrics.horizontalAdvance(ChartText(series.FormatValue(item.value) + " (" +
                                                                  series.FormatPercent(item.value) + ")")));
    // With an inner width of 800, a widest row of 200 gives a legend of 244 pixels, while a widest
    // row of 400 is held to 320. Paint shortens labels that no longer fit.
    const int legendWidth = std::min(widest + 16 + 12 + 16, inner.width() * 2 / 5);
    // QRect::right() is the last pixel inside the rectangle, not the one after it, hence the + 1
    // here and for the height.
    out.legend = QRect(inner.right() - legendWidth + 1, bodyTop, legendWidth, inner.bottom() - bodyTop + 1);
    out.plot = QRect(inner.left(), bodyTop, inner.width() - legendWidth - 12, inner.bottom() - bodyTop + 1);
    const int rowHeight = line + 4;
    const int rows = rowHeight > 0 ? out.legend.height() / rowHeight : 0;
    const int items = static_cast<int>(series.items.size());
    // When not all items fit, one row is kept for the line that counts the rest. With 20 items and
    // 10 rows, 9 are listed and Paint adds "... 11 more".
    out.legendRows = items <= rows ? items : std::max(0, rows - 1);
    // Must come before the two layouts below, which divide by the total or by the number of items.
    // Title, legend and plot are already set, but bars, slices and labels stay empty.
    if (series.items.empty() || series.GetTotal() == 0) return out;
    if (kind == ZOT_CHART_BARS)
        LayoutBars(series, metrics, &out);
    else
        LayoutPie(series, metrics, &out);
    return out;
}

void ZOT_ChartPainter::LayoutPie(const ZOT_ChartSeries& series, const QFontMetrics& metrics,
                                 tagZOT_CHART_LAYOUT* out) {
    const QRect& plot = out->plot;
    // Room for the widest possible percent text is kept on both sides, so the radius does not
    // depend on the actual values.
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("100.0%")) + 14;
    const double radius =
        std::min(plot.width() / 2.0 - labelWidth - 8, plot.height() / 2.0 - metrics.height() - 4);
    // In a small plot the computed radius can be tiny or even negative; 20 is the least that is
    // used.
    out->radius = std::max(20.0, std::floor(radius));
    out->centre = QPointF(plot.left() + plot.width() / 2.0, plot.top() + plot.height() / 2.0);
    const double total = static_cast<double>(series.GetTotal());
    // Cumulative rounding: the spans add up to the whole circle exactly.
    uint64_t running = 0;
    int previous = 0;
    for (const tagZOT_CHART_ITEM& item : series.items) {
        running += item.value;
        // 5760 is the full circle, 360 times 16. Seven equal values end at 823, 1646, 2469, 3291,
        // 4114, 4937 and 5760, so one span is 822 and the others 823; rounding each share alone
        // would give 5761.
        const int end = static_cast<int>(std::lround(static_cast<double>(running) / total * 5760.0));
        // Qt counts angles anticlockwise from three o'clock. Starting at 90 degrees and using
        // negative spans makes the slices run clockwise from the top: a first item of 25% starts
        // at 1440 with span -1440, and the next starts at 0.
        out->startAngle.push_back(90 * 16 - previous);
        out->spanAngle.push_back(-(end - previous));
        previous = end;
    }
    PlacePieLabels(series, metrics, out);
}

void ZOT_ChartPainter::PlacePieLabels(const ZOT_ChartSeries& series, const QFontMetrics& metrics,
                                      tagZOT_CHART_LAYOUT* out) {
    const double total = static_cast<double>(series.GetTotal());
    const double height = metrics.height();
    std::vector<PieLabel> left, right;
    for (uint32_t i = 0; i < series.items.size(); ++i) {
        const uint64_t value = series.items[i].value;
        if (static_cast<double>(value) / total < kChartLabelShare) continue;
        // Middle of the slice in radians. For a first slice of 25% it is (1440 - 720) / 16 = 45
        // degrees, so its label goes to the upper right.
        const double mid = (out->startAngle[i] + out->spanAngle[i] / 2.0) / 16.0 * kChartPi / 180.0;
        const double x = out->centre.x() + (out->radius + 8) * std::cos(mid);
        // The sine is subtracted because y grows downwards on the screen.
        const double y = out->centre.y() - (out->radius + 8) * std::sin(mid);
        const double width = metrics.horizontalAdvance(ChartText(series.FormatPercent(value))) + 2;
        PieLabel label{i, x >= out->centre.x(), y, 0, width, value};
        (label.right ? right : left).push_back(label);
    }
    const double top = out->plot.top();
    const double bottom = out->plot.bottom() + 1;
    // The sides are spread separately, since labels in different columns cannot collide.
    ChartSpreadSide(left, height, top, bottom);
    ChartSpreadSide(right, height, top, bottom);
    for (const auto* side : {&left, &right}) {
        for (const PieLabel& label : *side) {
            // Two columns beside the pie: labels of one side only move up and down.
            const double x = label.right ? out->centre.x() + out->radius + 12
                                         : out->centre.x() - out->radius - 12 - label.width;
            // Both lists grow together here. The order is left column first, then right, so a
            // label's position says nothing about its item.
            out->labels.emplace_back(x, label.y, label.width, height);
            out->labelItems.push_back(label.item);
        }
    }
}

void ZOT_ChartPainter::LayoutBars(const ZOT_ChartSeries& series, const QFontMetrics& metrics,
                                  tagZOT_CHART_LAYOUT* out) {
    uint64_t highest = 0;
    for (const tagZOT_CHART_ITEM& item : series.items)
        highest = std::max(highest, item.value);
    const int axisWidth = metrics.horizontalAdvance(ChartText(series.FormatValue(highest))) + 10;
    const int line = metrics.height();
    // Leaves space on the left for the axis, one text line above the tallest bar for its value,
    // and one below for the names.
    const QRect area = out->plot.adjusted(axisWidth, line + 4, 0, -(line + 6));
    out->baseline = area.bottom();
    const int n = static_cast<int>(series.items.size());
    const double slot = static_cast<double>(area.width()) / n;
    // A bar takes 70% of its slot but never less than one pixel. An area 500 wide with 10 items
    // gives slots of 50 and bars of 35, with the second bar starting at 50 + 7.5, cut to 57.
    const int barWidth = std::max(1, static_cast<int>(slot * 0.7));
    const int plotHeight = area.height() - 1;
    for (int i = 0; i < n; ++i) {
        const uint64_t value = series.items[static_cast<size_t>(i)].value;
        // Heights are relative to the highest value: with 300 pixels and a highest value of 200, a
        // value of 50 gets 75. A very small value can round to height 0.
        const int height = static_cast<int>(std::lround(static_cast<double>(value) * plotHeight /
                                                        static_cast<double>(highest ? highest : 1)));
        const int left = area.left() + static_cast<int>(i * slot + (slot - barWidth) / 2);
        // The + 1 makes the bar's last pixel row fall on the baseline, as a rectangle of this
        // height includes its top row.
        out->bars.emplace_back(left, out->baseline - height + 1, barWidth, height);
    }
    // Values above their bars, the largest first, each where it clears every label placed before
    // (a value of 0 needs none: the axis says it).
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps equal values in item order, so among ties the bar further left gets its
    // label first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return series.items[static_cast<size_t>(a)].value > series.items[static_cast<size_t>(b)].value;
    });
    for (int i : order) {
        const uint64_t value = series.items[static_cast<size_t>(i)].value;
        if (!value) continue;
        const QRect& bar = out->bars[static_cast<size_t>(i)];
        const double width = metrics.horizontalAdvance(ChartText(series.FormatValue(value))) + 2;
        // Also protects the clamp below, whose lower bound would exceed its upper one for a text
        // wider than the plot; std::clamp is undefined in that case.
        if (width > out->plot.width()) continue;
        const double x = std::clamp(bar.left() + bar.width() / 2.0 - width / 2,
                                    static_cast<double>(out->plot.left()), out->plot.right() + 1 - width);
        const QRectF box(x, bar.top() - line - 1, width, line);
        // Two extra pixels on each side keep neighbouring values from reading as one number.
        const QRectF spaced = box.adjusted(-2, 0, 2, 0);
        if (std::any_of(out->labels.begin(), out->labels.end(),
                        [&](const QRectF& r) { return r.intersects(spaced); }))
            continue;
        out->labels.push_back(box);
        out->labelItems.push_back(static_cast<uint32_t>(i));
    }
}

void ZOT_ChartPainter::Paint(QPainter& painter, const ZOT_ChartSeries& series, uint32_t kind,
                             const QRect& rect, const QPalette& palette, tagZOT_CHART_LAYOUT* layout) {
    painter.save();
    painter.fillRect(rect, palette.color(QPalette::Base));
    const QColor text = palette.color(QPalette::Text);
    // Taken before the font turns bold, so the layout and the texts below are measured with the
    // regular font.
    const QFontMetrics metrics = painter.fontMetrics();
    const tagZOT_CHART_LAYOUT out = Layout(series, kind, rect, metrics);
    painter.setPen(text);
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    // The title area is two lines and 6 pixels high. Cutting off one line and the 6 pixels leaves
    // the upper line for the title, and the subtitle is aligned to the bottom of the whole area.
    painter.drawText(out.title.adjusted(0, 0, 0, -metrics.height() - 6), Qt::AlignHCenter | Qt::AlignTop,
                     ChartText(series.title));
    painter.setFont(QFont(painter.font().family(), painter.font().pointSize()));
    painter.drawText(out.title, Qt::AlignHCenter | Qt::AlignBottom, ChartText(series.subtitle));
    if (series.items.empty() || series.GetTotal() == 0) {
        painter.drawText(rect, Qt::AlignCenter, QString::fromUtf8(GetEmptyText()));
        painter.restore();
        // The caller gets the layout on this path too, and the painter is restored as on the
        // normal one.
        if (layout) *layout = out;
        return;
    }
    const uint32_t n = static_cast<uint32_t>(series.items.size());
    if (kind == ZOT_CHART_BARS) {
        painter.setPen(text);
        // Drawn one pixel below the baseline, so the axis does not cover the last row of the bars.
        painter.drawLine(out.plot.left(), out.baseline + 1, out.plot.right(), out.baseline + 1);
        const size_t skip = ChartCommonWords(series.items);
        // Far enough to the left that the first name passes the distance test whatever its
        // position.
        int lastRight = out.plot.left() - 1000;
        for (uint32_t i = 0; i < n; ++i) {
            const QRect& bar = out.bars[i];
            if (bar.height() > 0) painter.fillRect(bar, GetItemColor(series, i, palette));
            // The item's name below its bar when it clears the previous name (every other one on
            // a crowded axis; the legend names them all).
            const QString label =
                metrics.elidedText(ChartText(series.items[i].label.substr(skip)), Qt::ElideMiddle, 140);
            const int width = metrics.horizontalAdvance(label) + 2;
            const int x = bar.center().x() - width / 2;
            // If the last drawn name ended at 100, the next must start at 105 or later. Names that
            // would stick out of the plot are left out as well, and a skipped name does not move
            // lastRight.
            if (x <= lastRight + 4 || x < out.plot.left() || x + width > out.plot.right() + 1) continue;
            painter.drawText(QRect(x, out.baseline + 4, width, metrics.height()),
                             Qt::AlignHCenter | Qt::AlignTop, label);
            lastRight = x + width;
        }
        // Runs over the placed labels, not the items, and finds each value through labelItems.
        for (uint32_t i = 0; i < out.labels.size(); ++i)
            painter.drawText(out.labels[i], Qt::AlignCenter,
                             ChartText(series.FormatValue(series.items[out.labelItems[i]].value)));
        painter.drawText(QRect(out.plot.left(), out.baseline - metrics.height() + 1, 200, metrics.height()),
                         Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("0"));
    } else {
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF pie(out.centre.x() - out.radius, out.centre.y() - out.radius, out.radius * 2,
                         out.radius * 2);
        painter.setPen(Qt::NoPen);
        for (uint32_t i = 0; i < n; ++i) {
            // A share too small for a sixteenth of a degree can end up with span 0; it gets no
            // slice, though the legend can still list it.
            if (!out.spanAngle[i]) continue;
            painter.setBrush(GetItemColor(series, i, palette));
            painter.drawPie(pie, out.startAngle[i], out.spanAngle[i]);
        }
        painter.setBrush(Qt::NoBrush);
        painter.setPen(text);
        for (uint32_t i = 0; i < out.labels.size(); ++i) {
            const uint32_t item = out.labelItems[i];
            const QRectF& box = out.labels[i];
            // The same middle angle as in PlacePieLabels, but on the rim itself, so the line
            // starts at the slice even when its label was moved up or down.
            const double mid = (out.startAngle[item] + out.spanAngle[item] / 2.0) / 16.0 * kChartPi / 180.0;
            const QPointF edge(out.centre.x() + out.radius * std::cos(mid),
                               out.centre.y() - out.radius * std::sin(mid));
            // The side is not stored in the layout, so it is read from the box: the right column
            // begins beyond the centre and the left one ends before it.
            const bool right = box.left() >= out.centre.x();
            painter.drawLine(edge, QPointF(right ? box.left() : box.right(), box.center().y()));
            painter.drawText(box, (right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
                             ChartText(series.FormatPercent(series.items[item].value)));
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Legend: colour, label, value and percent.
    const int rowHeight = metrics.height() + 4;
    // Rows follow item order, so the row number is also the index that selects the colour.
    for (int row = 0; row < out.legendRows; ++row) {
        const tagZOT_CHART_ITEM& item = series.items[static_cast<size_t>(row)];
        const QRect line(out.legend.left(), out.legend.top() + row * rowHeight, out.legend.width(),
                         rowHeight);
        painter.fillRect(QRect(line.left(), line.center().y() - 5, 11, 11),
                         GetItemColor(series, static_cast<uint32_t>(row), palette));
        const QString value =
            ChartText(series.FormatValue(item.value) + " (" + series.FormatPercent(item.value) + ")");
        const int valueWidth = metrics.horizontalAdvance(value);
        // The first 16 pixels belong to the colour square. The value is kept whole at the right
        // edge, and the label is shortened to what remains, less a gap of 8.
        const QRect textRect = line.adjusted(16, 0, 0, 0);
        painter.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, value);
        painter.drawText(textRect.adjusted(0, 0, -valueWidth - 8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(ChartText(item.label), Qt::ElideMiddle,
                                            std::max(0, textRect.width() - valueWidth - 8)));
    }
    // The height test drops this line when the legend has no room for even one row.
    if (out.legendRows < static_cast<int>(n) && out.legend.height() >= rowHeight) {
        const QRect more(out.legend.left() + 16, out.legend.top() + out.legendRows * rowHeight,
                         out.legend.width() - 16, rowHeight);
        painter.drawText(more, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("... %1 more").arg(static_cast<int>(n) - out.legendRows));
    }
    painter.restore();
    if (layout) *layout = out;
}

QImage ZOT_ChartPainter::Render(const ZOT_ChartSeries& series, uint32_t kind, const QSize& size,
                                const QPalette& palette, tagZOT_CHART_LAYOUT* layout) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before anything is painted on it.
    image.fill(palette.color(QPalette::Base));
    QPainter painter(&image);
    Paint(painter, series, kind, image.rect(), palette, layout);
    return image;
}
