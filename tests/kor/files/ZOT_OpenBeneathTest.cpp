// Names resolved beneath a served folder: links and ".." that lead out are refused by the kernel's
// resolution and by the walk used without it; what stays inside opens and resolves to its real place.
#include "libkor/files/ZOT_OpenBeneath.h"

#include "common/FileBytes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// served/ holds r.txt, sub/inner.txt, a link out (escape -> outside/), a link in (inlink -> sub/) and a
// last-component link to the secret beside served/.
struct Served {
    Served() {
        root = dir / "served";
        EXPECT_EQ(mkdir(root.c_str(), 0700), 0);
        EXPECT_EQ(mkdir((root + "/sub").c_str(), 0700), 0);
        EXPECT_EQ(mkdir((dir / "outside").c_str(), 0700), 0);
        EXPECT_TRUE(test_files::WriteAll(root + "/r.txt", "served"));
        EXPECT_TRUE(test_files::WriteAll(root + "/sub/inner.txt", "inner"));
        EXPECT_TRUE(test_files::WriteAll(dir / "secret.txt", "secret"));
        EXPECT_EQ(symlink((dir / "outside").c_str(), (root + "/escape").c_str()), 0);
        EXPECT_EQ(symlink("sub", (root + "/inlink").c_str()), 0);
        EXPECT_EQ(symlink((dir / "secret.txt").c_str(), (root + "/lastlink").c_str()), 0);
        char* real = realpath(root.c_str(), nullptr);
        realRoot = real ? real : "";
        free(real);
    }
    TempDir dir;
    std::string root;
    std::string realRoot;
};

std::string ReadFd(int fd) {
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

class ZOT_OpenBeneathResolution : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ZOT_SetOpenBeneathWalk(GetParam()); }
    void TearDown() override { ZOT_SetOpenBeneathWalk(0); }
};

} // namespace

TEST_P(ZOT_OpenBeneathResolution, OpensOnlyWhatLiesInside) {
    Served s;
    const bool walk = GetParam() != 0;
    struct Case {
        std::string path;
        const char* content; // null: refused
    } const cases[] = {
        {"r.txt", "served"},
        {s.root + "/r.txt", "served"},
        {"sub/inner.txt", "inner"},
        {"sub/../r.txt", "served"},
        {"./sub/./inner.txt", "inner"},
        {"escape/../secret.txt", nullptr}, // ".." after a link out: folded as text it looked inside
        {s.root + "/escape/../secret.txt", nullptr},
        {"../secret.txt", nullptr},
        {s.root + "/../secret.txt", nullptr},
        {"sub/../../secret.txt", nullptr},
        {"escape/anything", nullptr},
        {"lastlink", nullptr},
        {s.dir / "secret.txt", nullptr}, // absolute, not under the root
        {"/etc/passwd", nullptr},
        // A link that stays inside: the kernel's resolution follows it, the walk refuses every link.
        {"inlink/inner.txt", walk ? nullptr : "inner"},
    };
    for (const Case& c : cases) {
        uint32_t error = 0;
        const int fd = ZOT_OpenBeneath(s.root.c_str(), c.path.c_str(), O_RDONLY | O_NOFOLLOW, 0, &error);
        if (c.content) {
            ASSERT_GE(fd, 0) << c.path << " errno " << error;
            EXPECT_EQ(ReadFd(fd), c.content) << c.path;
            EXPECT_EQ(error, 0u);
        } else {
            EXPECT_LT(fd, 0) << c.path << " opened: " << (fd >= 0 ? ReadFd(fd) : "");
            EXPECT_NE(error, 0u) << c.path;
        }
        if (fd >= 0) close(fd);
    }
}

TEST_P(ZOT_OpenBeneathResolution, ResolvesToTheRealPlace) {
    Served s;
    ASSERT_FALSE(s.realRoot.empty());
    struct Case {
        std::string path;
        int mayBeNew;
        std::string resolved; // empty: refused
    } const cases[] = {
        {s.root + "/sub/inner.txt", 0, s.realRoot + "/sub/inner.txt"},
        {"sub/../r.txt", 0, s.realRoot + "/r.txt"},
        {"sub/new.txt", 1, s.realRoot + "/sub/new.txt"},
        {"new.txt", 1, s.realRoot + "/new.txt"},
        {"lastlink", 0, s.realRoot + "/lastlink"}, // the link itself, never its target
        {"sub/new.txt", 0, ""},
        {"escape/new.txt", 1, ""},
        {"escape/../secret.txt", 0, ""},
        {"escape/../new.txt", 1, ""},
        {"missing/new.txt", 1, ""},
        {"sub/..", 1, s.realRoot},
        {"../new.txt", 1, ""},
    };
    for (const Case& c : cases) {
        char out[4096];
        uint32_t error = 0;
        const int ok =
            ZOT_ResolveBeneath(s.root.c_str(), c.path.c_str(), c.mayBeNew, out, sizeof(out), &error);
        EXPECT_EQ(ok, c.resolved.empty() ? 0 : 1) << c.path;
        EXPECT_EQ(std::string(out), c.resolved) << c.path;
        EXPECT_EQ(error == 0, ok == 1) << c.path;
    }
    char tiny[8];
    uint32_t error = 0;
    EXPECT_EQ(ZOT_ResolveBeneath(s.root.c_str(), "r.txt", 0, tiny, sizeof(tiny), &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENAMETOOLONG));
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, ZOT_OpenBeneathResolution, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& walk) {
                             return walk.param ? std::string("Walk") : std::string("Openat2");
                         });
