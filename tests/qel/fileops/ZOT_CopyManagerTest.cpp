/*
 * Runs whole copy and move jobs through ZOT_CopyManager and then checks the source, the
 * destination, the inputs that count as done and the process log. A test fills a ZOT_CopyCommand,
 * by MakeCopy or inside RunJob, hands it to Init, waits in RunToEnd and reads the results after
 * that. Where a second file system is needed, WithDest or a mount of the test's own supplies it in
 * a child process, so those checks return a text, "" for a pass, instead of using EXPECT. The
 * tests share one rule: an input of which some part was refused or left behind counts as undone,
 * and the log names that part.
 */
#include "libqel/fileops/ZOT_CopyManager.h"

#include "common/MountNamespaceRun.h"
#include "common/UnprivilegedRun.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>

namespace copy_manager_test {

using namespace fileop_tree;

// The destination is t.dest at first; a test that wants another one calls SetDestDir on the
// returned command before Init.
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
    // Input 0 meets the a.txt that the Tree put in dest and is the one expected to stay undone;
    // the loop below therefore starts at 1.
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
    // dest held just a.txt before the job, so a temporary file left behind would make the count 2.
    for (const auto& e : std::filesystem::directory_iterator(t.dest)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(ZOT_CopyManager, MovePutsFilesAtTheDestinationAndNoneAtTheSource) {
    Tree t;
    // Input 3 is the one whose name is taken in dest. It comes last, after the three that must
    // succeed.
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
    // The files are b.bin, one.txt, inner_link, two.txt and link_dir, which makes 5. The bytes are
    // 5000 + 4 + 8 = 5012, and 5012 / 1024 gives 4.89 KB; a link counts as a file but adds no
    // bytes.
    EXPECT_STREQ(line, "Moved: 5 Files, 4.89 KB");
    EXPECT_EQ(mgr.GetErrorFiles(), 1u);
}

TEST(ZOT_CopyManager, OnlyTheEntryTheSearchFoundIsCopiedOrMovedNeverOneBehindANewLink) {
    // A changed size or time shows only against the facts of the search, so the first two cases
    // set them. A folder that turned into a link is noticed on the path itself, so that change is
    // tried with facts and without.
    struct Case {
        const char* name;
        bool facts;                              // the results window's facts, or none (trovfileop)
        std::function<void(const Tree&)> change; // after the search
        std::string victim;                      // below src
        std::string behind;                      // where its content is after the change
        std::string why;                         // the log's reason
    } cases[] = {
        {"a file replaced by a larger one", true,
         [](const Tree& t) { WriteText(t.Src("b.bin"), std::string(6000, 'n')); }, "b.bin", "src/b.bin",
         "changed since the search"},
        {"a file of the same size, modified since", true, [](const Tree& t) { TouchLater(t.Src("b.bin")); },
         "b.bin", "src/b.bin", "changed since the search"},
        {"its folder became a link, with facts", true, NestedBecomesLink, "nested/one.txt",
         "outside/important/one.txt", "a link or no folder on its path, not followed: "},
        {"its folder became a link, without facts", false, NestedBecomesLink, "nested/one.txt",
         "outside/important/one.txt", "a link or no folder on its path, not followed: "},
    };
    for (int move : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(move ? "move, " : "copy, ") + c.name);
            Tree t;
            const std::string victim = t.Src(c.victim);
            // The facts must be taken before the change, since they stand for what the search saw.
            // Taken afterwards they would match the new entry and the job would have nothing to
            // refuse.
            const ZOT_FileOpFacts facts = FactsOf(victim, t.src);
            c.change(t);
            const std::string behind = t.dir / c.behind;
            const std::string before = ReadText(behind);
            ZOT_CopyCommand cmd = MakeCopy(t, move, ZOT_COPY_KEEP, {{1, victim}});
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
            // Facts go in after Init and before the job starts, one for each input in the inputs'
            // order.
            if (c.facts) ASSERT_EQ(mgr.SetFacts({facts}), 1);
            ASSERT_TRUE(RunToEnd(&mgr));
            EXPECT_EQ(mgr.IsInputDone(0), 0);
            // ReadText gives "" for a file that is not there, so a wrong path in behind would make
            // the comparison below pass with two empty texts. This check rules that out.
            EXPECT_FALSE(before.empty());
            EXPECT_EQ(ReadText(behind), before);
            EXPECT_FALSE(Exists(t.Dest(victim.substr(victim.rfind('/') + 1))))
                << "taken into the destination";
            EXPECT_TRUE(AnyLineHas(LogLines(&mgr), victim + ": ")) << "not named";
            EXPECT_TRUE(AnyLineHas(LogLines(&mgr), c.why));
        }
    }
}

// The link "chosen" is itself the root of the search, so passing through it is what the user asked
// for. This is the counterpart of the test above, where the link lies below the root and is
// refused. Input 1 is a folder, whose facts name just the search root.
TEST(ZOT_CopyManager, AnUnchangedFileBelowALinkTheUserSearchedThroughIsCopiedOrMoved) {
    for (int move : {0, 1}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Tree t;
        const ChosenThroughLink chosen(t);
        ZOT_CopyCommand cmd = MakeCopy(t, move, ZOT_COPY_KEEP, chosen.Inputs());
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
        ASSERT_EQ(mgr.SetFacts(chosen.facts), 1);
        ASSERT_TRUE(RunToEnd(&mgr));
        EXPECT_EQ(mgr.IsInputDone(0), 1);
        EXPECT_EQ(mgr.IsInputDone(1), 1);
        EXPECT_EQ(ReadText(t.Dest("one.txt")), "one\n");
        EXPECT_EQ(ReadText(t.Dest("deep/two.txt")), "two two\n");
        // The source is expected to exist after a copy, where move is 0, and to be gone after a
        // move.
        EXPECT_EQ(Exists(t.Src("nested/one.txt")), move == 0);
    }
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
    // b.bin, one.txt, inner_link and two.txt make 4 files and 5000 + 4 + 8 = 5012 bytes, shown as
    // 4.89 KB. Had the refused a.txt with its 24 bytes been counted, the line would say 5 files
    // and 4.92 KB.
    EXPECT_STREQ(line, "Copied: 4 Files, 4.89 KB");
    EXPECT_EQ(mgr.GetErrorFiles(), 1u);
}

