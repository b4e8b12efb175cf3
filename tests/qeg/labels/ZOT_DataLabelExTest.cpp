/*
 * Checks that a data label keeps its caption and formatted texts, showing values as plain text.
 * Values are cut to the byte limit given at construction: with 8, five two-byte characters become
 * four, so none is split.
 */
#include "libqeg/labels/ZOT_DataLabelEx.h"

#include <gtest/gtest.h>

#include <QLabel>

TEST(ZOT_DataLabelEx, TextsAreReadableAndCutToTheirLength) {
    ZOT_DataLabelEx label(nullptr, "Total Space", 0, 1, 8);
    EXPECT_EQ(label.GetCaption(), "Total Space");
    EXPECT_EQ(label.GetValueKind(), 7u) << "starts without a value";
    label.SetValueString(5, "%u GB of %s", 12u, "<b>disk</b>");
    EXPECT_EQ(label.GetValueKind(), 5u);
    EXPECT_EQ(label.GetValueText(), "12 GB of") << "cut to 8 bytes";
    label.SetValueString(0, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9");
    EXPECT_EQ(label.GetValueText(), QString(4, QChar(u'\u00e9'))) << "cut between characters";
    label.SetStatsString("%d%% used", 40);
    EXPECT_EQ(label.GetStatsText(), "40% used");
    EXPECT_EQ(label.findChild<QLabel*>("value")->textFormat(), Qt::PlainText);
}
