#include "libqeg/labels/ZOT_DataLabelEx.h"

#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/labels/ZOT_StatusList.h"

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

TEST(ZOT_StatusLabel, KindAndTextAreKeptAndShownPlain) {
    ZOT_StatusLabel label;
    label.SetStatusString(5, "<b>x</b>");
    EXPECT_EQ(label.GetKind(), 5u);
    EXPECT_EQ(label.GetText(), "<b>x</b>");
    EXPECT_EQ(label.findChild<QLabel*>("statusText")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label.findChild<QLabel*>("statusIcon")->pixmap().isNull());
}

TEST(ZOT_StatusList, RowsAreAddressedByTheirIds) {
    ZOT_StatusList list(nullptr, 153, 0, "Status");
    list.SetStatus(4, ":/images/file_16px.png", "Total Files", "10");
    list.SetStatus(2, nullptr, "Total Dirs", "1");
    list.SetStatus(4, ":/images/file_16px.png", "Total Files", "11");
    EXPECT_EQ(list.topLevelItemCount(), 2);
    EXPECT_EQ(list.GetValue(4), "11");
    EXPECT_EQ(list.SetValue(2, "3"), 1);
    EXPECT_EQ(list.GetValue(2), "3");
    EXPECT_EQ(list.SetValue(64, "x"), 0);
    EXPECT_TRUE(list.isHeaderHidden());
}
