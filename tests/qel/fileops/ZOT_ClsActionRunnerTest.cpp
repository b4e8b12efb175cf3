/*
 * Runs ZOT_ClsActionRunner over the inputs of one class in a fresh Tree and judges it by what is
 * then on disk, by the errors the sink received and by the done flags. A Runner keeps the command,
 * the sink and the flags, and its Run builds a new action runner over them, so a setting changed
 * on cmd between two calls counts for the next one, while errors stay in the sink until a test
 * clears them. One test sends the same folder move through a ZOT_CopyManager job as well and holds
 * both to the same log line.
 */
#include "libqel/fileops/ZOT_ClsActionRunner.h"

#include "libkor/system/ZOT_CommandLine.h"
#include "libqel/classify/ZOT_ClsCommand.h"
#include "libqel/fileops/ZOT_CopyManager.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace cls_action_runner_test {

using namespace fileop_tree;

struct RecordingSink : ZOT_FileOpSink {
    int done = 0;
    std::vector<std::string> errors;
    void EntryDone(uint64_t, int) override { ++done; }
    // The line gets the form "path: what", the same that LogLines builds from a process log, so
    // AnyLineHas can look for one text in both.
    void EntryError(const char* path, const char* what, int) override { errors.push_back(std::string(path) + ": " + what); }
    bool KeepGoing() override { return true; }
};

struct Runner {
    explicit Runner(const Tree& t, uint32_t mode) {
        cmd.SetProcessMode(mode);
        cmd.GetCopyCommand()->SetDestDir(t.dest.c_str());
    }
    // Returns what RunClass returns, which is no count of inputs: three files handled in one call
    // give 1. The flags hold one byte per input of the latest call, as a one-input call after a
    // three-input call leaves a vector of one.
    int Run(const char* cls, const std::vector<std::pair<uint32_t, std::string>>& inputs) {
        ZOT_ClsActionRunner runner(&cmd, &sink);
        return runner.RunClass(cls, inputs, &done);
    }
    ZOT_ClsCommand cmd;
    RecordingSink sink;
    std::vector<uint8_t> done;
};

TEST(ZOT_ClsActionRunner, EachModeActsOnTheFilesOfAClass) {
    {
        Tree t;
        Runner r(t, ZOT_CLS_PROCESS_LINK);
        // The class name becomes a folder below dest, so the a.txt that the Tree puts directly in
        // dest does not stand in the way of text/a.txt.
        EXPECT_EQ(r.Run("text", {{1, t.Src("a.txt")}, {0, t.Src("nested")}}), 1);
        EXPECT_TRUE(IsLink(t.Dest("text/a.txt")));
        EXPECT_EQ(ReadText(t.Dest("text/nested/one.txt")), "one\n");
        EXPECT_TRUE(Exists(t.Src("a.txt")));
    }
    {
        Tree t;
        Runner r(t, ZOT_CLS_PROCESS_COPY);
        EXPECT_EQ(r.Run("text", {{1, t.Src("a.txt")}, {1, t.Src("link_out")}}), 1);
        EXPECT_EQ(ReadText(t.Dest("text/a.txt")), "alpha alpha alpha alpha\n");
        EXPECT_TRUE(IsLink(t.Dest("text/link_out")));
    }
    {
        Tree t;
        Runner r(t, ZOT_CLS_PROCESS_MOVE_AND_LINK);
        // The file goes to dest/bin/b.bin first and a link takes its old place, so reading the old
        // path must still give the 5000 bytes, while the entry in dest must be the file itself and
        // no link.
        EXPECT_EQ(r.Run("bin", {{1, t.Src("b.bin")}}), 1);
        EXPECT_TRUE(IsLink(t.Src("b.bin")));
        EXPECT_EQ(ReadText(t.Src("b.bin")), std::string(5000, 'b')); // through the link
        EXPECT_FALSE(IsLink(t.Dest("bin/b.bin")));
    }
    {
        Tree t;
        Runner r(t, ZOT_CLS_PROCESS_DELETE);
        // link_dir points to a folder outside src. Deleting must take the link alone: following it
        // would remove inner.txt too.
        EXPECT_EQ(r.Run("old", {{0, t.Src("nested")}, {1, t.Src("link_dir")}}), 1);
        EXPECT_FALSE(Exists(t.Src("nested")));
        EXPECT_TRUE(Exists(t.outside + "/tdir/inner.txt"));
    }
    {
        Tree t;
        Runner r(t, ZOT_CLS_PROCESS_ZIP_MOVE);
        // The archive is named after the class and lies directly in dest, as pack.zip, not in a
        // folder of that name. The sources may go once they are packed.
        EXPECT_EQ(r.Run("pack", {{1, t.Src("a.txt")}, {0, t.Src("nested")}}), 1);
        EXPECT_TRUE(Exists(t.Dest("pack.zip")));
        EXPECT_FALSE(Exists(t.Src("a.txt")));
        EXPECT_FALSE(Exists(t.Src("nested")));
    }
    {
        Tree t;
        Runner r(t, ZOT_CLS_PROCESS_CLASSIFY);
        // This mode has no action on files: the call gives 0 and leaves the input undone, yet
        // reports no error.
        EXPECT_EQ(r.Run("any", {{1, t.Src("a.txt")}}), 0);
        EXPECT_EQ(r.done, (std::vector<uint8_t>{0}));
        EXPECT_TRUE(r.sink.errors.empty());
    }
}

