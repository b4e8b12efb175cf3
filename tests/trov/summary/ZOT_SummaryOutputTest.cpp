// The output file of the line-based writers: CR LF line ends and the indent in front of each line.
#include "libtrov/summary/ZOT_SummaryOutput.h"

#include "common/TempDir.h"
#include "trov/SummaryTestUtil.h"

#include <gtest/gtest.h>

using namespace summarytest;

namespace {

TEST(ZOT_SummaryOutput, IndentAppliesToTheLinesWrittenAfterIt) {
    TempDir dir;
    std::string path = dir.Path() + "/out.txt";
    ZOT_SummaryOutput out;
    ASSERT_EQ(out.Open("Owner", path.c_str()), 1);
    EXPECT_EQ(out.GetIndent(), 0u);
    ASSERT_EQ(out.WriteLine("<a>"), 1);
    out.SetIndent(2);
    ASSERT_EQ(out.WriteLineF("<b %s>", "x"), 1);
    ASSERT_EQ(out.WriteLine(""), 1);
    out.SetIndent(0);
    ASSERT_EQ(out.WriteLine("</a>"), 1);
    ASSERT_EQ(out.Close(), 1);
    EXPECT_EQ(test_files::ReadAll(path), "<a>\r\n\t\t<b x>\r\n\t\t\r\n</a>\r\n");
    // Nothing open: nothing written, whatever the indent.
    out.SetIndent(1);
    EXPECT_EQ(out.WriteLine("late"), 0);
}

} // namespace