TEST(ZOT_CopyManager, MoveAcrossTwoFileSystemsCopiesSyncsAndRemovesTheSource) {
    Tree t;
    struct stat a, b;
    const char* other = "/dev/shm";
    // Two paths lie on different file systems when their st_dev differ. With equal numbers the
    // move would be a plain rename and the test would not reach the copying path, so it is
    // skipped.
    if (stat(t.dir.Path().c_str(), &a) != 0 || stat(other, &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "this machine has no second file system at /dev/shm beside the temporary folder";
    char pattern[] = "/dev/shm/trovix-move-XXXXXX";
    // mkdtemp writes the name it chose over the X's, which is why pattern is a writable array and
    // dest is set after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dest = pattern;
    ZOT_CopyCommand cmd = MakeCopy(t, 1, ZOT_COPY_KEEP,
                                   {{1, t.Src("b.bin")}, {0, t.Src("nested")}, {1, t.Src("link_out")}, {1, t.Src("setuid.sh")}});
    cmd.SetDestDir(dest.c_str());
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd, nullptr), 1);
    bool ended = RunToEnd(&mgr);
    // The results are read into variables and the folder is removed before any of them is checked.
    // An ASSERT that fails returns at once, and the folder in /dev/shm, which is outside the Tree,
    // would then stay behind.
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
    // link_out was moved as a link, so removing the source must not have touched the file it
    // points to.
    EXPECT_EQ(ReadText(t.outside + "/target.txt"), "outside target\n");
}

TEST(ZOT_CopyManager, AFolderIsNeverCopiedIntoItself) {
    Tree t;
    ZOT_CopyCommand cmd = MakeCopy(t, 0, ZOT_COPY_KEEP, {{0, t.src}});
    // The destination now lies below the input. A copy that went ahead would make nested/src
    // inside src and then meet its own output while walking the source.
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
    // Root may open a file of mode 0000, so the job runs under an account that may not. That
    // account has to get to the files, hence the Tree root of 0755 above; dest is 0777, so a
    // failure to write there cannot be taken for the expected failure to read.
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

// Runs check with a destination folder: t.dest itself, or (otherFs) a tmpfs of the given size (see
// WithTmpfsAt).
void WithDest(const Tree& t, bool otherFs, const char* size,
              const std::function<std::string(const std::string&)>& check) {
    // Without otherFs the check runs in this process and its text is compared here. With otherFs
    // it runs in a child process whose mount is not seen from outside, so a check must read
    // whatever it wants to know about dest itself, before it returns. The folder "other" is made
    // by WithTmpfsAt and must not exist yet.
    if (!otherFs) {
        EXPECT_EQ(check(t.dest), "");
        return;
    }
    const std::string mnt = t.dir / "other";
    WithTmpfsAt(mnt, size, [&] { return check(mnt); });
}

// Runs a copy or move job of the inputs into dest to its end ("" when it ran).
std::string RunJob(ZOT_CopyManager* mgr, const std::string& dest, int move, uint32_t overwrite,
                   const std::vector<std::pair<uint32_t, std::string>>& inputs) {
    // The command lives just as long as this call. That is enough because RunToEnd has waited for
    // the job and stopped it before the return; callers go on to ask the manager, not the command.
    ZOT_CopyCommand cmd;
    cmd.SetMove(move);
    cmd.SetOverwriteMode(overwrite);
    cmd.SetDestDir(dest.c_str());
    AddInputs(cmd.GetInputs(), inputs);
    // An empty result says that the job came to its end, not that the inputs were taken: a job
    // whose inputs were all refused gives "" too. Callers have to ask IsInputDone and read the
    // log.
    if (!mgr->Init(&cmd, nullptr) || !RunToEnd(mgr)) return "the job did not run";
    return "";
}

std::string Lines(ZOT_CopyManager* mgr) {
    std::string all;
    for (const std::string& line : LogLines(mgr))
        all += line + "\n";
    return all;
}

// A copy or move job, to the same file system or to another.
struct JobCase {
    const char* name;
    int move;
    bool otherFs;
};

// Replace applies to what was in the destination before the job, not to what an earlier input of
// the same job put there. Inputs 0 and 1 both want dest/x.txt, and inputs 2 and 3 both bring
// sub/z.txt, so the first of each pair wins. Were the second to win in a move, the first file
// would be lost at both ends.
TEST(ZOT_CopyManager, TwoInputsOfOneNameNeverReplaceEachOtherWithReplaceOn) {
    const JobCase cases[] = {{"copy", 0, false},
                             {"move", 1, false},
                             {"copy to another file system", 0, true},
                             {"move to another file system", 1, true}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        // mkdir makes one level at a time, so "a" and "b" stand in the list before "a/sub" and
        // "b/sub".
        for (const char* dir : {"a", "b", "c", "a/sub", "b/sub"})
            mkdir((t.dir / dir).c_str(), 0755);
        WriteText(t.dir / "a/x.txt", "A: quarterly numbers\n");
        WriteText(t.dir / "b/x.txt", "B: draft\n");
        WriteText(t.dir / "a/sub/z.txt", "A's z\n");
        WriteText(t.dir / "b/sub/z.txt", "B's z\n");
        WriteText(t.dir / "c/a.txt", "replaces what was there\n");
        WithDest(t, c.otherFs, "1m", [&](const std::string& dest) -> std::string {
            // A freshly mounted tmpfs is empty and lacks the Tree's a.txt, so it is written here
            // for both kinds of destination.
            WriteText(dest + "/a.txt", "keep me\n");
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, dest, c.move, ZOT_COPY_OVERWRITE,
                                     {{1, t.dir / "a/x.txt"},
                                      {1, t.dir / "b/x.txt"},
                                      {0, t.dir / "a/sub"},
                                      {0, t.dir / "b/sub"},
                                      {1, t.dir / "c/a.txt"}});
            if (!ran.empty()) return ran;
            if (ReadText(dest + "/x.txt") != "A: quarterly numbers\n")
                return "x.txt holds " + ReadText(dest + "/x.txt");
            if (ReadText(dest + "/sub/z.txt") != "A's z\n")
                return "sub/z.txt holds " + ReadText(dest + "/sub/z.txt");
            // Replace still covers what was there before the job.
            if (ReadText(dest + "/a.txt") != "replaces what was there\n") return "a.txt was not replaced";
            // The later inputs of a taken name stay where they are, undone, named in the log.
            if (ReadText(t.dir / "b/x.txt") != "B: draft\n" || ReadText(t.dir / "b/sub/z.txt") != "B's z\n")
                return "a later input of the same name left its place";
            if (mgr.IsInputDone(1) || mgr.IsInputDone(3)) return "a refused input counted as done";
            if (!mgr.IsInputDone(0) || !mgr.IsInputDone(2) || !mgr.IsInputDone(4))
                return "an input failed:\n" + Lines(&mgr);
            // "a/sub" was the first folder of its name and nothing in it was refused, so a move
            // must have taken the folder itself away too.
            if (c.move && (Exists(t.dir / "a/x.txt") || Exists(t.dir / "a/sub")))
                return "a moved input stayed";
            if (!AnyLineHas(LogLines(&mgr), t.dir / "b/x.txt: another input of this job took its name"))
                return "the refusal was not named:\n" + Lines(&mgr);
            return "";
        });
    }
}

