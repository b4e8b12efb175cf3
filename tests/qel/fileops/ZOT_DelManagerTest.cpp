/*
 * Deletes run on a temporary tree and are judged three ways: the done flag of each input, what is
 * still on disk, and the log. A test fills a command with typed paths, calls Init, adds facts of
 * the search where it has them, and runs the job to its end or stops it midway. The flag and the
 * disk are compared because a caller knows from the flag alone which results went. Files outside
 * the source folder serve as witnesses that links and mounts were not followed.
 */
#include "libqel/fileops/ZOT_DelManager.h"
#include "common/WaitFor.h"

#include "common/MountNamespaceRun.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "qel/fileops/FileOpTestTree.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

#include <functional>

namespace del_manager_test {

using namespace fileop_tree;

TEST(ZOT_DelManager, DeletesFilesFoldersAndLinksButNeverWhatLinksPointTo) {
    Tree t;
    ZOT_DelCommand cmd;
    // The number before a path is the type the report gave: 1 for a file or a link, 0 for a
    // folder. A link to a folder, such as link_dir, counts as 1 as well.
    AddInputs(cmd.GetInputs(), {{1, t.Src("a.txt")},
                                {0, t.Src("nested")},
                                {1, t.Src("link_out")},
                                {1, t.Src("link_dir")},
                                {1, t.Src(kNewlineName)},
                                {1, t.Src(kBadUtf8Name)},
                                {1, t.Src("readonly.txt")}});
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.GetProcessStatus(), 1u);
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) {
        EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
        EXPECT_FALSE(Exists(mgr.GetInputPath(i))) << mgr.GetInputPath(i);
    }
    // What the links pointed to, and the link inside the deleted folder, leave their targets alone.
    EXPECT_EQ(ReadText(t.outside + "/target.txt"), "outside target\n");
    EXPECT_EQ(ReadText(t.outside + "/tdir/inner.txt"), "inner\n");
    EXPECT_TRUE(Exists(t.Src("b.bin")));
    // a.txt, one.txt, two.txt, inner_link, link_out, link_dir, two odd names, readonly.txt
    EXPECT_EQ(mgr.GetTotalFiles(), 9u);
    // The two folders are nested and nested/deep; link_dir is counted among the files because only
    // the link is removed.
    EXPECT_EQ(mgr.GetTotalDirs(), 2u);
    EXPECT_EQ(mgr.GetProcessLog()->GetErrorCount(), 0u);
}

TEST(ZOT_DelManager, AnEntryWhoseTypeChangedSinceTheReportIsSkippedAndLogged) {
    Tree t;
    // The report said folder where there is now a file, and file where there is now a folder; and a
    // folder that became a link to a folder outside.
    std::string swapped = t.Src("was_dir");
    symlink((t.outside + "/tdir").c_str(), swapped.c_str());
    ZOT_DelCommand cmd;
    // Each type contradicts the disk: a.txt is given as a folder, nested as a file, and was_dir as
    // a folder though it is now a link. Were the link taken for the folder it leads to, inner.txt
    // outside would be lost.
    AddInputs(cmd.GetInputs(), {{0, t.Src("a.txt")}, {1, t.Src("nested")}, {0, swapped}});
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mgr.IsInputDone(i), 0) << i;
    EXPECT_TRUE(Exists(t.Src("a.txt")));
    EXPECT_TRUE(Exists(t.Src("nested/deep/two.txt")));
    EXPECT_TRUE(IsLink(swapped));
    EXPECT_TRUE(Exists(t.outside + "/tdir/inner.txt"));
    auto lines = LogLines(&mgr);
    // One line for each skipped input: a skip must neither be silent nor be logged twice.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_TRUE(AnyLineHas(lines, "type changed since the report"));
}

TEST(ZOT_DelManager, UnusablePathsAreRefused) {
    Tree t;
    ZOT_DelCommand cmd;
    // The first path would resolve to the existing a.txt, so that file shows whether a path with
    // ".." was acted on. The other two are a relative path and the root folder.
    AddInputs(cmd.GetInputs(), {{1, t.src + "/nested/../a.txt"}, {1, "relative.txt"}, {0, "/"}});
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    // Init accepts the list even though no entry in it is usable. The refusal comes per input
    // during the run, as three undone flags and three logged errors.
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mgr.IsInputDone(i), 0);
    EXPECT_TRUE(Exists(t.Src("a.txt")));
    EXPECT_EQ(mgr.GetProcessLog()->GetErrorCount(), 3u);
}

TEST(ZOT_DelManager, AFolderAndAFileInsideItBothEndDone) {
    Tree t;
    ZOT_DelCommand cmd;
    // The folder comes first in the list, so its files may be gone by the time their own entries
    // are reached. They must still count as done, because this job removed them; a file that was
    // missing from the start must not, as the next test shows.
    AddInputs(cmd.GetInputs(), {{0, t.Src("nested")}, {1, t.Src("nested/one.txt")}, {1, t.Src("nested/deep/two.txt")}});
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(mgr.IsInputDone(i), 1) << i;
    EXPECT_FALSE(Exists(t.Src("nested")));
}

