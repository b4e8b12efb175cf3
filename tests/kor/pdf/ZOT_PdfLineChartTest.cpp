// Line chart series, axis range and accessors.
#include "libkor/pdf/ZOT_PdfLineChart.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/pdf/ZOT_PdfDocument.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// Its own names, apart from the other files of its unity source.
namespace zot_pdf_line_chart_test {

namespace {

// Drives a line chart through its public calls, then reads back its axis range, point count and
// effect on the page. Each test builds a Fixture first, so the document is initialised before a
// chart points to it and is destroyed after that chart. Points go in before Close; the axis range
// and the page position are read after it.
struct Fixture {
    ZOT_PdfDocument doc;
    Fixture() { EXPECT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans")); }
};

} // namespace

TEST(ZOT_PdfLineChart, AxisRangeIsFixedOrFollowsTheData) {
    Fixture f;
    struct Case {
        double min, max;
        std::vector<double> values;
        std::vector<double> second;
        double axisMin, axisMax;
    } cases[] = {
        {0, 15, {5, 1}, {}, 0, 15},     // fixed range
        {0, 0, {5, 1, 12}, {}, 1, 12},  // unset: the data's range
        {10, 5, {3, 4}, {}, 3, 4},      // max not above min: the data's range
        {0, 0, {7, 7}, {}, 6, 8},       // flat data gets room around it
        {0, 0, {2, 3}, {-4, 9}, -4, 9}, // both series count
        {0, 0, {}, {}, 0, 1},           // nothing at all
        {0, 10, {-5, 50}, {}, 0, 10},   // outside a fixed range: drawn on its edge
    };
    for (const Case& c : cases) {
        // A new chart for each row keeps the points of one case out of the next one's range.
        ZOT_PdfLineChart chart(&f.doc, "range", 100);
        chart.SetMinValue(c.min);
        chart.SetMaxValue(c.max);
        for (double v : c.values) {
            ASSERT_TRUE(chart.AddValue(v, "x"));
        }
        // The second series must come after the first, since each of its values needs a point to
        // pair with: 2 and 3 take -4 and 9, which widens the range to -4..9.
        for (double v : c.second) {
            ASSERT_TRUE(chart.AddSecondValue(v));
        }
        ASSERT_TRUE(chart.Close());
        EXPECT_DOUBLE_EQ(chart.GetAxisMin(), c.axisMin) << c.min << ".." << c.max;
        EXPECT_DOUBLE_EQ(chart.GetAxisMax(), c.axisMax) << c.min << ".." << c.max;
    }
}

TEST(ZOT_PdfLineChart, SeriesRulesAndAccessors) {
    Fixture f;
    // Must exist before the refused calls below, as the log check near the end searches what it
    // collected.
    ZOT_CaptureLogSink capture;
    ZOT_PdfLineChart chart(&f.doc, "series", 0);
    EXPECT_EQ(chart.GetLegendWidth(), 140u);
    chart.SetLegendWidth(120);
    EXPECT_EQ(chart.GetLegendWidth(), 120u);
    chart.SetMinValue(-1.5);
    EXPECT_DOUBLE_EQ(chart.GetMinValue(), -1.5);
    chart.SetMaxValue(2.25);
    EXPECT_DOUBLE_EQ(chart.GetMaxValue(), 2.25);
    chart.SetYLabelsSuffix(" MB");
    EXPECT_STREQ(chart.GetYLabelsSuffix(), " MB");
    chart.SetMarginTop(2);
    chart.SetMarginBottom(3);
    EXPECT_EQ(chart.GetMarginTop(), 2u);
    EXPECT_EQ(chart.GetMarginBottom(), 3u);

    EXPECT_FALSE(chart.AddSecondValue(1.0)) << "no point of the first series yet";
    ASSERT_TRUE(chart.AddValue(1.0, "2024-05-01"));
    ASSERT_TRUE(chart.AddSecondValue(0.5));
    EXPECT_FALSE(chart.AddSecondValue(0.7)) << "one per point";
    // Values that are not finite are refused and leave no point behind, so the count below is 2:
    // the points 1.0 and 2.0.
    EXPECT_FALSE(chart.AddValue(std::numeric_limits<double>::quiet_NaN(), "nan"));
    EXPECT_FALSE(chart.AddValue(std::numeric_limits<double>::infinity(), "inf"));
    ASSERT_TRUE(chart.AddValue(2.0, nullptr));
    ASSERT_TRUE(chart.AddLegendField("Total:", "3.00 MB"));
    ASSERT_TRUE(chart.AddLegendField(nullptr, nullptr));
    EXPECT_EQ(chart.GetValueCount(), 2u);
    ASSERT_TRUE(chart.Close());
    EXPECT_FALSE(chart.AddValue(3.0, "late"));
    EXPECT_FALSE(chart.AddLegendField("late", "x"));
    EXPECT_FALSE(chart.Close());
    EXPECT_TRUE(capture.Contains("ZOT_PdfLineChart::AddSecondValue: no point of the first series for it", 5));

    // Init is not called on this document, which makes the chart invalid from construction and its
    // Close fail.
    ZOT_PdfDocument idle;
    ZOT_PdfLineChart orphan(&idle, "no document", 100);
    EXPECT_FALSE(orphan.IsValid());
    EXPECT_FALSE(orphan.Close());
}

TEST(ZOT_PdfLineChart, ManyPointsStayOnOnePage) {
    Fixture f;
    // With one page already there, a total of 1 after Close shows that the 365 points added no
    // page.
    ASSERT_TRUE(f.doc.AddPage());
    ZOT_PdfLineChart chart(&f.doc, "a year of days", 100);
    for (int d = 0; d < 365; ++d) {
        ASSERT_TRUE(chart.AddValue(d % 17, ("2024-day-" + std::to_string(d)).c_str()));
    }
    ASSERT_TRUE(chart.Close());
    EXPECT_EQ(f.doc.GetTotalPageCount(), 1u);
    // The cursor moves towards smaller values down the page, so it must end more than 100 below
    // the content top.
    EXPECT_LT(f.doc.GetCurrentPage()->GetCursor(), f.doc.GetContentTop() - 100.0f);
}

}  // namespace zot_pdf_line_chart_test