// An input that still waits in the destination must not be lost to an earlier input of its name.
// Input 0 would land on dest/x.txt, which is input 1; input 2, the folder d, merges into dest/d,
// where y.txt is input 3. Both arrivals have to be refused although Replace is on.
TEST(ZOT_CopyManager, ReplaceNeverReplacesAnInputThatLiesInTheDestination) {
    const JobCase cases[] = {{"copy", 0, false},
                             {"move", 1, false},
                             {"copy to another file system", 0, true},
                             {"move to another file system", 1, true}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        mkdir((t.dir / "a").c_str(), 0755);
        mkdir((t.dir / "a/d").c_str(), 0755);
        WriteText(t.dir / "a/x.txt", "A\n");
        WriteText(t.dir / "a/d/y.txt", "A's y\n");
        WriteText(t.dir / "a/d/new.txt", "new\n");
        WithDest(t, c.otherFs, "1m", [&](const std::string& dest) -> std::string {
            // The inputs that wait in the destination: a file of the same name, and a file inside a
            // folder that a folder input merges into.
            mkdir((dest + "/d").c_str(), 0755);
            WriteText(dest + "/x.txt", "B\n");
            WriteText(dest + "/d/y.txt", "B's y\n");
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(
                &mgr, dest, c.move, ZOT_COPY_OVERWRITE,
                {{1, t.dir / "a/x.txt"}, {1, dest + "/x.txt"}, {0, t.dir / "a/d"}, {1, dest + "/d/y.txt"}});
            if (!ran.empty()) return ran;
            if (ReadText(dest + "/x.txt") != "B\n") return "the input x.txt was replaced:\n" + Lines(&mgr);
            // The input d/y.txt stays whole: where it was, or (moved itself) in the destination.
            if (ReadText(dest + "/d/y.txt") != "B's y\n" && ReadText(dest + "/y.txt") != "B's y\n")
                return "the input d/y.txt was replaced:\n" + Lines(&mgr);
            // The refused sources stay where they are, named.
            if (ReadText(t.dir / "a/x.txt") != "A\n" || ReadText(t.dir / "a/d/y.txt") != "A's y\n")
                return "a refused source left its place";
            // Input 2 is a folder with two files, and new.txt has nothing in its way. The refusal
            // of y.txt alone is enough to leave the whole folder input undone.
            if (mgr.IsInputDone(0) || mgr.IsInputDone(2)) return "a refused input counted as done";
            if (!AnyLineHas(LogLines(&mgr), t.dir / "a/x.txt: the destination entry of its name is an input"))
                return "the refusal was not named:\n" + Lines(&mgr);
            return "";
        });
    }
}

TEST(ZOT_CopyManager, AReplaceMoveOntoAnotherNameOfTheSameFileIsRefused) {
    Tree t;
    // Both paths now name one inode. A rename between two names of the same file does nothing and
    // still reports success, so a move relying on it would count as done while the source name
    // stays. The job has to notice the case and refuse it.
    ASSERT_EQ(link(t.Src("b.bin").c_str(), t.Dest("b.bin").c_str()), 0);
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(RunJob(&mgr, t.dest, 1, ZOT_COPY_OVERWRITE, {{1, t.Src("b.bin")}}), "");
    EXPECT_EQ(mgr.IsInputDone(0), 0);
    EXPECT_TRUE(Exists(t.Src("b.bin")));
    EXPECT_TRUE(
        AnyLineHas(LogLines(&mgr), t.Src("b.bin") + ": the destination entry of its name is this same file"))
        << Lines(&mgr);
}

TEST(ZOT_CopyManager, AReplaceMergeKeepsTheModeAndTimesOfAFolderThatWasThere) {
    const JobCase cases[] = {{"copy", 0, false}, {"move to another file system", 1, true}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        WithDest(t, c.otherFs, "1m", [&](const std::string& dest) -> std::string {
            const std::string priv = dest + "/nested";
            // The source folder has mode 0777. A merge that handed its mode on would open this
            // private folder, and with it the way to secret.txt, to other accounts.
            mkdir(priv.c_str(), 0700);
            chmod(priv.c_str(), 0700);
            WriteText(priv + "/secret.txt", "secret\n", 0600);
            // The source folder's times are old: a merge must not give them to the folder that was there.
            struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            // The old time is a marker: the job itself changes the destination folder's time by
            // adding entries, so the check below asks only that the time is not this one.
            utimensat(AT_FDCWD, t.Src("nested").c_str(), times, 0);
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, dest, c.move, ZOT_COPY_OVERWRITE, {{0, t.Src("nested")}});
            if (!ran.empty()) return ran;
            struct stat st;
            if (stat(priv.c_str(), &st) != 0) return "the folder is gone";
            if ((st.st_mode & 07777) != 0700)
                return "the private folder is now " + std::to_string(st.st_mode & 07777);
            if (st.st_mtim.tv_sec == 1000000000) return "the folder took the source's times";
            if (ReadText(priv + "/one.txt") != "one\n") return "the merge did not happen:\n" + Lines(&mgr);
            return "";
        });
    }
}

// An access list in the kernel's xattr form: user::rw- user:daemon:r-- group::--- mask::r-- other::---.
std::string AclBytes() {
    std::string v;
    auto put16 = [&](uint16_t x) { v.append(reinterpret_cast<const char*>(&x), 2); };
    auto put32 = [&](uint32_t x) { v.append(reinterpret_cast<const char*>(&x), 4); };
    // After this 4-byte head come five entries of 2 + 2 + 4 = 8 bytes, so the list is 44 bytes
    // long. The entry for user and the one for mask give the mode bits 6 and 4 and other gives 0,
    // which is 0640, the mode the tests give the file that gets the list.
    put32(2);
    for (auto [tag, perm, id] : {std::tuple<uint16_t, uint16_t, uint32_t>{0x01, 6, 0xFFFFFFFF},
                                 {0x02, 4, 1},
                                 {0x04, 0, 0xFFFFFFFF},
                                 {0x10, 4, 0xFFFFFFFF},
                                 {0x20, 0, 0xFFFFFFFF}}) {
        put16(tag);
        put16(perm);
        put32(id);
    }
    return v;
}

std::string Xattr(const std::string& path, const char* name) {
    char buf[256];
    // Any failure gives "(none)": an attribute that is missing, a path that is missing, or a value
    // larger than the buffer. The values used here, 44 and 5 bytes, fit. A link's own attributes
    // are read, not those of its target.
    ssize_t n = lgetxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? std::string("(none)") : std::string(buf, static_cast<size_t>(n));
}

