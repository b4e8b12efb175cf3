/*
 * Renders charts into images and compares the pixels with the layout that Render reports through
 * its last argument. The layout tells where the pie, the bars, the baseline and the labels are,
 * and GetItemColor tells which colour belongs to which item, so the tests can measure slices and
 * bars in the finished picture. Light and dark palettes are passed in explicitly, which keeps the
 * checks apart from the desktop's theme. The last test shows the same kind of series in a real
 * chart view and takes pictures of it.
 */
#include "libqeg/charts/ZOT_ChartPainter.h"
#include "common/ModalDriver.h"
#include "libqeg/charts/ZOT_ChartView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>

#include <cmath>
#include <string>

namespace chart_painter_test {

constexpr double kPi = 3.14159265358979323846;

// The order of the values is kept, so the position of a pair here is also the index to pass to
// GetItemColor and the index of its bar in the layout.
ZOT_ChartSeries MakeSeries(const std::vector<std::pair<std::string, uint64_t>>& values, int countValues = 1) {
    ZOT_ChartSeries series;
    series.title = "Search Results Per File Extension";
    series.subtitle = "2026-12-15  10:00:00  host";
    series.name = "Search Results";
    series.countValues = countValues;
    for (const auto& [label, value] : values) {
        tagZOT_CHART_ITEM item;
        item.label = label;
        item.value = value;
        series.items.push_back(item);
    }
    return series;
}

// Starts from the application's palette, so roles not set here keep their usual colours. Base is
// the one the chart is painted on, as the theme test checks at a corner pixel.
QPalette DarkPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor(30, 30, 34));
    palette.setColor(QPalette::Window, QColor(40, 40, 44));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    return palette;
}

QPalette LightPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    return palette;
}

// Compares channel by channel and ignores alpha. The default tolerance forgives slight colour
// differences; 0 demands the exact colour, which matters where a run of pixels is counted.
bool Near(QRgb a, QColor b, int tolerance = 6) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Degrees of the pie whose pixels (sampled on a circle inside the pie every 0.1 degree) have the
// colour of the item.
double MeasuredDegrees(const QImage& image, const tagZOT_CHART_LAYOUT& layout, QColor color) {
    int hits = 0;
    // Well inside the rim, so that blended edge pixels and labels outside the pie are not sampled.
    const double r = layout.radius * 0.6;
    for (int step = 0; step < 3600; ++step) {
        const double angle = step / 10.0 * kPi / 180.0;
        // The angle runs counter-clockwise from 3 o'clock; the sine is subtracted because y grows
        // downwards in an image.
        const int x = static_cast<int>(std::lround(layout.centre.x() + r * std::cos(angle)));
        const int y = static_cast<int>(std::lround(layout.centre.y() - r * std::sin(angle)));
        if (Near(image.pixel(x, y), color)) ++hits;
    }
    // Ten samples make a degree: a slice with three quarters of the pie gets about 2700 hits, or
    // 270 degrees.
    return hits / 10.0;
}

TEST(ZOT_ChartPainter, PieSlicesMatchTheirShares) {
    // The expected degrees are the share of 360: 3 of 4 gives 270, and 1 of 300 gives 1.2, a
    // sliver that must neither vanish nor be widened by much.
    struct Case {
        uint64_t a, b;
        double degreesA, degreesB;
    } cases[] = {{3, 1, 270, 90}, {1, 1, 180, 180}, {299, 1, 358.8, 1.2}};
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
        for (const Case& c : cases) {
            tagZOT_CHART_LAYOUT layout;
            const QImage image = ZOT_ChartPainter::Render(MakeSeries({{"TXT", c.a}, {"PDF", c.b}}),
                                                          ZOT_CHART_PIE, QSize(760, 440), palette, &layout);
            // Keeps the measurement fine enough for the tolerance of one degree: at a radius of 60
            // the sampled circle has a radius of 36 pixels, where a degree is about 0.6 pixel
            // long.
            ASSERT_GT(layout.radius, 60);
            EXPECT_NEAR(MeasuredDegrees(image, layout, ZOT_ChartPainter::GetItemColor(0, palette)),
                        c.degreesA, 1.0);
            EXPECT_NEAR(MeasuredDegrees(image, layout, ZOT_ChartPainter::GetItemColor(1, palette)),
                        c.degreesB, 1.0);
        }
    }
    // The first slice starts at 12 o'clock and runs clockwise: just right of the top is slice 0,
    // just left of it (the end of the circle) the last slice.
    tagZOT_CHART_LAYOUT layout;
    const QPalette palette = LightPalette();
    const QImage image = ZOT_ChartPainter::Render(MakeSeries({{"TXT", 3}, {"PDF", 1}}), ZOT_CHART_PIE,
                                                  QSize(760, 440), palette, &layout);
    // Same distance from the centre as in MeasuredDegrees; 10 pixels to either side step off the
    // border between the first and the last slice.
    const int top = static_cast<int>(layout.centre.y() - layout.radius * 0.6);
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(layout.centre.x()) + 10, top),
                     ZOT_ChartPainter::GetItemColor(0, palette)));
    EXPECT_TRUE(Near(image.pixel(static_cast<int>(layout.centre.x()) - 10, top),
                     ZOT_ChartPainter::GetItemColor(1, palette)));
}