TEST(ZOT_ClsActionRunner, ExecuteRunsTheProgramWithoutAShellOncePerFile) {
    Tree t;
    Runner r(t, ZOT_CLS_PROCESS_EXECUTE);
    // The path is one argument, whatever it holds: a name with a newline or a ';' reaches the program
    // as it is and is never read by a shell.
    std::string odd = t.Src("x; touch pwned $(touch pwned2)");
    WriteText(odd, "odd");
    // With sh -c, the word after the script becomes $0. The runner adds the file's path as the
    // last word, so the script sees it as $0 and copies a.txt to a.txt.seen; the quotes inside the
    // script keep a newline or a blank in the path from splitting it.
    r.cmd.SetActionValue(ZOT_JoinCommandLine({"/bin/sh", "-c", "cp \"$0\" \"$0.seen\""}).c_str());
    EXPECT_EQ(r.Run("run", {{1, t.Src("a.txt")}, {1, t.Src(kNewlineName)}, {1, odd}}), 1) << ::testing::PrintToString(r.sink.errors);
    EXPECT_EQ(ReadText(t.Src("a.txt.seen")), "alpha alpha alpha alpha\n");
    EXPECT_EQ(ReadText(t.Src(kNewlineName + ".seen")), "newline name\n");
    EXPECT_EQ(ReadText(odd + ".seen"), "odd");
    EXPECT_FALSE(Exists("pwned"));
    EXPECT_FALSE(Exists("pwned2"));
    // A program that starts but ends with a failure status leaves its input undone, just as one
    // that cannot start.
    r.cmd.SetActionValue("/bin/false");
    EXPECT_EQ(r.Run("run", {{1, t.Src("a.txt")}}), 0);
    EXPECT_EQ(r.done, (std::vector<uint8_t>{0}));
    // A program line with an unpaired quote is not run with words its writer did not mean.
    r.sink.errors.clear();
    // The line holds three single quotes: a pair around the path with the blank, and the one in
    // "don't", which opens a word that is never closed. Neither file may appear, so the line must
    // be refused as a whole before anything runs.
    r.cmd.SetActionValue(("/usr/bin/touch '" + t.Src("a b") + "' " + t.Src("don't")).c_str());
    EXPECT_EQ(r.Run("run", {{1, t.Src("a.txt")}}), 0);
    EXPECT_FALSE(Exists(t.Src("a b")));
    EXPECT_FALSE(Exists(t.Src("don't")));
    ASSERT_EQ(r.sink.errors.size(), 1u);
    EXPECT_NE(r.sink.errors[0].find("the program cannot run as written: the ' at character"), std::string::npos)
        << r.sink.errors[0];
}

TEST(ZOT_ClsActionRunner, ClassNamesNeverLeadOutOfTheDestination) {
    struct Case {
        const char* cls;
        const char* folder;
    } cases[] = {{"docs", "docs"}, {"2024/01", "2024_01"}, {"../up", ".._up"}, {"..", ""}, {".", ""}, {"", ""}};
    // A slash becomes an underscore, so "2024/01" stays one folder, "2024_01". The names "..", "."
    // and "" give no folder name at all, and a class of such a name is not acted on.
    for (const Case& c : cases) EXPECT_EQ(ZOT_ClsActionRunner::ClassFolderName(c.cls), c.folder) << c.cls;
    Tree t;
    Runner r(t, ZOT_CLS_PROCESS_COPY);
    EXPECT_EQ(r.Run("../escape", {{1, t.Src("a.txt")}}), 1);
    EXPECT_TRUE(Exists(t.Dest(".._escape/a.txt")));
    EXPECT_FALSE(Exists(t.dir / "escape"));
    EXPECT_EQ(r.Run("..", {{1, t.Src("b.bin")}}), 0);
    EXPECT_FALSE(Exists(t.dir / "b.bin"));
}

