#include "libqel/fileops/ZOT_TreeCopier.h"

#include "common/MountNamespaceRun.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace tree_copier_test {

using namespace fileop_tree;

// Runs check(mnt) in a child with a tmpfs mounted at mnt (a second file system); skips where none can be had.
void OnAnotherFileSystem(const std::string& mnt, const std::function<std::string()>& check) {
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    auto outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        return check();
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// A sink that runs a step once, when the first folder has been copied whole (the deepest one), as a
// user saving files while the move goes on would; it keeps the log lines.
struct ChangingSink : ZOT_FileOpSink {
    std::function<void()> step;
    std::string log;
    void EntryDone(uint64_t, int dir) override {
        if (dir && step) {
            step();
            step = nullptr;
        }
    }
    void EntryError(const char* path, const char* what, int) override {
        log += std::string(path) + ": " + what + "\n";
    }
    bool KeepGoing() override { return true; }
};

// Puts back the access and modification times a file had, as some tools do after writing.
void PutTimesBack(const std::string& path, const struct stat& before) {
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(ZOT_TreeCopier, AMoveToAnotherFileSystemRemovesOnlyWhatIsUnchangedSinceItWasCopied) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change; // of nested/deep/two.txt
        std::string expected;                           // its content afterwards
    } cases[] = {
        {"a line added", [](const std::string& p) { std::ofstream(p, std::ios::app) << "a new line\n"; },
         "two two\na new line\n"},
        {"rewritten in place, same size, times put back",
         [](const std::string& p) {
             struct stat before;
             stat(p.c_str(), &before);
             std::ofstream(p, std::ios::in | std::ios::out) << "TWO";
             PutTimesBack(p, before);
         },
         "TWO two\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string src = t.src;
        const std::string mnt = t.dir / "other";
        OnAnotherFileSystem(mnt, [&]() -> std::string {
            ChangingSink sink;
            sink.step = [&] {
                c.change(src + "/nested/deep/two.txt");
                WriteText(src + "/nested/deep/saved-meanwhile.txt", "saved during the move\n");
            };
            ZOT_TreeCopier copier(&sink, 0);
            if (copier.Transfer((src + "/nested").c_str(), ZOT_FILEOP_INPUT_DIR, mnt.c_str(), 1))
                return "the move counted as whole:\n" + sink.log;
            if (ReadText(src + "/nested/deep/two.txt") != c.expected)
                return "the changed file is not at its source";
            if (ReadText(src + "/nested/deep/saved-meanwhile.txt") != "saved during the move\n")
                return "the file saved meanwhile is not at its source";
            // The rest went: it was copied and nobody touched it since.
            if (Exists(src + "/nested/one.txt") || Exists(src + "/nested/inner_link"))
                return "an unchanged entry stayed";
            if (ReadText(mnt + "/nested/one.txt") != "one\n" || !IsLink(mnt + "/nested/inner_link"))
                return "the moved entries are not at the destination";
            // The folder that stays says which of its entries were never copied and which were copied
            // but could not go.
            if (sink.log.find(src + "/nested/deep/two.txt: changed since it was copied, kept") ==
                    std::string::npos ||
                sink.log.find(src +
                              "/nested/deep: holds entries that were not copied, kept: saved-meanwhile.txt; "
                              "holds entries that were copied but could not be deleted, kept: two.txt") ==
                    std::string::npos)
                return "what stayed was not named:\n" + sink.log;
            return "";
        });
    }
}

// A file written to while its data is copied is named as changed, not as a failure of the disk, and no
// cut copy is left.
TEST(ZOT_TreeCopier, AFileChangedWhileItIsCopiedIsSaidToHaveChanged) {
    const struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"appended to", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more\n"; }},
        {"cut short", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 1), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string file = t.src + "/nested/one.txt";
        const std::string dest = t.dir / "copies";
        ASSERT_EQ(mkdir(dest.c_str(), 0755), 0);
        ChangingSink sink;
        ZOT_TreeCopier copier(&sink, 0);
        copier.SetBeforeDataHook([&](const char* path) { c.change(path); });
        EXPECT_EQ(copier.Transfer(file.c_str(), ZOT_FILEOP_INPUT_FILE, dest.c_str(), 0), 0);
        EXPECT_EQ(sink.log, file + ": changed while copied, not copied\n");
        EXPECT_TRUE(std::filesystem::is_empty(dest));
    }
}

TEST(ZOT_TreeCopier, AMoveRemovesNothingThroughAFolderTurnedIntoALinkMeanwhile) {
    Tree t;
    const std::string src = t.src;
    const std::string mnt = t.dir / "other";
    OnAnotherFileSystem(mnt, [&]() -> std::string {
        ChangingSink sink;
        // Once the deepest folder was copied, it is moved away and a link to it takes its place.
        sink.step = [&] {
            rename((src + "/nested/deep").c_str(), (t.outside + "/deep-elsewhere").c_str());
            symlink((t.outside + "/deep-elsewhere").c_str(), (src + "/nested/deep").c_str());
        };
        ZOT_TreeCopier copier(&sink, 0);
        copier.Transfer((src + "/nested").c_str(), ZOT_FILEOP_INPUT_DIR, mnt.c_str(), 1);
        if (ReadText(t.outside + "/deep-elsewhere/two.txt") != "two two\n")
            return "a file was removed through the link:\n" + sink.log;
        if (sink.log.find("a link or no folder on its path, not followed: " + src + "/nested/deep") ==
            std::string::npos)
            return "not named:\n" + sink.log;
        return "";
    });
}

TEST(ZOT_TreeCopier, AMoveToAnotherFileSystemStoppedHalfWayTakesBackWhatItWrote) {
    Tree t;
    const std::string src = t.src;
    const std::string mnt = t.dir / "other";
    OnAnotherFileSystem(mnt, [&]() -> std::string {
        struct StopAfterOne : ChangingSink {
            int done = 0;
            void EntryDone(uint64_t, int) override { ++done; }
            bool KeepGoing() override { return done == 0; }
        } sink;
        ZOT_TreeCopier copier(&sink, 0);
        if (copier.Transfer((src + "/nested").c_str(), ZOT_FILEOP_INPUT_DIR, mnt.c_str(), 1) ||
            !copier.WasUndone())
            return "the stopped move was not taken back";
        if (sink.done == 0) return "nothing was copied before the stop";
        if (Exists(mnt + "/nested")) return "the stopped move left a partial folder";
        for (const auto& e : std::filesystem::directory_iterator(mnt))
            return "the stopped move left " + e.path().filename().string();
        if (ReadText(src + "/nested/one.txt") != "one\n" ||
            ReadText(src + "/nested/deep/two.txt") != "two two\n" || !IsLink(src + "/nested/inner_link"))
            return "the source is not whole";
        return "";
    });
}

TEST(ZOT_TreeCopier, TwoNamesOfOneFileBothGoWithAMoveToAnotherFileSystem) {
    Tree t;
    const std::string src = t.src;
    ASSERT_EQ(link((src + "/nested/one.txt").c_str(), (src + "/nested/deep/one-again.txt").c_str()), 0);
    OnAnotherFileSystem(t.dir / "other", [&]() -> std::string {
        ChangingSink sink;
        ZOT_TreeCopier copier(&sink, 0);
        // Taking one name away changes the other's change time: that is no change of the file.
        if (!copier.Transfer((src + "/nested").c_str(), ZOT_FILEOP_INPUT_DIR, (t.dir / "other").c_str(), 1))
            return "the move was not whole:\n" + sink.log;
        if (Exists(src + "/nested")) return "the source stayed";
        return "";
    });
}

} // namespace tree_copier_test