// A result whose file was never there (a report row written elsewhere) is said to be missing, not deleted.
TEST(ZOT_DelManager, AnEntryThatIsNotThereIsSaidToBeMissingNotDeleted) {
    Tree t;
    ZOT_DelCommand cmd;
    AddInputs(cmd.GetInputs(), {{1, t.Src("never-there.txt")}, {1, t.Src("a.txt")}});
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 0);
    EXPECT_EQ(mgr.IsInputDone(1), 1);
    EXPECT_FALSE(Exists(t.Src("a.txt")));
    // The missing file is left out of the total too, so the count is 1 for two inputs.
    EXPECT_EQ(mgr.GetTotalFiles(), 1u);
    auto lines = LogLines(&mgr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(AnyLineHas(lines, "was not there, nothing deleted"));
}

TEST(ZOT_DelManager, CancellingHalfwayLeavesExactlyTheUndoneInputsOnDisk) {
    Tree t;
    ZOT_DelCommand cmd;
    std::vector<std::pair<uint32_t, std::string>> inputs;
    // With 40 files and 50 ms between them a full run takes about 2 seconds, while the loop below
    // looks every millisecond. That leaves ample room to cancel after the second file.
    for (int i = 0; i < 40; ++i) {
        std::string p = t.Src("many" + std::to_string(i));
        WriteText(p, "x");
        inputs.push_back({1, p});
    }
    AddInputs(cmd.GetInputs(), inputs);
    cmd.SetPerfMode(2); // 50 ms between files: the cancel lands long before the end
    cmd.SetMaxScanThreads(1);
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_EQ(mgr.StartProcess(), 1);
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    // The time limit turns a job that never starts into a failed assertion instead of a test that
    // hangs.
    while (mgr.GetTotalFiles() < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(mgr.GetTotalFiles(), 2u) << "the delete did not start in time";
    // The flags and the disk are read right after this call, so the check depends on the job
    // having stopped by the time it returns.
    mgr.StopProcess(1);
    EXPECT_EQ(mgr.GetProcessStatus(), ZOT_FileOpManager::STATUS_CANCELED);
    uint32_t done = 0;
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) {
        // The comparison works in both directions: a file that went without its flag fails, and so
        // does a flagged file that is still there.
        EXPECT_EQ(mgr.IsInputDone(i) == 1, !Exists(mgr.GetInputPath(i))) << mgr.GetInputPath(i);
        done += static_cast<uint32_t>(mgr.IsInputDone(i));
    }
    // At least the two files seen before the cancel must be flagged, and fewer than 40 proves that
    // the cancel took effect before the end.
    EXPECT_GE(done, 2u);
    EXPECT_LT(done, 40u);
}

