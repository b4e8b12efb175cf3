#include "libqel/fileops/ZOT_CopyManager.h"

#include "common/UnprivilegedRun.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

namespace copy_manager_test {

using namespace fileop_tree;

ZOT_CopyCommand MakeCopy(const Tree& t, int move, uint32_t overwrite,
                         const std::vector<std::pair<uint32_t, std::string>>& inputs) {
    ZOT_CopyCommand cmd;
    cmd.SetMove(move);
    cmd.SetOverwriteMode(overwrite);
    cmd.SetDestDir(t.dest.c_str());
    AddInputs(cmd.GetInputs(), inputs);
    return cmd;
}

TEST(ZOT_CopyManager, CopyKeepsAnExistingFileLogsItAndCopiesTheRest) {
    Tree t;
    ZOT_CopyCommand cmd = MakeCopy(t, 0, ZOT_COPY_KEEP,
                                   {{1, t.Src("a.txt")},
                                    {0, t.Src("nested")},
                                    {1, t.Src("link_out")},
                                    {1, t.Src("link_dir")},
                                    {1, t.Src(kNewlineName)},
                                    {1, t.Src(kBadUtf8Name)},
                                    {1, t.Src("readonly.txt")},
                                    {1, t.Src("setuid.sh")}});
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 0);
    EXPECT_EQ(ReadText(t.Dest("a.txt")), "keep me\n");
    EXPECT_TRUE(AnyLineHas(LogLines(&mgr), "destination exists, kept"));
    for (uint32_t i = 1; i < mgr.GetInputCount(); ++i) EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
    EXPECT_EQ(ReadText(t.Dest("nested/deep/two.txt")), "two two\n");
    EXPECT_EQ(ReadText(t.Dest(kNewlineName)), "newline name\n");
    EXPECT_EQ(ReadText(t.Dest(kBadUtf8Name)), "bad utf-8 name\n");
    // Links are copied as links, never as what they point to.
    EXPECT_TRUE(IsLink(t.Dest("link_out")));
    EXPECT_TRUE(IsLink(t.Dest("link_dir")));
    EXPECT_TRUE(IsLink(t.Dest("nested/inner_link")));
    EXPECT_EQ(ModeOf(t.Dest("readonly.txt")) & 07777, 0444u);
    // The set-user-id bit is dropped; the rest of the mode stays.
    EXPECT_EQ(ModeOf(t.Dest("setuid.sh")) & 07777, 0755u);
    // Sources untouched.
    EXPECT_TRUE(Exists(t.Src("a.txt")));
    EXPECT_TRUE(Exists(t.Src("nested/deep/two.txt")));
}

TEST(ZOT_CopyManager, OverwriteReplacesAnExistingFileThroughARename) {
    Tree t;
    ZOT_CopyCommand cmd = MakeCopy(t, 0, ZOT_COPY_OVERWRITE, {{1, t.Src("a.txt")}});
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 1);
    EXPECT_EQ(ReadText(t.Dest("a.txt")), "alpha alpha alpha alpha\n");
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.dest)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(ZOT_CopyManager, MovePutsFilesAtTheDestinationAndNoneAtTheSource) {
    Tree t;
    ZOT_CopyCommand cmd = MakeCopy(t, 1, ZOT_COPY_KEEP,
                                   {{1, t.Src("b.bin")}, {0, t.Src("nested")}, {1, t.Src("link_dir")}, {1, t.Src("a.txt")}});
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 1);
    EXPECT_EQ(mgr.IsInputDone(1), 1);
    EXPECT_EQ(mgr.IsInputDone(2), 1);
    EXPECT_FALSE(Exists(t.Src("b.bin")));
    EXPECT_FALSE(Exists(t.Src("nested")));
    EXPECT_EQ(ReadText(t.Dest("b.bin")), std::string(5000, 'b'));
    EXPECT_EQ(ReadText(t.Dest("nested/one.txt")), "one\n");
    EXPECT_TRUE(IsLink(t.Dest("link_dir")));
    // A move never replaces: the existing a.txt stays, and so does the source.
    EXPECT_EQ(mgr.IsInputDone(3), 0);
    EXPECT_EQ(ReadText(t.Dest("a.txt")), "keep me\n");
    EXPECT_TRUE(Exists(t.Src("a.txt")));
    // The line counts what moved (b.bin, the folder's three entries moved by one rename, link_dir),
    // not the refused a.txt, which is the one error.
    char line[260];
    mgr.BuildProgressString(line, sizeof line);
    EXPECT_STREQ(line, "Moved: 5 Files, 4.89 KB");
    EXPECT_EQ(mgr.GetErrorFiles(), 1u);
}

