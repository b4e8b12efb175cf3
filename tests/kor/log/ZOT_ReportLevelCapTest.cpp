#include "libkor/log/ZOT_ReportLevelCap.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/log/ZOT_Report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Under a cap, errors go out as warnings, and the innermost cap keeps what it lowered (errors only, in
// order, the first few), so that its owner can tell the user what was wrong with their file.
TEST(ZOT_ReportLevelCap, ErrorsGoOutLoweredAndTheInnermostCapKeepsThem) {
    ZOT_CaptureLogSink log;
    ZOT_ReportLevelCap outer(4);
    ZOT_REPORT(5, "outer error");
    {
        ZOT_ReportLevelCap inner(4);
        ZOT_REPORT(4, "a warning");
        ZOT_REPORT(5, "first error");
        ZOT_REPORT(5, "second error");
        for (size_t k = 0; k < ZOT_ReportLevelCap::kMaxLowered; ++k)
            ZOT_REPORT(5, "more");
        EXPECT_EQ(inner.GetLoweredErrors().size(), ZOT_ReportLevelCap::kMaxLowered);
        EXPECT_EQ(inner.GetLoweredErrors()[0], "first error");
        EXPECT_EQ(inner.GetLoweredErrors()[1], "second error");
    }
    ZOT_REPORT(5, "after the inner one");
    EXPECT_EQ(outer.GetLoweredErrors(), (std::vector<std::string>{"outer error", "after the inner one"}));
    EXPECT_FALSE(log.Contains("first error", 5));
    EXPECT_TRUE(log.Contains("first error", 4));
}
