// Report file names below the output root: accepted names, names outside it and links on the way.
#include "libtrov/actions/ZOT_ActionOutputPath.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace {

TEST(ZOT_ActionOutputPath, NamesBelowTheRootOnly) {
    TempDir dir;
    const std::string root = dir / "root";
    ASSERT_EQ(0, mkdir(root.c_str(), 0700));
    ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir / "outside").c_str(), 0700));
    ASSERT_EQ(0, symlink((dir / "outside").c_str(), (root + "/escape").c_str()));
    ASSERT_EQ(0, symlink((dir / "outside/x.csv").c_str(), (root + "/linked.csv").c_str()));
    ASSERT_EQ(0, symlink(root.c_str(), (dir / "alias").c_str()));

    struct Case {
        std::string root;
        std::string file;
        int ok;
        uint32_t error;
    };
    const Case cases[] = {
        {root, root + "/r.csv", 1, 0},
        {root, root + "/sub/r.csv", 1, 0},
        {root + "/", root + "/sub/r.csv", 1, 0},
        // The root may be a link (configuration); names through either form are accepted.
        {dir / "alias", dir / "alias/sub/r.csv", 1, 0},
        {dir / "alias", root + "/sub/r.csv", 1, 0},
        {root, dir / "outside/r.csv", 0, EACCES},
        {root, root + "x/r.csv", 0, EACCES}, // a sibling sharing the root's name as prefix
        {root, "sub/r.csv", 0, EACCES},
        {root, root + "/escape/r.csv", 0, ELOOP},
        {root, root + "/linked.csv", 0, ELOOP},
        {root, root + "/missing/r.csv", 0, ENOENT},
        {root, root + "/sub", 0, EISDIR},
        {root, root, 0, EISDIR},
        {"", root + "/r.csv", 0, EACCES},
    };
    for (const Case& c : cases) {
        ZOT_ActionOutputPath path;
        uint32_t error = 0;
        EXPECT_EQ(c.ok, path.Open(c.root.c_str(), c.file.c_str(), &error)) << c.root << " " << c.file;
        EXPECT_EQ(c.error, error) << c.file;
        EXPECT_EQ(c.ok == 1, !path.GetPinnedPath().empty()) << c.file;
    }
}

TEST(ZOT_ActionOutputPath, PinnedNameStaysInTheCheckedFolder) {
    TempDir dir;
    const std::string root = dir / "root";
    ASSERT_EQ(0, mkdir(root.c_str(), 0700));
    ASSERT_EQ(0, mkdir((root + "/sub").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir / "outside").c_str(), 0700));
    ZOT_ActionOutputPath path;
    ASSERT_EQ(1, path.Open(root.c_str(), (root + "/sub/r.csv").c_str(), nullptr));

    // The folder is swapped for a link after the check: the write still lands in the checked folder.
    ASSERT_EQ(0, rename((root + "/sub").c_str(), (root + "/moved").c_str()));
    ASSERT_EQ(0, symlink((dir / "outside").c_str(), (root + "/sub").c_str()));
    {
        std::ofstream out(path.GetPinnedPath());
        out << "a,b\n";
    }
    EXPECT_EQ(0, access((root + "/moved/r.csv").c_str(), F_OK));
    EXPECT_NE(0, access((dir / "outside/r.csv").c_str(), F_OK));
}

} // namespace