TEST(ZOT_DelManager, OnlyTheEntryTheSearchFoundIsDeletedNeverOneBehindANewLink) {
    // Each row changes the tree between the search and the delete. The first two alter the file
    // itself, the last two turn its folder into a link, once with facts and once without: a link
    // on the path has to be noticed even when there is nothing to compare the file with.
    struct Case {
        const char* name;
        bool facts;                              // the results window's facts, or none (trovfileop)
        std::function<void(const Tree&)> change; // after the search
        std::string victim;                      // below src
        std::string spared;                      // what must still hold its content ("" when none)
        std::string why;                         // the log's reason
    } cases[] = {
        {"a file replaced by a larger one", true,
         [](const Tree& t) { WriteText(t.Src("a.txt"), std::string(32, 'n')); }, "a.txt", "a.txt",
         "changed since the search"},
        {"a file of the same size, modified since", true, [](const Tree& t) { TouchLater(t.Src("a.txt")); },
         "a.txt", "a.txt", "changed since the search"},
        {"its folder became a link, with facts", true, NestedBecomesLink, "nested/one.txt", "",
         "a link or no folder on its path, not followed: "},
        {"its folder became a link, without facts", false, NestedBecomesLink, "nested/one.txt", "",
         "a link or no folder on its path, not followed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string victim = t.Src(c.victim);
        // The facts must be taken before the change. Taken after it, they would describe the new
        // state and nothing would look changed.
        ZOT_FileOpFacts facts = FactsOf(victim, t.src);
        c.change(t);
        // With spared empty, the file to watch is the one in the outside folder, which
        // nested/one.txt would reach through the new link.
        const std::string before =
            c.spared.empty() ? ReadText(t.outside + "/important/one.txt") : ReadText(t.Src(c.spared));
        ZOT_DelCommand cmd;
        AddInputs(cmd.GetInputs(), {{1, victim}});
        ZOT_DelManager mgr(nullptr, nullptr, nullptr);
        ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
        // Facts are set after Init and before the run, one element for the one input. The rows
        // without facts leave the call out.
        if (c.facts) ASSERT_EQ(mgr.SetFacts({facts}), 1);
        ASSERT_TRUE(RunToEnd(&mgr));
        EXPECT_EQ(mgr.IsInputDone(0), 0);
        const std::string after =
            c.spared.empty() ? ReadText(t.outside + "/important/one.txt") : ReadText(t.Src(c.spared));
        EXPECT_EQ(after, before);
        // Two empty strings would be equal too, so the comparison above proves something only when
        // there was content to lose.
        EXPECT_FALSE(before.empty());
        // The log must name the path as it was given and, in the next check, state the reason.
        EXPECT_TRUE(AnyLineHas(LogLines(&mgr), victim + ": ")) << "not named";
        EXPECT_TRUE(AnyLineHas(LogLines(&mgr), c.why));
    }
}

// The counterpart to the test above: a link that was already on the path during the search is no
// reason to skip. The results are checked through their real paths below src, to show that the
// files themselves went and not just the way to them.
TEST(ZOT_DelManager, AnUnchangedFileBelowALinkTheUserSearchedThroughIsDeleted) {
    Tree t;
    const ChosenThroughLink chosen(t);
    ZOT_DelCommand cmd;
    AddInputs(cmd.GetInputs(), chosen.Inputs());
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_EQ(mgr.SetFacts(chosen.facts), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 1);
    EXPECT_EQ(mgr.IsInputDone(1), 1);
    EXPECT_FALSE(Exists(t.Src("nested/one.txt")));
    EXPECT_FALSE(Exists(t.Src("nested/deep")));
}

TEST(ZOT_DelManager, WipeOverwritesAFileOfOneNameAndOnlyUnlinksAFileOfSeveral) {
    Tree t;
    // b.bin has a second name outside the selection: its data must stay there.
    std::string other = t.dir / "keep-link.bin";
    // From here on b.bin has two names for one set of data, so overwriting it through one name
    // would ruin the other.
    ASSERT_EQ(link(t.Src("b.bin").c_str(), other.c_str()), 0);
    // A descriptor kept open on a.txt shows what its data became after its only name went.
    int held = open(t.Src("a.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ZOT_DelCommand cmd;
    cmd.SetWipe(1);
    // Three cases in one run: a file with a second name, a link, and a file with a single name.
    // Only the last may be overwritten.
    AddInputs(cmd.GetInputs(), {{1, t.Src("b.bin")}, {1, t.Src("link_out")}, {1, t.Src("a.txt")}});
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) {
        EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
        EXPECT_FALSE(Exists(mgr.GetInputPath(i))) << mgr.GetInputPath(i);
    }
    // The second name must still show the 5000 original bytes.
    EXPECT_EQ(ReadText(other), std::string(5000, 'b'));
    EXPECT_TRUE(AnyLineHas(LogLines(&mgr),
                           t.Src("b.bin") + ": has other names, only this name is deleted, not wiped"));
    char data[64] = {};
    // An open descriptor keeps the data reachable after the name is gone. a.txt held 24 bytes, so
    // 24 zeros mean it was overwritten at its full length. The string is built from n, not from
    // the buffer's size, so the zeros the buffer started with cannot pass for wiped data.
    const ssize_t n = pread(held, data, sizeof data, 0);
    close(held);
    EXPECT_EQ(std::string(data, n > 0 ? static_cast<size_t>(n) : 0), std::string(24, '\0'));
    // The link went; its target was not wiped.
    EXPECT_EQ(ReadText(t.outside + "/target.txt"), "outside target\n");
}

TEST(ZOT_DelManager, NeverCrossesIntoAnotherMount) {
    Tree t;
    std::string src = t.src;
    // The body returns its failure as text, with "" for success, and the checks on it are made
    // outside the namespace. Where the namespace cannot be set up, the test is skipped, not
    // failed.
    auto outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        std::string mnt = src + "/nested/mnt";
        if (mkdir(mnt.c_str(), 0755) != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        WriteText(mnt + "/other-fs.txt", "on another file system");
        ZOT_DelCommand cmd;
        cmd.GetInputs()->AddItemToTail(0u, (src + "/nested").c_str());
        ZOT_DelManager mgr(nullptr, nullptr, nullptr);
        if (!mgr.Init(&cmd, nullptr) || !RunToEnd(&mgr)) return "the delete did not run";
        // The folder cannot be removed while something is mounted below it, so its input stays
        // undone although the rest of its content goes.
        if (mgr.IsInputDone(0)) return "the folder counted as deleted with a mount below it";
        if (!Exists(mnt + "/other-fs.txt")) return "a file on the other file system went";
        if (Exists(src + "/nested/one.txt")) return "the rest of the folder stayed";
        if (!AnyLineHas(LogLines(&mgr), "mount point")) return "the mount point was not logged";
        return "";
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

} // namespace del_manager_test
