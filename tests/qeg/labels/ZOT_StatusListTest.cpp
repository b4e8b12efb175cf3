/*
 * Checks that status rows are found by id: setting id 4 twice updates one row, and giving a value
 * to an unknown id returns 0.
 */
#include "libqeg/labels/ZOT_StatusList.h"

#include <gtest/gtest.h>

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