TEST(ZOT_ChartPainter, BarHeightsAreProportional) {
    // Covers a zero, a value of 1 and the maximum, which sits in the middle at index 3 so that the
    // scale cannot simply come from the first or last bar.
    const std::vector<std::pair<std::string, uint64_t>> values = {{"Created 2011", 0},  {"Created 2012", 5},
                                                                  {"Created 2013", 17}, {"Created 2014", 100},
                                                                  {"Created 2015", 33}, {"Created 2016", 1}};
    for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
        tagZOT_CHART_LAYOUT layout;
        const QImage image =
            ZOT_ChartPainter::Render(MakeSeries(values), ZOT_CHART_BARS, QSize(760, 440), palette, &layout);
        ASSERT_EQ(layout.bars.size(), values.size());
        const int full = layout.bars[3].height(); // the largest value
        // With more than 150 pixels for 100, the value 1 is due over 1.5 pixels; less the
        // tolerance of 1 it must still show at least one pixel.
        ASSERT_GT(full, 150);
        for (size_t i = 0; i < values.size(); ++i) {
            // Measured in the picture: the run of the bar's colour up from the baseline.
            const QColor color = ZOT_ChartPainter::GetItemColor(static_cast<uint32_t>(i), palette);
            // The middle column of the bar keeps clear of its side edges. For the zero value the
            // first pixel already has another colour, so the height stays 0.
            const int x = layout.bars[i].center().x();
            int height = 0;
            while (height < image.height() && Near(image.pixel(x, layout.baseline - height), color, 0))
                ++height;
            // Scaled by the tallest bar of this very layout, not by a fixed size: if that bar is
            // 300 pixels high, 17 is due 51. One pixel either way allows for rounding.
            const double expected = static_cast<double>(values[i].second) * full / 100.0;
            EXPECT_NEAR(height, expected, 1.0) << values[i].first;
        }
    }
}

TEST(ZOT_ChartPainter, LabelsNeverOverlap) {
    // Many thin slices at the same places and many narrow bars.
    std::vector<std::pair<std::string, uint64_t>> slices, bars;
    // Two large slices leave 38 small ones of about 4 degrees each, too little room for a label
    // beside each at the same height.
    for (int i = 0; i < 40; ++i)
        slices.push_back({"item " + std::to_string(i), i < 2 ? 1000u : 40u + static_cast<uint64_t>(i % 3)});
    // Long numbers alternate with bars of almost no height, so neighbouring value texts compete
    // for width.
    for (int i = 0; i < 30; ++i)
        bars.push_back({"year " + std::to_string(i), i % 2 ? 1234567u : 7u});
    for (uint32_t kind : {ZOT_CHART_PIE, ZOT_CHART_BARS}) {
        for (QSize size : {QSize(760, 440), QSize(480, 300)}) {
            tagZOT_CHART_LAYOUT layout;
            ZOT_ChartPainter::Render(MakeSeries(kind == ZOT_CHART_PIE ? slices : bars), kind, size,
                                     LightPalette(), &layout);
            // Without this a painter that dropped its labels altogether would pass the loops
            // below.
            ASSERT_FALSE(layout.labels.empty());
            for (size_t i = 0; i < layout.labels.size(); ++i) {
                EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(size)).contains(layout.labels[i]))
                    << kind << " " << i;
                // Starting at i + 1 tests each pair once. Rectangles that merely share an edge do
                // not count as intersecting.
                for (size_t j = i + 1; j < layout.labels.size(); ++j)
                    EXPECT_FALSE(layout.labels[i].intersects(layout.labels[j]))
                        << kind << " " << i << " " << j;
            }
        }
    }
}

