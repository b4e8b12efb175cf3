/*
 * Checks which paths a set of excluded directories and regular expressions covers. Entries come in
 * through AddDir, AddPattern or, from a config object, AddDirs, and IsExcluded then answers 1 or 0
 * for a path. Directories match by whole path components and with case, patterns anywhere in the
 * path unless they are anchored.
 */
#include "libqel/command/ZOT_ExcludeDirs.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

TEST(ZOT_ExcludeDirs, PathsExcludeThemselvesAndWhatIsBelow) {
    ZOT_ExcludeDirs dirs;
    ASSERT_EQ(dirs.AddDir("/srv/cache/"), 1);
    ASSERT_EQ(dirs.AddDir("/home/Alice"), 1);
    EXPECT_EQ(dirs.AddDir(""), 0);
    EXPECT_EQ(dirs.AddDir(nullptr), 0);
    EXPECT_EQ(dirs.GetDirCount(), 2u);
    struct Case {
        const char* path;
        // /srv/cachet shares all the characters of an entry but is not below it: after the matched
        // part the path must end or go on with a slash.
        int excluded;
    } cases[] = {{"/srv/cache", 1},  {"/srv/cache/a/b", 1}, {"/srv/cachet", 0}, {"/srv", 0},
                 {"/home/alice", 0}, {"/home/Alice/x", 1},  {"/srv/cache/", 1}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(dirs.IsExcluded(c.path), c.excluded) << c.path;
    EXPECT_EQ(dirs.IsExcluded(nullptr), 0);
    // A known length lets the scanner test a prefix of its buffer.
    EXPECT_EQ(dirs.IsExcluded("/srv/cache/more", 10), 1);
    // The first ten characters are exactly /srv/cache, so the final t is not looked at.
    EXPECT_EQ(dirs.IsExcluded("/srv/cachet", 10), 1);
}

TEST(ZOT_ExcludeDirs, RootExcludesEverything) {
    ZOT_ExcludeDirs dirs;
    dirs.AddDir("//");
    EXPECT_EQ(dirs.IsExcluded("/"), 1);
    EXPECT_EQ(dirs.IsExcluded("/any/dir"), 1);
}

TEST(ZOT_ExcludeDirs, Patterns) {
    ZOT_ExcludeDirs dirs;
    ASSERT_EQ(dirs.AddPattern("/\\.git$"), 1);
    // The group demands a slash or the end after the name, which keeps node_modules2 out.
    ASSERT_EQ(dirs.AddPattern("/node_modules(/|$)"), 1);
    struct Case {
        const char* path;
        int excluded;
    } cases[] = {
        {"/src/.git", 1},        {"/src/.github", 0},    {"/w/node_modules", 1}, {"/w/node_modules/x", 1},
        {"/w/node_modules2", 0}, {"/x/\xff\xfe/.git", 1}}; // a path that is not UTF-8 is still matched
    for (const Case& c : cases)
        EXPECT_EQ(dirs.IsExcluded(c.path), c.excluded) << c.path;
}

TEST(ZOT_ExcludeDirs, BadPatternsAreRefusedAndRunawayOnesStop) {
    ZOT_ExcludeDirs dirs;
    ZOT_CaptureLogSink capture;
    EXPECT_EQ(dirs.AddPattern("(unclosed"), 0);
    EXPECT_EQ(dirs.AddPattern(nullptr), 0);
    EXPECT_TRUE(capture.Contains("ZOT_ExcludeDirs::AddPattern: invalid pattern - (unclosed", 5));
    EXPECT_EQ(dirs.GetPatternCount(), 0u);
    // Exponential backtracking hits the match limit and counts as no match.
    ASSERT_EQ(dirs.AddPattern("^(a|aa)+$"), 1);
    // The final b rules out a match, while the run of a can be split into ones and twos in
    // exponentially many ways.
    EXPECT_EQ(dirs.IsExcluded("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"), 0);
    dirs.Clear();
    EXPECT_EQ(dirs.GetPatternCount(), 0u);
    EXPECT_EQ(dirs.IsExcluded("aaa"), 0);
}

TEST(ZOT_ExcludeDirs, DirsOfACommand) {
    ZOT_ConfigObj excluded("ExcludeDirs");
    excluded.AddField("Dir", "/proc");
    excluded.AddField("Dir", "/home/a b/.cache/");
    excluded.AddField("Dir", "");
    // Only Dir fields directly in the object are taken. The empty one above is skipped without
    // failing the call, which leaves two directories.
    excluded.AddConfigObj("Nested")->AddField("Dir", "/not/taken");
    ZOT_ExcludeDirs dirs;
    ASSERT_EQ(dirs.AddDirs(&excluded), 1);
    EXPECT_EQ(dirs.GetDirCount(), 2u);
    EXPECT_EQ(dirs.IsExcluded("/proc/1"), 1);
    EXPECT_EQ(dirs.IsExcluded("/home/a b/.cache"), 1);
    EXPECT_EQ(dirs.IsExcluded("/not/taken"), 0);
    EXPECT_EQ(dirs.AddDirs(nullptr), 0);
}
