/*
 * Checks that the report info tells a set global id from an unset one, limits its length, and
 * copies text and numbers so that later changes to the source don't reach the copy.
 */
#include "libqel/classify/ZOT_ClsReportInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ZOT_ClsReportInfo, GlobalIdAndCopies) {
    ZOT_ClsReportInfo info;
    EXPECT_EQ(info.IsGlobalIdSet(), 0);
    info.SetGlobalId("x");
    EXPECT_EQ(info.IsGlobalIdSet(), 1);
    info.SetGlobalId("");
    EXPECT_EQ(info.IsGlobalIdSet(), 0);
    std::string longText(100, 'g');
    info.SetGlobalId(longText.c_str());
    // 100 characters go in and 63 stay.
    EXPECT_EQ(strlen(info.GetGlobalId()), 63u);
    info.SetTotalSpace(1ULL << 40);
    info.SetFilesPerSec(12.5);
    ZOT_ClsReportInfo copy(info);
    info.SetGlobalId("changed");
    EXPECT_EQ(strlen(copy.GetGlobalId()), 63u);
    EXPECT_EQ(copy.GetTotalSpace(), 1ULL << 40);
    EXPECT_EQ(copy.GetFilesPerSec(), 12.5);
}