TEST(ZOT_CopyManager, ToAnotherFileSystemOwnerAttributesAclsTimesHolesAndHardLinksStay) {
    const JobCase cases[] = {{"copy to another file system", 0, true},
                             {"move to another file system", 1, true}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string in = t.Src("keep");
        mkdir(in.c_str(), 0755);
        mkdir((in + "/shared").c_str(), 0750);
        mkdir((in + "/linked").c_str(), 0755);
        WriteText(in + "/acl.txt", "for daemon only\n", 0640);
        const std::string acl = AclBytes();
        // The file system of the temporary folder has to support access lists and user attributes;
        // if it does not, the test fails here and not in the copy.
        ASSERT_EQ(setxattr((in + "/acl.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                  0)
            << strerror(errno);
        ASSERT_EQ(setxattr((in + "/acl.txt").c_str(), "user.comment", "hello", 5, 0), 0) << strerror(errno);
        ASSERT_EQ(setxattr((in + "/shared").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0),
                  0);
        WriteText(in + "/owned.txt", "nobody's\n", 0600);
        const bool root = geteuid() == 0;
        // Giving a file to another account takes root's rights. Without them the file keeps its
        // owner, and the owner check further down is left out as well.
        if (root) ASSERT_EQ(chown((in + "/owned.txt").c_str(), 65534, 65534), 0);
        // 1 MiB of data in a 64 MiB file: the 8 MiB destination holds it only with its holes kept.
        {
            int fd = open((in + "/sparse.bin").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            std::string mib(1 << 20, 's');
            ASSERT_EQ(pwrite(fd, mib.data(), mib.size(), 0), static_cast<ssize_t>(mib.size()));
            // The file grows from 1 MiB to 64 MiB without data being written, so the last 63 MiB
            // are a hole that takes no blocks.
            ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
            close(fd);
        }
        WriteText(in + "/one.txt", "one of two names\n");
        // The second name lies in another folder of the same input, so the job has to remember the
        // file across folders to join the two names again.
        ASSERT_EQ(link((in + "/one.txt").c_str(), (in + "/linked/one-again.txt").c_str()), 0);
        struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, (in + "/acl.txt").c_str(), old, 0);
        utimensat(AT_FDCWD, (in + "/shared").c_str(), old, 0);
        WithDest(t, c.otherFs, "8m", [&](const std::string& dest) -> std::string {
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, dest, c.move, ZOT_COPY_KEEP, {{0, in}});
            if (!ran.empty()) return ran;
            if (!mgr.IsInputDone(0)) return "the input was not done:\n" + Lines(&mgr);
            const std::string out = dest + "/keep";
            if (Xattr(out + "/acl.txt", "system.posix_acl_access") != acl) return "the access list was lost";
            if (Xattr(out + "/acl.txt", "user.comment") != "hello") return "user.comment was lost";
            if (Xattr(out + "/shared", "system.posix_acl_default") != acl) return "the default list was lost";
            struct stat st;
            if (lstat((out + "/acl.txt").c_str(), &st) != 0 || (st.st_mode & 07777) != 0640)
                return "the mode of acl.txt changed";
            if (st.st_mtim.tv_sec != 1000000000) return "the times of acl.txt changed";
            if (lstat((out + "/shared").c_str(), &st) != 0 || st.st_mtim.tv_sec != 1000000000)
                return "the times of the folder changed";
            if (root &&
                (lstat((out + "/owned.txt").c_str(), &st) != 0 || st.st_uid != 65534 || st.st_gid != 65534))
                return "the owner of owned.txt changed";
            // st_blocks counts units of 512 bytes. The file must keep its full length of 64 MiB
            // while taking at most 4 MiB, which leaves room above the 1 MiB of real data but none
            // for a hole that was filled with zeros.
            if (lstat((out + "/sparse.bin").c_str(), &st) != 0 || st.st_size != (64 << 20) ||
                st.st_blocks * 512 > (4 << 20))
                return "the sparse file takes " + std::to_string(st.st_blocks * 512) + " bytes";
            struct stat a, b;
            // Both names lie on the one destination file system, so equal inode numbers are enough
            // to show that they are one file.
            if (lstat((out + "/one.txt").c_str(), &a) != 0 ||
                lstat((out + "/linked/one-again.txt").c_str(), &b) != 0 || a.st_ino != b.st_ino)
                return "the two names of one file became two files";
            if (c.move && Exists(in)) return "the source stayed:\n" + Lines(&mgr);
            return "";
        });
    }
}

// Two names of one file given as two inputs of one job (or one of them inside a folder that is an input)
// arrive as one file with two names, as when both are inside one input.
TEST(ZOT_CopyManager, HardLinksAmongTheInputsOfOneJobStayOneFileOnAnotherFileSystem) {
    const struct Case {
        const char* name;
        int move;
        bool inFolder; // the first name lies in a folder given as the first input
    } cases[] = {{"copy of two files", 0, false},
                 {"move of two files", 1, false},
                 {"copy of a folder and a file", 0, true},
                 {"move of a folder and a file", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        // The first name is either a file input of its own or a file inside the folder input
        // nested. The second name, again.txt, lies directly in src and is given as a separate
        // input in both forms.
        const std::string first = c.inFolder ? t.Src("nested/one.txt") : t.Src("a.txt");
        const std::string second = t.Src("again.txt");
        ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
        const std::string text = ReadText(first);
        const std::pair<uint32_t, std::string> firstInput =
            c.inFolder ? std::pair<uint32_t, std::string>{0, t.Src("nested")}
                       : std::pair<uint32_t, std::string>{1, first};
        WithDest(t, true, "1m", [&](const std::string& dest) -> std::string {
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, dest, c.move, ZOT_COPY_KEEP, {firstInput, {1, second}});
            if (!ran.empty()) return ran;
            if (!mgr.IsInputDone(0) || !mgr.IsInputDone(1)) return "an input was not done:\n" + Lines(&mgr);
            const std::string landed = dest + (c.inFolder ? "/nested/one.txt" : "/a.txt");
            struct stat a, b;
            if (lstat(landed.c_str(), &a) != 0 || lstat((dest + "/again.txt").c_str(), &b) != 0)
                return "a name did not arrive:\n" + Lines(&mgr);
            // Equal inodes show that the two names belong together. A link count of exactly 2 also
            // shows that no third name, such as one used while writing, is left on the file.
            if (a.st_ino != b.st_ino || a.st_nlink != 2)
                return "the two names became two files (links " + std::to_string(a.st_nlink) + ")";
            if (ReadText(dest + "/again.txt") != text) return "the content changed";
            if (c.move && (Exists(first) || Exists(second))) return "a source name stayed:\n" + Lines(&mgr);
            // A copy must leave both source names with their text. The move is checked one line
            // earlier, where neither name may remain.
            if (!c.move && (ReadText(first) != text || ReadText(second) != text))
                return "the copy took a source";
            return "";
        });
    }
}

TEST(ZOT_CopyManager, AttributesAFileSystemCannotHoldFailAMoveAndNarrowACopy) {
    Tree t;
    const std::string file = t.Src("acl.txt");
    WriteText(file, "for daemon only\n", 0640);
    const std::string acl = AclBytes();
    ASSERT_EQ(setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << strerror(errno);
    ASSERT_EQ(setxattr(file.c_str(), "user.comment", "hello", 5, 0), 0) << strerror(errno);
    const std::string mnt = t.dir / "other";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    // A ramfs holds no extended attributes at all.
    auto outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // WithDest would mount a tmpfs, so this test sets up its own mount. The folder was made
        // before the child process started, and the mount is seen in that child alone.
        if (mount("ramfs", mnt.c_str(), "ramfs", 0, nullptr) != 0)
            return "cannot mount a ramfs: " + std::string(strerror(errno));
        // The move comes first because it must leave the source whole and the destination empty.
        // The copy after it uses the same file and the same mount and depends on both.
        ZOT_CopyManager move(nullptr, nullptr, nullptr);
        std::string ran = RunJob(&move, mnt, 1, ZOT_COPY_KEEP, {{1, file}});
        if (!ran.empty()) return ran;
        if (move.IsInputDone(0) || ReadText(file) != "for daemon only\n" || Exists(mnt + "/acl.txt"))
            return "the move went on without the attributes:\n" + Lines(&move);
        if (!AnyLineHas(LogLines(&move), file + ": cannot keep the extended attributes") ||
            !AnyLineHas(LogLines(&move), file + ": not moved"))
            return "the move did not say why:\n" + Lines(&move);
        ZOT_CopyManager copy(nullptr, nullptr, nullptr);
        ran = RunJob(&copy, mnt, 0, ZOT_COPY_KEEP, {{1, file}});
        if (!ran.empty()) return ran;
        // The content arrives, yet the input counts as undone, because something of the file was
        // lost on the way. For the move the same loss is a reason to stop, since removing the
        // source would destroy the last copy of the attributes.
        if (copy.IsInputDone(0)) return "the copy without its attributes counted as whole";
        if (ReadText(mnt + "/acl.txt") != "for daemon only\n") return "the copy did not arrive";
        // Without the access list the group would read it through the mode's mask bits: not at all now.
        if ((ModeOf(mnt + "/acl.txt") & 07777) != 0600)
            return "the copy's mode is " + std::to_string(ModeOf(mnt + "/acl.txt") & 07777);
        if (!AnyLineHas(LogLines(&copy), file + ": copied without the extended attributes"))
            return "the loss was not named:\n" + Lines(&copy);
        return "";
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

TEST(ZOT_CopyManager, AMoveToAnotherFileSystemNeverCrossesAMountPointInsideItsSource) {
    Tree t;
    const std::string mnt = t.Src("nested/mnt");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    WithDest(t, true, "1m", [&](const std::string& dest) -> std::string {
        // The inner mount is made inside the check, so that it shares the namespace with the
        // destination's tmpfs. The job then sees three file systems: the source's, the
        // destination's and the one at nested/mnt.
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) return "cannot mount the inner tmpfs";
        WriteText(mnt + "/other-fs.txt", "on a file system of its own\n");
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        std::string ran = RunJob(&mgr, dest, 1, ZOT_COPY_KEEP, {{0, t.Src("nested")}});
        if (!ran.empty()) return ran;
        if (mgr.IsInputDone(0)) return "the move counted as whole";
        if (ReadText(mnt + "/other-fs.txt") != "on a file system of its own\n")
            return "the mounted file system was emptied";
        if (Exists(dest + "/nested/mnt/other-fs.txt")) return "the mount point was crossed";
        // The mount point holds back just itself: the file beside it must have gone over, with its
        // source removed, even though the input as a whole is undone.
        if (ReadText(dest + "/nested/one.txt") != "one\n" || Exists(t.Src("nested/one.txt")))
            return "the rest did not move:\n" + Lines(&mgr);
        if (!AnyLineHas(LogLines(&mgr), mnt + ": mount point, not crossed"))
            return "not named:\n" + Lines(&mgr);
        return "";
    });
}

// On one file system a folder goes by renames, which would take a file system mounted inside it along:
// the mount point stays where it is and is named, as when the move copies to another file system.
TEST(ZOT_CopyManager, AMoveOnOneFileSystemLeavesAMountPointInsideItsSourceWhereItIs) {
    const struct Case {
        const char* name;
        const char* mountAt; // below src
    } cases[] = {{"mounted in the moved folder", "nested/mnt"}, {"mounted deeper", "nested/deep/mnt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string mnt = t.Src(c.mountAt);
        // Only mnt is another file system here; t.dest shares one with the source. A single rename
        // of nested would be possible and quick, and is what the job must not do.
        WithTmpfsAt(mnt, "1m", [&]() -> std::string {
            WriteText(mnt + "/other-fs.txt", "on a file system of its own\n");
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, t.dest, 1, ZOT_COPY_KEEP, {{0, t.Src("nested")}});
            if (!ran.empty()) return ran;
            if (ReadText(mnt + "/other-fs.txt") != "on a file system of its own\n")
                return "the mount point went along:\n" + Lines(&mgr);
            if (Exists(t.Dest(std::string(c.mountAt) + "/other-fs.txt"))) return "the mount point moved";
            if (mgr.IsInputDone(0)) return "the move counted as whole";
            // In the second case deep holds the mount point and has to stay, while the file
            // two.txt in it still moves. That shows the job going down entry by entry as far as
            // needed.
            if (ReadText(t.Dest("nested/one.txt")) != "one\n" || Exists(t.Src("nested/one.txt")) ||
                ReadText(t.Dest("nested/deep/two.txt")) != "two two\n")
                return "the rest did not move:\n" + Lines(&mgr);
            if (!AnyLineHas(LogLines(&mgr), mnt + ": mount point, not crossed"))
                return "not named:\n" + Lines(&mgr);
            return "";
        });
    }
}

TEST(ZOT_CopyManager, TheTotalsOfAJobCountWhatItTakesAndAMoveLeavesWhatIsBehindAMountPoint) {
    // nested has one.txt, inner_link and deep/two.txt, so a move takes 3 files, the 2 folders
    // nested and deep, and 4 + 8 = 12 bytes; the mount point is not counted as a folder. A copy
    // adds x.bin and sub/y.txt, which makes 5 files, the folders mnt and sub, which makes 4, and
    // 3005 bytes, which makes 3017.
    ForEachMountedCase({{"move, mounted in the moved folder", 1, "nested/mnt", 3, 2, 12},
                        {"move, mounted deeper", 1, "nested/deep/mnt", 3, 2, 12},
                        {"copy, which crosses it", 0, "nested/mnt", 5, 4, 3017}},
                       [](const MountedCase& c, const Tree& t, const std::string&) -> std::string {
                           ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
                           std::string ran = RunJob(&mgr, t.dest, c.move, ZOT_COPY_KEEP, {{0, t.Src("nested")}});
                           if (!ran.empty()) return ran;
                           const std::string totals = TotalsOf(&mgr), want = TotalsText(c.files, c.dirs, c.bytes);
                           if (totals != want) return "the totals are " + totals + ", the job takes " + want;
                           // What the totals say is what the job did: the mount's files went with a copy only.
                           if (Exists(t.Dest(std::string(c.mountAt) + "/x.bin")) != !c.move)
                               return "the mount's files went otherwise:\n" + Lines(&mgr);
                           return "";
                       });
}

// "Moved: N Files" says what moved. A folder that stays because something in it stays is moved entry by
// entry; a folder in it without such an entry goes by one rename and takes its files along.
TEST(ZOT_CopyManager, TheProgressLineOfAMoveOnOneFileSystemCountsTheFilesThatMovedWhenSomethingStays) {
    // nested: one.txt (4 bytes), inner_link, deep/two.txt (8 bytes), and what stays beside them.
    const struct Case {
        const char* name;
        const char* stays; // below src: a FIFO or a mount point; null: nothing
        bool mount;
    } cases[] = {{"nothing stays", nullptr, false},
                 {"a FIFO stays", "nested/pipe", false},
                 {"a mount point stays", "nested/mnt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        // The check is kept apart from the set-up because the mount case has to run it inside the
        // child process, where the mount can be seen, while the other two cases run it here.
        const auto check = [&]() -> std::string {
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, t.dest, 1, ZOT_COPY_KEEP, {{0, t.Src("nested")}});
            if (!ran.empty()) return ran;
            if (ReadText(t.Dest("nested/deep/two.txt")) != "two two\n") return "deep did not move:\n" + Lines(&mgr);
            // stays is null when nothing stays, and then the input must be done (1); with a FIFO
            // or a mount point named it must be undone (0).
            if (mgr.IsInputDone(0) != !c.stays) return "the input counted as done: " + std::to_string(mgr.IsInputDone(0));
            char line[260];
            mgr.BuildProgressString(line, sizeof line);
            // The line is the same in all three cases: one.txt, inner_link and two.txt are 3 files
            // with 4 + 8 = 12 bytes. It must not depend on whether the folder went by one rename
            // or piece by piece, nor count the entry that stayed.
            if (std::string(line) != "Moved: 3 Files, 12 Bytes") return std::string("the progress line says ") + line;
            return "";
        };
        if (c.mount) {
            WithTmpfsAt(t.Src(c.stays), "1m", [&]() -> std::string {
                WriteText(t.Src(c.stays) + "/other-fs.txt", "stays\n");
                return check();
            });
            continue;
        }
        if (c.stays) ASSERT_EQ(mkfifo(t.Src(c.stays).c_str(), 0644), 0) << strerror(errno);
        EXPECT_EQ(check(), "");
    }
}

// The hidden entries in a folder (what a job writes before an entry gets its name).
std::vector<std::string> HiddenIn(const std::string& dir) {
    std::vector<std::string> hidden;
    // The iterator leaves out "." and "..", so each name found here is a real entry. It throws
    // when dir is missing, so callers pass a folder that exists.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') hidden.push_back(e.path().filename().string());
    return hidden;
}

TEST(ZOT_CopyManager, AJobKilledHalfWayLeavesNoEntryUnderItsNameAndTheNextJobClearsWhatItLeft) {
    const JobCase cases[] = {{"copy", 0, false}, {"move to another file system", 1, true}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        mkdir(t.Src("many").c_str(), 0755);
        // Each file is 1000 bytes of one letter, "a" for f0 up to "t" for f19, so a file that is
        // cut short or holds another's content is noticed.
        for (int i = 0; i < 20; ++i)
            WriteText(t.Src("many/f") + std::to_string(i), std::string(1000, 'a' + i % 26));
        WithDest(t, c.otherFs, "1m", [&](const std::string& dest) -> std::string {
            // The job runs in a process of its own, slowly (one entry each 250 ms: five seconds for all, so
            // a loaded machine still kills it half way), and is killed once it has written two files.
            pid_t job = fork();
            if (job == 0) {
                ZOT_CopyCommand cmd;
                cmd.SetMove(c.move);
                cmd.SetOverwriteMode(ZOT_COPY_KEEP);
                cmd.SetDestDir(dest.c_str());
                cmd.SetFileDelay(250);
                cmd.GetInputs()->AddItemToTail(0u, t.Src("many").c_str());
                ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
                if (mgr.Init(&cmd, nullptr)) RunToEnd(&mgr);
                // _exit ends the child without the exit handlers and without writing out buffers
                // it copied from the test process, which would otherwise act a second time.
                _exit(0);
            }
            if (job < 0) return "fork failed";
            const bool started = test_wait::WaitFor(
                [&] {
                    // Files are counted in the hidden entries and also in "many". A job that wrote
                    // straight under the final name is thus caught in the act as well, and fails
                    // on the next check instead of running into the time limit.
                    std::vector<std::string> written = HiddenIn(dest);
                    written.push_back("many");
                    for (const std::string& h : written) {
                        std::error_code ec;
                        // With an error code, an entry that is no folder or has just gone away is
                        // passed over; without one the iterator would throw while the job is still
                        // working.
                        auto it = std::filesystem::directory_iterator(dest + "/" + h, ec);
                        if (!ec && std::distance(it, std::filesystem::directory_iterator()) >= 2) return true;
                    }
                    return false;
                },
                test_wait::kPatience);
            // SIGKILL cannot be caught, so the job gets no chance to tidy up. waitpid then makes
            // sure that it has ended before the disk is looked at, and this is done even when the
            // wait above failed, so that no child is left running.
            kill(job, SIGKILL);
            waitpid(job, nullptr, 0);
            if (!started) return "the job never wrote two files";
            if (Exists(dest + "/many")) return "the killed job left a folder under its name";
            if (HiddenIn(dest).empty())
                return "the killed job left nothing hidden (the test did not catch it)";
            // This holds for the move too: a source that had already been removed would read as ""
            // and fail here, so a move may not delete files one at a time while the folder is
            // still incomplete.
            for (int i = 0; i < 20; ++i)
                if (ReadText(t.Src("many/f") + std::to_string(i)) != std::string(1000, 'a' + i % 26))
                    return "a source file changed";
            // The retry is not refused: it clears what the killed job left and does the job.
            ZOT_CopyManager retry(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&retry, dest, c.move, ZOT_COPY_KEEP, {{0, t.Src("many")}});
            if (!ran.empty()) return ran;
            if (!retry.IsInputDone(0)) return "the retry failed:\n" + Lines(&retry);
            // The retry has to recognise the hidden leftovers of a job that no longer runs and
            // remove them, not merely write beside them.
            if (!HiddenIn(dest).empty())
                return "what the killed job left is still there: " + HiddenIn(dest)[0];
            // Clearing it is no work of the retry's: it counts the files it copied, no more.
            if (retry.GetCopyFiles() != 20)
                return "the retry counted " + std::to_string(retry.GetCopyFiles()) + " files";
            for (int i = 0; i < 20; ++i)
                if (ReadText(dest + "/many/f" + std::to_string(i)) != std::string(1000, 'a' + i % 26))
                    return "the retry's copy is not whole";
            if ((ModeOf(dest + "/many") & 07777) != 0755) return "the folder's mode is not the source's";
            return "";
        });
    }
}

TEST(ZOT_CopyManager, AFailedReplaceMovePutsBackWhatItReplaced) {
    Tree t;
    mkdir(t.Src("big").c_str(), 0755);
    // Three files of 100 KiB need 300 KiB, but the destination holds 160. One fits and the second,
    // at 200 KiB, does not, so the job fails after it has begun and has something to undo.
    for (const char* name : {"one", "two", "three"})
        WriteText(t.Src("big/") + name, std::string(100 * 1024, 'n'));
    WithDest(t, true, "160k", [&](const std::string& dest) -> std::string {
        mkdir((dest + "/big").c_str(), 0755);
        // The old files hold "old one", "old two" and "old three", short texts that differ from
        // each other, so the checks can tell a file put back under the wrong name from one that is
        // right.
        for (const char* name : {"one", "two", "three"})
            WriteText(dest + "/big/" + name, std::string("old ") + name);
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        std::string ran = RunJob(&mgr, dest, 1, ZOT_COPY_OVERWRITE, {{0, t.Src("big")}});
        if (!ran.empty()) return ran;
        if (mgr.IsInputDone(0)) return "the move counted as done";
        if (!AnyLineHas(LogLines(&mgr), "not moved")) return "the failure was not named:\n" + Lines(&mgr);
        for (const char* name : {"one", "two", "three"}) {
            if (ReadText(dest + "/big/" + name) != std::string("old ") + name)
                return std::string(name) + " holds the new content after the failed move";
            if (ReadText(t.Src("big/") + name) != std::string(100 * 1024, 'n')) return "a source changed";
        }
        // What was set aside to be put back has to be gone from the folder as well, not only
        // restored under its name.
        if (!HiddenIn(dest + "/big").empty()) return "left behind: " + HiddenIn(dest + "/big")[0];
        return "";
    });
}

ino_t InodeOf(const std::string& path) {
    struct stat st;
    // 0 stands for an entry that is not there. The numbers taken before a move come from files
    // that exist, so a file missing afterwards cannot pass as equal.
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(ZOT_CopyManager, AMoveOnOneFileSystemRenamesAndNeverCopiesData) {
    struct Case {
        const char* name;
        bool fifo;  // the folder holds a special file (it stays)
        bool merge; // a folder of its name is in the destination (Replace merges into it)
    } cases[] = {{"a folder holding a FIFO", true, false},
                 {"Replace onto a folder of its name", false, true},
                 {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        if (c.fifo) ASSERT_EQ(mkfifo(t.Src("nested/deep/pipe").c_str(), 0644), 0);
        if (c.merge) {
            // The mode 0700 differs from the 0777 of the source folder, so a merge that passed the
            // source's mode on would show.
            mkdir(t.Dest("nested").c_str(), 0700);
            WriteText(t.Dest("nested/theirs.txt"), "was there\n");
            WriteText(t.Dest("nested/one.txt"), "old one\n");
        }
        // The numbers are taken before the job, while the files still lie at the source. A rename
        // keeps the inode, and a copy would get a new one while the old file still exists.
        const ino_t one = InodeOf(t.Src("nested/one.txt")), two = InodeOf(t.Src("nested/deep/two.txt"));
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        ASSERT_EQ(
            RunJob(&mgr, t.dest, 1, c.merge ? ZOT_COPY_OVERWRITE : ZOT_COPY_KEEP, {{0, t.Src("nested")}}),
            "");
        // The same inodes: renamed, not copied.
        EXPECT_EQ(InodeOf(t.Dest("nested/one.txt")), one) << Lines(&mgr);
        EXPECT_EQ(InodeOf(t.Dest("nested/deep/two.txt")), two) << Lines(&mgr);
        EXPECT_TRUE(IsLink(t.Dest("nested/inner_link")));
        EXPECT_FALSE(Exists(t.Src("nested/one.txt")));
        EXPECT_FALSE(Exists(t.Src("nested/deep/two.txt")));
        if (c.merge) {
            EXPECT_EQ(ReadText(t.Dest("nested/theirs.txt")), "was there\n");
            EXPECT_EQ((ModeOf(t.Dest("nested")) & 07777), 0700u) << "the merged folder's mode changed";
        }
        // The FIFO keeps nested and deep at the source, so the input is undone; without it nothing
        // remains and the source folder itself must be gone.
        if (c.fifo) {
            EXPECT_TRUE(S_ISFIFO(ModeOf(t.Src("nested/deep/pipe"))));
            EXPECT_FALSE(Exists(t.Dest("nested/deep/pipe")));
            EXPECT_TRUE(
                AnyLineHas(LogLines(&mgr), t.Src("nested/deep/pipe") + ": not a file, link or folder"));
            EXPECT_EQ(mgr.IsInputDone(0), 0);
        } else {
            EXPECT_EQ(mgr.IsInputDone(0), 1) << Lines(&mgr);
            EXPECT_FALSE(Exists(t.Src("nested")));
        }
    }
}

TEST(ZOT_CopyManager, ADestinationInsideTheSourceIsRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        bool viaLink; // the destination is reached through a link into the source
    } cases[] = {{"a path below the source", false}, {"a path through a link into the source", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        // Neither newdir nor deeper exists, so the path cannot be resolved as a whole. The job has
        // to see from the part that exists that it leads into the source, and it must do so before
        // it creates the missing folders.
        std::string dest = t.Src("nested/newdir/deeper");
        if (c.viaLink) {
            ASSERT_EQ(symlink(t.Src("nested").c_str(), (t.dir / "lnk").c_str()), 0);
            // As text this path does not begin with the source's path; that it leads inside shows
            // only when the link lnk is followed.
            dest = t.dir / "lnk/newdir/deeper";
        }
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        ASSERT_EQ(RunJob(&mgr, dest, 0, ZOT_COPY_KEEP, {{0, t.src}}), "");
        EXPECT_EQ(mgr.IsInputDone(0), 0);
        EXPECT_FALSE(Exists(t.Src("nested/newdir")));
        // A total of 0 files shows that the refusal came before the source was counted, not just
        // before the first file was copied.
        EXPECT_EQ(mgr.GetTotalFiles(), 0u) << "the source was walked";
        EXPECT_TRUE(AnyLineHas(LogLines(&mgr), t.src + ": destination lies inside the source, skipped"))
            << Lines(&mgr);
    }
}

TEST(ZOT_CopyManager, ACopyOrMoveIntoALinkThatLeadsInsideTheSourceIsRefused) {
    struct Case {
        const char* name;
        int move;
        const char* linkTo; // below src
    } cases[] = {{"copy into a link to a subfolder", 0, "/nested/deep"},
                 {"copy into a link to the source itself", 0, ""},
                 {"move into a link to a subfolder", 1, "/nested"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        // The link lies beside src, not below it, so comparing the paths as written would find
        // nothing wrong.
        const std::string link = t.dir / "destlink";
        // A link to a link: what counts is where they lead.
        ASSERT_EQ(symlink((t.src + c.linkTo).c_str(), (t.dir / "hop").c_str()), 0);
        ASSERT_EQ(symlink((t.dir / "hop").c_str(), link.c_str()), 0);
        ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
        ASSERT_EQ(RunJob(&mgr, link, c.move, ZOT_COPY_KEEP, {{0, t.src}}), "");
        EXPECT_EQ(mgr.IsInputDone(0), 0);
        // The folder that would have appeared is "src" inside the place the link leads to:
        // src/nested/deep/src, src/src or src/nested/src.
        EXPECT_FALSE(Exists(t.src + c.linkTo + "/src"));
        EXPECT_TRUE(Exists(t.Src("nested/deep/two.txt")));
        EXPECT_TRUE(AnyLineHas(LogLines(&mgr), "destination lies inside the source")) << Lines(&mgr);
    }
}

TEST(ZOT_CopyManager, SpecialFilesStayWhereTheyAreForACopyAndForEitherMove) {
    const JobCase cases[] = {
        {"copy", 0, false}, {"move", 1, false}, {"move to another file system", 1, true}};
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string pipe = t.Src("nested/deep/pipe");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        WithDest(t, c.otherFs, "1m", [&](const std::string& dest) -> std::string {
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            // The FIFO is given twice, inside the folder input and as an input of its own, and
            // both must stay undone. Opening a FIFO to read waits until somebody writes to it, so
            // a job that tried to copy one could hang until RunToEnd gives up and RunJob reports
            // that the job did not run.
            std::string ran = RunJob(&mgr, dest, c.move, ZOT_COPY_KEEP, {{0, t.Src("nested")}, {1, pipe}});
            if (!ran.empty()) return ran;
            if (mgr.IsInputDone(0) || mgr.IsInputDone(1))
                return "an input holding a special file counted as done";
            if (!S_ISFIFO(ModeOf(pipe))) return "the special file left its place";
            if (Exists(dest + "/nested/deep/pipe") || Exists(dest + "/pipe"))
                return "the special file was copied";
            // A special file must not stop the rest of its folder: the files beside it and above
            // it arrive in all three cases.
            if (ReadText(dest + "/nested/deep/two.txt") != "two two\n" ||
                ReadText(dest + "/nested/one.txt") != "one\n")
                return "the rest of the folder did not arrive:\n" + Lines(&mgr);
            if (c.move && (Exists(t.Src("nested/one.txt")) || Exists(t.Src("nested/deep/two.txt"))))
                return "a moved file stayed at its source:\n" + Lines(&mgr);
            if (!AnyLineHas(LogLines(&mgr), pipe + ": not a file, link or folder"))
                return "not named:\n" + Lines(&mgr);
            return "";
        });
    }
}

TEST(ZOT_CopyManager, AFailedMoveToAFullFileSystemLeavesNothingThereAndTheSourceWhole) {
    Tree t;
    mkdir(t.Src("big").c_str(), 0755);
    for (const char* name : {"one", "two", "three"})
        WriteText(t.Src("big/") + name, std::string(100 * 1024, 'x'));
    WithDest(t, true, "160k", [&](const std::string& dest) -> std::string {
        // The second round starts with a new manager on the same mount. It can meet the same
        // conditions only if the first gave back all the space it had used.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
            std::string ran = RunJob(&mgr, dest, 1, ZOT_COPY_KEEP, {{0, t.Src("big")}});
            if (!ran.empty()) return ran;
            if (mgr.IsInputDone(0)) return "the move counted as done";
            // What the failed move wrote is gone, so that the next try meets the same disk, not its own
            // leftovers.
            if (Exists(dest + "/big")) return "the failed move left a partial folder";
            for (const char* name : {"one", "two", "three"})
                if (ReadText(t.Src("big/") + name) != std::string(100 * 1024, 'x')) return "a source changed";
            // "No space left" is the system's own text for a full disk, so the log must carry the
            // real cause as well as the result, "not moved".
            if (!AnyLineHas(LogLines(&mgr), "No space left") || !AnyLineHas(LogLines(&mgr), "not moved"))
                return "the failure was not named:\n" + Lines(&mgr);
            char line[260];
            mgr.BuildProgressString(line, sizeof line);
            // One file of 100 KiB fits into the 160 KiB and may have been written before the job
            // failed. As nothing has moved in the end, such a file must be taken out of the count
            // again.
            if (std::string(line) != "Moved: 0 Files, 0 Bytes")
                return std::string("the progress line says: ") + line;
        }
        return "";
    });
}

TEST(ZOT_CopyManager, IsDiskRootKnowsTheRootAndMountPoints) {
    Tree t;
    // The answer follows the path as it is given: "/proc/../" leads to the root and still gives 0,
    // and so does a relative path. "/proc" gives 1 as a mount point, and src, an ordinary folder,
    // gives 0.
    struct Case {
        std::string path;
        int root;
    } cases[] = {{"/", 1}, {"/proc", 1}, {t.src, 0}, {"/proc/../", 0}, {"relative", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_CopyManager::IsDiskRoot(c.path.c_str()), c.root) << c.path;
}

} // namespace copy_manager_test
