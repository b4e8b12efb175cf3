/*
 * Two files are compared byte by byte, and neighbouring differences are gathered into runs with an
 * offset and a length. Compare does the work in the call itself; StartProcess is followed by a
 * wait on GetReady before the results are read. Links and folders are refused.
 */
#include "libqel/fileops/ZOT_FileComparator.h"
#include "common/WaitFor.h"

#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

namespace file_comparator_test {

using namespace fileop_tree;

TEST(ZOT_FileComparator, CountsRunsOfDifferingBytes) {
    TempDir dir;
    std::string base(200000, 'a');
    std::string twoPlaces = base;
    // Three bytes differ in two places: offsets 10 and 11 touch and form one run, offset 150000
    // forms another.
    twoPlaces[10] = 'x';
    twoPlaces[11] = 'y'; // one run of two bytes
    twoPlaces[150000] = 'z';
    struct Case {
        std::string first, second;
        uint64_t changes;
    } cases[] = {
        {base, base, 0},
        {base, twoPlaces, 2},
        {base, base + "tail", 1},
        {"", "", 0},
        {"", "abc", 1},
        {"abcX", "abcYZ", 1}, // the differing byte and the longer tail are one change
    };
    for (const Case& c : cases) {
        WriteText(dir / "1", c.first);
        WriteText(dir / "2", c.second);
        ZOT_FileComparator cmp;
        ASSERT_EQ(cmp.Init((dir / "1").c_str(), (dir / "2").c_str()), 1);
        ASSERT_EQ(cmp.Compare(), 1);
        EXPECT_EQ(cmp.GetTotalChanges(), c.changes) << c.first.size() << "/" << c.second.size();
        EXPECT_EQ(cmp.GetChangeList().size(), c.changes);
    }
    WriteText(dir / "1", base);
    WriteText(dir / "2", twoPlaces);
    ZOT_FileComparator cmp;
    cmp.Init((dir / "1").c_str(), (dir / "2").c_str());
    ASSERT_EQ(cmp.StartProcess(), 1);
    // The list and the similarity are read only once this wait has succeeded.
    ASSERT_EQ(cmp.GetReady()->Wait(test_wait::kPatienceMs), 1u);
    ASSERT_EQ(cmp.GetChangeList().size(), 2u);
    EXPECT_EQ(cmp.GetChangeList()[0].offset, 10u);
    EXPECT_EQ(cmp.GetChangeList()[0].length, 2u);
    EXPECT_EQ(cmp.GetChangeList()[1].offset, 150000u);
    // Similarity goes by bytes, not by runs: 3 of 200000 differ, which gives 0.999985.
    EXPECT_NEAR(cmp.GetSimilarity(), 1.0 - 3.0 / 200000.0, 1e-9);
}

TEST(ZOT_FileComparator, ALinkOrAFolderIsNotCompared) {
    Tree t;
    ZOT_FileComparator cmp;
    // link_out leads to an ordinary file and is refused all the same.
    cmp.Init(t.Src("link_out").c_str(), t.Src("a.txt").c_str());
    EXPECT_EQ(cmp.Compare(), 0);
    cmp.Init(t.Src("nested").c_str(), t.Src("a.txt").c_str());
    EXPECT_EQ(cmp.Compare(), 0);
    EXPECT_EQ(cmp.GetProcessStatus(), 0u);
}

} // namespace file_comparator_test
