/*
 * Checks that a status label returns its kind and markup-like text unchanged, displays that text
 * literally and has an icon beside it.
 */
#include "libqeg/labels/ZOT_StatusLabel.h"

#include <gtest/gtest.h>

#include <QLabel>

TEST(ZOT_StatusLabel, KindAndTextAreKeptAndShownPlain) {
    ZOT_StatusLabel label;
    label.SetStatusString(5, "<b>x</b>");
    EXPECT_EQ(label.GetKind(), 5u);
    EXPECT_EQ(label.GetText(), "<b>x</b>");
    EXPECT_EQ(label.findChild<QLabel*>("statusText")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label.findChild<QLabel*>("statusIcon")->pixmap().isNull());
}