TEST(ZOT_ChartPainter, ColoursFollowTheTheme) {
    const QPalette dark = DarkPalette();
    const QPalette light = LightPalette();
    EXPECT_EQ(ZOT_ChartPainter::IsDark(dark), 1);
    EXPECT_EQ(ZOT_ChartPainter::IsDark(light), 0);
    // Called without a layout, which shows that the last argument is optional.
    const QImage image =
        ZOT_ChartPainter::Render(MakeSeries({{"a", 1}}), ZOT_CHART_PIE, QSize(480, 300), dark);
    EXPECT_TRUE(Near(image.pixel(2, 2), dark.color(QPalette::Base), 0));
    for (uint32_t i = 0; i < 24; ++i) {
        // Every item colour stands out from either ground, and neighbours differ.
        EXPECT_GT(std::abs(ZOT_ChartPainter::GetItemColor(i, dark).lightness() -
                           dark.color(QPalette::Base).lightness()),
                  60);
        // White has lightness 255, so an item colour must stay below 230 here; the dark ground has
        // about 32, which asks for more than about 92 above.
        EXPECT_GT(std::abs(ZOT_ChartPainter::GetItemColor(i, light).lightness() - 255), 25);
        EXPECT_NE(ZOT_ChartPainter::GetItemColor(i, dark), ZOT_ChartPainter::GetItemColor(i + 1, dark));
    }
}

TEST(ZOT_ChartPainter, EmptyChartSaysNoData) {
    // A series without items and one whose total is zero must end the same way, since neither has
    // a share to draw.
    for (const ZOT_ChartSeries& series : {MakeSeries({}), MakeSeries({{"zero", 0}})}) {
        tagZOT_CHART_LAYOUT layout;
        const QImage image =
            ZOT_ChartPainter::Render(series, ZOT_CHART_BARS, QSize(480, 300), LightPalette(), &layout);
        EXPECT_TRUE(layout.bars.empty());
        EXPECT_TRUE(layout.labels.empty());
        // The centre line holds the message's dark pixels.
        bool text = false;
        // Searches a box around the centre (240, 150) of the 480 x 300 image and stops at the
        // first dark pixel.
        for (int x = 100; x < 380 && !text; ++x)
            for (int y = 140; y < 160 && !text; ++y)
                text = qGray(image.pixel(x, y)) < 128;
        EXPECT_TRUE(text);
    }
}

TEST(ZOT_ChartPainter, Pictures) {
    const std::vector<std::pair<std::string, uint64_t>> values = {
        {"TXT", 120}, {"PDF", 64}, {"JPG", 33}, {"NOEXT", 20}, {"DOCX", 9}, {"ZIP", 3}, {"Others (7)", 12}};
    struct Shot {
        uint32_t kind;
        QPalette palette;
        const char* name;
    } shots[] = {
        {ZOT_CHART_PIE, LightPalette(), "chart-pie"},
        {ZOT_CHART_PIE, DarkPalette(), "chart-pie-dark"},
        {ZOT_CHART_BARS, LightPalette(), "chart-bars"},
        {ZOT_CHART_BARS, DarkPalette(), "chart-bars-dark"},
    };
    for (const Shot& shot : shots) {
        ZOT_ChartView view(nullptr, MakeSeries(values), shot.kind);
        // Set before the window is shown, so that the picture is painted with the palette of this
        // shot.
        view.setPalette(shot.palette);
        view.resize(760, 440);
        view.show();
        ASSERT_TRUE(modal_driver::WaitUntil([&] { return view.isVisible(); }));
        EXPECT_FALSE(modal_driver::Shot(&view, "qeg", shot.name).empty());
    }
}

} // namespace chart_painter_test