TEST(ZOT_CopyManager, TheCopiedCountLeavesOutWhatWasRefused) {
    Tree t;
    ZOT_CopyCommand cmd = MakeCopy(t, 0, ZOT_COPY_KEEP, {{1, t.Src("a.txt")}, {1, t.Src("b.bin")}, {0, t.Src("nested")}});
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 0);
    char line[260];
    mgr.BuildProgressString(line, sizeof line);
    EXPECT_STREQ(line, "Copied: 4 Files, 4.89 KB");
    EXPECT_EQ(mgr.GetErrorFiles(), 1u);
}

TEST(ZOT_CopyManager, MoveAcrossTwoFileSystemsCopiesSyncsAndRemovesTheSource) {
    Tree t;
    struct stat a, b;
    const char* other = "/dev/shm";
    if (stat(t.dir.Path().c_str(), &a) != 0 || stat(other, &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "this machine has no second file system at /dev/shm beside the temporary folder";
    char pattern[] = "/dev/shm/trovix-move-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dest = pattern;
    ZOT_CopyCommand cmd = MakeCopy(t, 1, ZOT_COPY_KEEP,
                                   {{1, t.Src("b.bin")}, {0, t.Src("nested")}, {1, t.Src("link_out")}, {1, t.Src("setuid.sh")}});
    cmd.SetDestDir(dest.c_str());
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    bool ended = RunToEnd(&mgr);
    std::string bin = ReadText(dest + "/b.bin");
    std::string two = ReadText(dest + "/nested/deep/two.txt");
    bool link = IsLink(dest + "/link_out") && IsLink(dest + "/nested/inner_link");
    mode_t mode = ModeOf(dest + "/setuid.sh");
    std::filesystem::remove_all(dest);
    ASSERT_TRUE(ended);
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) {
        EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
        EXPECT_FALSE(Exists(mgr.GetInputPath(i))) << mgr.GetInputPath(i);
    }
    EXPECT_EQ(bin, std::string(5000, 'b'));
    EXPECT_EQ(two, "two two\n");
    EXPECT_TRUE(link);
    EXPECT_EQ(mode & 07777, 0755u);
    EXPECT_EQ(ReadText(t.outside + "/target.txt"), "outside target\n");
}

TEST(ZOT_CopyManager, AFolderIsNeverCopiedIntoItself) {
    Tree t;
    ZOT_CopyCommand cmd = MakeCopy(t, 0, ZOT_COPY_KEEP, {{0, t.src}});
    cmd.SetDestDir(t.Src("nested").c_str());
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 0);
    EXPECT_FALSE(Exists(t.Src("nested/src")));
}

TEST(ZOT_CopyManager, AnUnreadableFileIsLoggedAndLeftUndone) {
    Tree t(0755);
    std::string unreadable = t.Src("unreadable.txt");
    std::string dest = t.dest;
    auto outcome = unprivileged_test::RunUnprivileged([&]() -> std::string {
        ZOT_CopyCommand cmd;
        cmd.SetDestDir(dest.c_str());
        cmd.SetOverwriteMode(ZOT_COPY_KEEP);
        cmd.GetInputs()->AddItemToTail(1u, unreadable.c_str());
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        if (!mgr.Init(&cmd, nullptr) || !RunToEnd(&mgr)) return "the copy did not run";
        if (mgr.IsInputDone(0)) return "an unreadable file counted as copied";
        if (Exists(dest + "/unreadable.txt")) return "a copy of an unreadable file appeared";
        if (!AnyLineHas(LogLines(&mgr), "cannot open")) return "nothing logged";
        return "";
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

TEST(ZOT_CopyManager, IsDiskRootKnowsTheRootAndMountPoints) {
    Tree t;
    struct Case {
        std::string path;
        int root;
    } cases[] = {{"/", 1}, {"/proc", 1}, {t.src, 0}, {"/proc/../", 0}, {"relative", 0}};
    for (const Case& c : cases) EXPECT_EQ(ZOT_CopyManager::IsDiskRoot(c.path.c_str()), c.root) << c.path;
}

} // namespace copy_manager_test
