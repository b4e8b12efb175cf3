/*
 * Pins down how ZOT_FileOpPath judges and takes apart path texts: a table of inputs with the
 * expected result, cleaned text and error for Check, then calls to CheckFolder, Split and
 * CommonFolder. Repeated slashes are merged and a trailing one is dropped, but a "." or ".."
 * component gets the path refused, not resolved.
 */
#include "libqel/fileops/ZOT_FileOpPath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace file_op_path_test {

TEST(ZOT_FileOpPath, CheckAcceptsOnlyAbsolutePathsWithoutDotComponents) {
    // With the slash in front this makes PATH_MAX + 1 characters. The out buffer below has 16
    // bytes more than PATH_MAX, so ENAMETOOLONG comes from the path limit and not from a short
    // buffer.
    const std::string longName(PATH_MAX, 'x');
    struct Case {
        std::string in;
        int ok;
        const char* out;
        uint32_t error;
    } cases[] = {
        {"/home/u/a.txt", 1, "/home/u/a.txt", 0},
        {"//home///u/dir/", 1, "/home/u/dir", 0},
        {"/home/u/back\\slash", 1, "/home/u/back\\slash", 0}, // '\\' is a name byte here
        {"/home/u/.hidden", 1, "/home/u/.hidden", 0},
        {"/home/u/..x", 1, "/home/u/..x", 0},
        {"relative/a.txt", 0, "", EINVAL},
        {"", 0, "", EINVAL},
        {"/home/u/../../etc/passwd", 0, "", EINVAL},
        {"/home/./u", 0, "", EINVAL},
        {"/home/u/..", 0, "", EINVAL},
        {"/", 0, "", EPERM},
        {"///", 0, "", EPERM},
        {"/" + longName, 0, "", ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        char out[PATH_MAX + 16];
        // No case expects this value, so Check has to write the error on success (0) as well as on
        // refusal.
        uint32_t error = 12345;
        EXPECT_EQ(ZOT_FileOpPath::Check(c.in.c_str(), out, sizeof out, &error), c.ok) << c.in.substr(0, 60);
        EXPECT_STREQ(out, c.out) << c.in.substr(0, 60);
        EXPECT_EQ(error, c.error) << c.in.substr(0, 60);
    }
}

TEST(ZOT_FileOpPath, CheckFolderTakesTheRootAndSplitGivesFolderAndName) {
    char out[64];
    // The root passes as a folder, although Check refuses the same text with EPERM.
    EXPECT_EQ(ZOT_FileOpPath::CheckFolder("/", out, sizeof out), 1);
    EXPECT_STREQ(out, "/");
    EXPECT_EQ(ZOT_FileOpPath::CheckFolder("/a/../b", out, sizeof out), 0);

    char dir[64];
    const char* name = nullptr;
    ASSERT_EQ(ZOT_FileOpPath::Split("/top", dir, sizeof dir, &name), 1);
    EXPECT_STREQ(dir, "/");
    EXPECT_STREQ(name, "top");
    ASSERT_EQ(ZOT_FileOpPath::Split("/a/b/c.txt", dir, sizeof dir, &name), 1);
    EXPECT_STREQ(dir, "/a/b");
    EXPECT_STREQ(name, "c.txt");
}

TEST(ZOT_FileOpPath, CommonFolderEndsAtAWholeComponent) {
    struct Case {
        std::vector<std::string> paths;
        std::string common;
    } cases[] = {
        {{"/a/b/x.jpg"}, "/a/b"},
        {{"/a/b/x.jpg", "/a/c/x.jpg"}, "/a"},
        {{"/a/b/x", "/a/bc/x"}, "/a"}, // "/a/b" is no folder of "/a/bc"
        {{"/a/b/c/x", "/a/b/y"}, "/a/b"},
        {{"/a/x", "/b/x"}, "/"},
        {{"/top", "/a/b/x"}, "/"},
        {{"relative/x", "/a/../x", "/q//r/x"}, "/q/r"}, // unusable paths are left out
        {{"relative"}, ""},
    };
    // paths[0] labels a failure, so a case needs at least one path. An empty result means that no
    // path was usable, while "/" means that only the root is shared.
    for (const Case& c : cases) EXPECT_EQ(ZOT_FileOpPath::CommonFolder(c.paths), c.common) << c.paths[0];
}

} // namespace file_op_path_test
