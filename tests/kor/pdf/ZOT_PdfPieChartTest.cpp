// Pie chart values, legend grouping and percents.
#include "libkor/pdf/ZOT_PdfPieChart.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Its own names, apart from the other files of its unity source.
namespace zot_pdf_pie_chart_test {

namespace {

// Feeds values to pie charts and checks the legend that Close leaves: its order, its grouped last
// row and its percents. Each test starts with a Fixture, whose initialised document has to outlive
// the charts that point to it. Values are accepted only until Close, so the legend is read after
// that call.
struct Fixture {
    ZOT_PdfDocument doc;
    Fixture() { EXPECT_TRUE(doc.Init(ZOT_PDF_A4_PORTRAIT, "t", "a", "k", "DejaVu Sans", "DejaVu Sans")); }
};

} // namespace

TEST(ZOT_PdfPieChart, LegendKeepsTheLargestAndGroupsTheRest) {
    Fixture f;
    struct Case {
        int values;
        uint32_t maxItems;
        size_t legendRows;
        bool grouped;
    } cases[] = {
        {12, 10, 10, true}, {10, 10, 10, false}, {11, 10, 10, true}, {3, 10, 3, false},
        {5, 2, 2, true},    {1, 10, 1, false},   {0, 10, 0, false},
    };
    // Twelve values with a maximum of 10 keep v12 down to v4 as nine rows, and the tenth row
    // groups v3, v2 and v1. Ten values fit exactly, so nothing is grouped.
    for (const Case& c : cases) {
        ZOT_PdfPieChart pie(&f.doc, "grouping", ZOT_PDF_VALUE_COUNT, 0, 0);
        pie.SetMaxLegendItems(c.maxItems);
        double total = 0;
        // Added smallest first: the legend must still show the largest first.
        for (int i = 1; i <= c.values; ++i) {
            // A percent of 0.0 leaves the share to be worked out from the values, which is why the
            // percents can be summed to 100 below.
            ASSERT_TRUE(pie.AddValue(("v" + std::to_string(i)).c_str(), i * 10.0, 0.0));
            total += i * 10.0;
        }
        ASSERT_TRUE(pie.Close());
        const auto& legend = pie.GetLegend();
        ASSERT_EQ(legend.size(), c.legendRows) << c.values << " values, max " << c.maxItems;
        double sum = 0, percents = 0;
        for (size_t i = 0; i < legend.size(); ++i) {
            sum += legend[i].value;
            percents += legend[i].percent;
            bool last = i + 1 == legend.size();
            // The grouped row has a label of its own, checked separately; the other rows count
            // down from the largest value.
            if (!(c.grouped && last)) {
                EXPECT_EQ(legend[i].label, "v" + std::to_string(c.values - static_cast<int>(i)));
            }
        }
        EXPECT_DOUBLE_EQ(sum, total) << "grouping keeps every value";
        if (c.values) {
            EXPECT_NEAR(percents, 100.0, 1e-9);
        }
        if (c.grouped) {
            // The grouped row uses up one of the allowed rows, hence the + 1: 11 values with a
            // maximum of 10 group 2, not 1. The values grouped are the smallest, 10 to 10 * rest,
            // so for a rest of 3 they add up to 10 * 3 * 4 / 2 = 60.
            int rest = c.values - static_cast<int>(c.maxItems) + 1;
            EXPECT_EQ(legend.back().label, "Others (" + std::to_string(rest) + ")");
            EXPECT_DOUBLE_EQ(legend.back().value, 10.0 * rest * (rest + 1) / 2);
        }
    }
}

TEST(ZOT_PdfPieChart, GivenPercentsAreKeptAndBadValuesRefused) {
    Fixture f;
    ZOT_CaptureLogSink capture;
    ZOT_PdfPieChart pie(&f.doc, "percents", ZOT_PDF_VALUE_BYTES, 180, 100);
    EXPECT_STREQ(pie.GetValueLabel(), "Disk Space");
    pie.SetValueLabel("Size");
    EXPECT_STREQ(pie.GetValueLabel(), "Size");
    EXPECT_FALSE(pie.AddValue("negative", -1.0, 0.0));
    EXPECT_FALSE(pie.AddValue("nan", std::numeric_limits<double>::quiet_NaN(), 0.0));
    EXPECT_FALSE(pie.AddValue("inf", std::numeric_limits<double>::infinity(), 0.0));
    EXPECT_FALSE(pie.AddValue("bad percent", 1.0, -5.0));
    // The given percents differ on purpose from the shares of the values: 30 and 10 would work out
    // as 75 and 25, so reading back 60 and 40 proves that they were kept.
    ASSERT_TRUE(pie.AddValue("a", 30.0, 60.0));
    ASSERT_TRUE(pie.AddValue("b", 10.0, 40.0));
    // Zero is a valid value and a null label is stored as an empty one. Being the smallest, it
    // comes last in the legend.
    ASSERT_TRUE(pie.AddValue(nullptr, 0.0, 0.0));
    EXPECT_EQ(pie.GetValueCount(), 3u);
    ASSERT_TRUE(pie.Close());
    EXPECT_FALSE(pie.AddValue("late", 1.0, 0.0));
    EXPECT_FALSE(pie.Close());
    ASSERT_EQ(pie.GetLegend().size(), 3u);
    EXPECT_DOUBLE_EQ(pie.GetLegend()[0].percent, 60.0);
    EXPECT_DOUBLE_EQ(pie.GetLegend()[1].percent, 40.0);
    EXPECT_EQ(pie.GetLegend()[2].label, "");
    EXPECT_TRUE(capture.Contains("ZOT_PdfPieChart::AddValue: invalid value for negative", 5));

    // All values zero: drawn as an empty disc, every share 0.
    ZOT_PdfPieChart zero(&f.doc, "zero", ZOT_PDF_VALUE_COUNT, 0, 0);
    ASSERT_TRUE(zero.AddValue("a", 0.0, 0.0));
    ASSERT_TRUE(zero.AddValue("b", 0.0, 0.0));
    ASSERT_TRUE(zero.Close());
    // The total is 0 here, so a plain division would give NaN instead of 0.
    EXPECT_DOUBLE_EQ(zero.GetLegend()[0].percent, 0.0);
}

TEST(ZOT_PdfPieChart, AccessorsAndLimits) {
    Fixture f;
    // The kind 7 is kept as given and gets the general label "Value".
    ZOT_PdfPieChart pie(&f.doc, "limits", 7, 0, 0);
    EXPECT_EQ(pie.GetValueKind(), 7u);
    EXPECT_STREQ(pie.GetValueLabel(), "Value");
    EXPECT_EQ(pie.GetMaxLegendItems(), 10u);
    pie.SetMaxLegendItems(0);
    EXPECT_EQ(pie.GetMaxLegendItems(), 2u) << "one kept row and the grouped row at least";
    pie.SetMarginTop(3);
    pie.SetMarginBottom(4);
    EXPECT_EQ(pie.GetMarginTop(), 3u);
    EXPECT_EQ(pie.GetMarginBottom(), 4u);
    std::string longLabel(300, 'L');
    // A label is cut to 259 characters, so the last 41 of these 300 are dropped.
    pie.SetValueLabel(longLabel.c_str());
    EXPECT_EQ(std::string(pie.GetValueLabel()), std::string(259, 'L'));

    ZOT_PdfDocument idle;
    ZOT_PdfPieChart orphan(&idle, "no document", 1, 0, 0);
    EXPECT_FALSE(orphan.IsValid());
    EXPECT_FALSE(orphan.Close());
}

}  // namespace zot_pdf_pie_chart_test
