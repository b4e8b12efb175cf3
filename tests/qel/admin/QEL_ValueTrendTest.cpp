/*
 * Feeds timed samples into a trend and checks the direction, the percentage text and the sample
 * list that result. Direction and text compare the newest sample with the one before it, so the
 * order of the AddValue calls matters. The last value must point into the trend's own list, also
 * after a read from a configuration object.
 */
#include "libqel/admin/QEL_ValueTrend.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(QEL_ValueTrend, TrendOfTheLastTwoSamples) {
    struct Step {
        uint64_t value;
        uint32_t status;
        const char* text;
    };
    // The change is relative to the older sample: (1125 - 1000) / 1000 is +12.5%, (1080 - 1125) /
    // 1125 is -4.0%. From 0 to 50 there is no base to divide by, so the text is 0.0% while the
    // status still says up.
    const Step steps[] = {
        {1000, QEL_TREND_NONE, ""},      {1125, QEL_TREND_UP, "+12.5%"}, {1125, QEL_TREND_STABLE, "0.0%"},
        {1080, QEL_TREND_DOWN, "-4.0%"}, {0, QEL_TREND_DOWN, "-100.0%"}, {50, QEL_TREND_UP, "0.0%"},
    };
    QEL_ValueTrend trend;
    EXPECT_EQ(nullptr, trend.GetLastValue());
    uint64_t time = 0;
    for (const Step& s : steps) {
        ASSERT_EQ(1, trend.AddValue(++time, s.value));
        EXPECT_EQ(s.status, trend.GetStatusCode()) << s.value;
        EXPECT_STREQ(s.text, trend.GetTrendString()) << s.value;
        ASSERT_NE(nullptr, trend.GetLastValue());
        EXPECT_EQ(s.value, trend.GetLastValue()->value);
    }
}

TEST(QEL_ValueTrend, KeepsTheNewestSamples) {
    QEL_ValueTrend trend;
    for (uint64_t i = 0; i < QEL_ValueTrend::MAX_VALUES + 5; ++i)
        ASSERT_EQ(1, trend.AddValue(i, i * 10));
    EXPECT_EQ(QEL_ValueTrend::MAX_VALUES, trend.GetValues()->Count());
    // Five samples more than the limit push out the five oldest, times 0 to 4, so the head is now
    // time 5.
    EXPECT_EQ(5u, trend.GetValues()->GetHead()->GetData()->time);
    EXPECT_EQ(trend.GetValues()->GetTail()->GetData(), trend.GetLastValue());
}

TEST(QEL_ValueTrend, CopiesAndSerialization) {
    auto source = std::make_unique<QEL_ValueTrend>();
    source->AddValue(1, 300);
    source->AddValue(2, 200);
    ZOT_ConfigObj obj("trend");
    ASSERT_EQ(1, source->Serialize(&obj));
    QEL_ValueTrend copy;
    ASSERT_EQ(1, copy.SetContent(source.get()));
    // The source goes away before the copy is read, so the copy must hold samples of its own.
    source.reset();
    EXPECT_EQ(QEL_TREND_DOWN, copy.GetStatusCode());
    EXPECT_EQ(200u, copy.GetLastValue()->value);
    QEL_ValueTrend read;
    ASSERT_EQ(1, read.Deserialize(&obj));
    EXPECT_STREQ(copy.GetTrendString(), read.GetTrendString());
    EXPECT_DOUBLE_EQ(copy.GetStatusTrend(), read.GetStatusTrend());
    EXPECT_EQ(2u, read.GetValues()->Count());
    // Compares addresses, not values: after a read the last value has to be the tail of the new
    // list.
    EXPECT_EQ(read.GetValues()->GetTail()->GetData(), read.GetLastValue());
    read.ClearAll();
    EXPECT_EQ(nullptr, read.GetLastValue());
    EXPECT_EQ(QEL_TREND_NONE, read.GetStatusCode());
}

} // namespace