TEST(ZOT_ClsActionRunner, AFolderMovedOnOneFileSystemLeavesItsSpecialFilesAndNamesThemAsAResultsMoveDoes) {
    // What a move of the folder src/nested into dest left to see: the process log's lines and whether
    // the input counted as done.
    struct Outcome {
        std::vector<std::string> lines;
        bool done;
    };
    struct Caller {
        const char* name;
        const char* landed; // where the folder lands, below dest
        std::function<Outcome(const Tree&)> move;
    } callers[] = {
        {"class action", "cls/nested",
         [](const Tree& t) {
             Runner r(t, ZOT_CLS_PROCESS_MOVE);
             const int ok = r.Run("cls", {{0, t.Src("nested")}});
             return Outcome{r.sink.errors, ok != 0};
         }},
        {"results window", "nested",
         [](const Tree& t) {
             ZOT_CopyCommand cmd;
             cmd.SetMove(1);
             cmd.SetOverwriteMode(ZOT_COPY_KEEP);
             cmd.SetDestDir(t.dest.c_str());
             AddInputs(cmd.GetInputs(), {{0, t.Src("nested")}});
             ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
             // A job that did not run is passed on as done, so that the check for an undone input
             // fails and shows this text.
             if (!mgr.Init(&cmd, nullptr) || !RunToEnd(&mgr)) return Outcome{{"the job did not run"}, true};
             return Outcome{LogLines(&mgr), mgr.IsInputDone(0) != 0};
         }},
    };
    const struct Kind {
        const char* name;
        mode_t type;
    } kinds[] = {{"FIFO", S_IFIFO}, {"socket", S_IFSOCK}};
    for (const Caller& c : callers) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.name);
            Tree t;
            const std::string special = t.Src("nested/deep/special");
            // A FIFO or a socket node can be made this way without root's rights, and no process
            // needs to be bound to the socket.
            ASSERT_EQ(mknod(special.c_str(), k.type | 0644, 0), 0) << strerror(errno);
            const std::string landed = t.Dest(c.landed);
            const Outcome out = c.move(t);
            const std::string log = ::testing::PrintToString(out.lines);
            EXPECT_EQ(ModeOf(special) & S_IFMT, k.type) << "the special file left its place: " << log;
            EXPECT_FALSE(Exists(landed + "/deep/special"));
            EXPECT_TRUE(AnyLineHas(out.lines, special + ": not a file, link or folder, skipped")) << log;
            EXPECT_FALSE(out.done) << "a move that left a special file counted as whole";
            // The rest of the folder moved.
            EXPECT_EQ(ReadText(landed + "/one.txt"), "one\n") << log;
            EXPECT_EQ(ReadText(landed + "/deep/two.txt"), "two two\n") << log;
            EXPECT_FALSE(Exists(t.Src("nested/one.txt")));
            EXPECT_FALSE(Exists(t.Src("nested/deep/two.txt")));
        }
    }
}

// A class action's Compress and Move takes what a results window's does: a file system mounted inside a
// folder of the class stays where it is, out of the archive, and is named.
TEST(ZOT_ClsActionRunner, CompressAndMoveOfAClassLeavesAMountPointInsideAFolderWhereItIs) {
    for (const char* mountAt : {"nested/mnt", "nested/deep/mnt"}) {
        SCOPED_TRACE(mountAt);
        Tree t;
        const std::string mnt = t.Src(mountAt);
        WithTmpfsAt(mnt, "1m", [&]() -> std::string {
            WriteText(mnt + "/other-fs.txt", "on a file system of its own\n");
            Runner r(t, ZOT_CLS_PROCESS_ZIP_MOVE);
            // The result is not looked at here; what counts is the done flag, which must be 0
            // because part of the folder stayed.
            r.Run("pack", {{0, t.Src("nested")}});
            const std::string log = ::testing::PrintToString(r.sink.errors);
            if (ReadText(mnt + "/other-fs.txt") != "on a file system of its own\n")
                return "the mounted file system lost its file: " + log;
            if (!AnyLineHas(r.sink.errors, mnt + ": mount point, not crossed")) return "not named: " + log;
            if (r.done != std::vector<uint8_t>{0}) return "the move counted as whole";
            if (!Exists(t.Dest("pack.zip")) || Exists(t.Src("nested/one.txt")))
                return "the rest was not archived and removed: " + log;
            return "";
        });
    }
}

} // namespace cls_action_runner_test
