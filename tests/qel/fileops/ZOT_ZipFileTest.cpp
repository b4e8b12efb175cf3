#include "libqel/fileops/ZOT_ZipFile.h"

#include "libqel/fileops/ZOT_FileOpSink.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <sys/file.h>

namespace zip_file_test {

using namespace fileop_tree;

struct ZipSink : ZOT_FileOpSink {
    std::vector<std::string> errors;
    void EntryDone(uint64_t, int) override {}
    void EntryError(const char* path, const char* what, int) override { errors.push_back(std::string(path) + ": " + what); }
    bool KeepGoing() override { return true; }
};

TEST(ZOT_ZipFile, OnlyEntriesUnchangedSinceTheyWereArchivedAreRemoved) {
    Tree t;
    ZipSink sink;
    ZOT_ZipFile zip;
    EXPECT_EQ(zip.GetCompressionLevel(), 6u);
    uint32_t error = 0;
    ASSERT_EQ(zip.Create(t.dest.c_str(), "x.zip", &error), 1) << error;
    ASSERT_EQ(zip.AddInput(t.Src("nested").c_str(), 0, &sink), 1);
    ASSERT_EQ(zip.AddInput(t.Src("a.txt").c_str(), 1, &sink), 1);
    // Not there under its name before it is complete.
    EXPECT_FALSE(Exists(t.Dest("x.zip")));
    ASSERT_EQ(zip.Close(&sink), 1) << ::testing::PrintToString(sink.errors);
    EXPECT_TRUE(Exists(t.Dest("x.zip")));
    EXPECT_EQ(zip.GetTotalItemsInZipFile(), 6u); // nested/, one.txt, deep/, two.txt, inner_link, a.txt
    // Changed after it went into the archive: kept, and so is its folder; the rest goes.
    WriteText(t.Src("nested/deep/two.txt"), "changed since\n", 0666);
    EXPECT_EQ(zip.RemoveArchived(0, &sink), 0);
    EXPECT_EQ(ReadText(t.Src("nested/deep/two.txt")), "changed since\n");
    EXPECT_FALSE(Exists(t.Src("nested/one.txt")));
    EXPECT_FALSE(Exists(t.Src("nested/inner_link")));
    EXPECT_TRUE(AnyLineHas(sink.errors, "changed since it was archived"));
    EXPECT_EQ(zip.RemoveArchived(1, &sink), 1);
    EXPECT_FALSE(Exists(t.Src("a.txt")));
}

TEST(ZOT_ZipFile, ANewArchiveRemovesTheTemporaryArchivesKilledJobsLeftButNotOneBeingWritten) {
    Tree t;
    const std::string left = t.Dest(".trov-0123456789abcdef.tmp");
    const std::string live = t.Dest(".trov-fedcba9876543210.tmp");
    const std::string mine = t.Dest(".trov-0123456789abcdef.tmp.keep"); // not a name the archive makes
    for (const std::string& p : {left, live, mine})
        WriteText(p, "part of an archive");
    // Another job is still writing this one: it holds its lock.
    int holder = open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ZipSink sink;
    ZOT_ZipFile zip;
    uint32_t error = 0;
    ASSERT_EQ(zip.Create(t.dest.c_str(), "z.zip", &error), 1) << error;
    ASSERT_EQ(zip.AddInput(t.Src("a.txt").c_str(), 1, &sink), 1);
    ASSERT_EQ(zip.Close(&sink), 1);
    close(holder);
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(live));
    EXPECT_TRUE(Exists(mine));
    EXPECT_TRUE(Exists(t.Dest("z.zip")));
}

TEST(ZOT_ZipFile, RefusesNamesThatAreNotPlainAndPathsThatAreNotChecked) {
    Tree t;
    ZipSink sink;
    uint32_t error = 0;
    for (const char* name : {"../x.zip", "a/b.zip", "", ".."}) {
        ZOT_ZipFile zip;
        EXPECT_EQ(zip.Create(t.dest.c_str(), name, &error), 0) << name;
    }
    ZOT_ZipFile zip;
    ASSERT_EQ(zip.Create(t.dest.c_str(), "y.zip", &error), 1);
    EXPECT_EQ(zip.AddInput((t.src + "/nested/../a.txt").c_str(), 1, &sink), 0);
    EXPECT_EQ(zip.AddInput(t.Src("nested").c_str(), 1, &sink), 0); // a folder where the report had a file
    // Nothing went in: no archive is made, and the sink hears why.
    EXPECT_EQ(zip.Close(&sink), 0);
    EXPECT_FALSE(Exists(t.Dest("y.zip")));
    EXPECT_TRUE(AnyLineHas(sink.errors, "nothing went into the archive: no archive made"));
    EXPECT_EQ(zip.RemoveArchived(0, &sink), 0);
    EXPECT_TRUE(Exists(t.Src("a.txt")));
}

// Without a root every input is named by its bare name; a name taken already (also a file's name that
// a folder has, or one that an overlapping input repeats) gets a number, so no entry hides another.
TEST(ZOT_ZipFile, NoTwoEntriesShareANameAndEachInputRemovesOnlyItsOwn) {
    Tree t;
    for (const char* d : {"p", "q", "r"}) mkdir(t.Src(d).c_str(), 0777);
    WriteText(t.Src("p/a.txt"), "p's a\n");
    WriteText(t.Src("q/a.txt"), "q's a\n");
    WriteText(t.Src("r/nested"), "a file named like a folder\n");
    WriteText(t.Src("p/.profile"), "dot name\n");
    WriteText(t.Src("q/.profile"), "other dot name\n");
    struct Input {
        std::string path;
        uint32_t type;
        std::vector<std::pair<std::string, std::string>> held; // entry name -> content
    } inputs[] = {
        {t.Src("a.txt"), 1, {{"a.txt", "alpha alpha alpha alpha\n"}}},
        {t.Src("p/a.txt"), 1, {{"a (2).txt", "p's a\n"}}},
        {t.Src("q/a.txt"), 1, {{"a (3).txt", "q's a\n"}}},
        {t.Src("nested"), 0, {{"nested/one.txt", "one\n"}, {"nested/deep/two.txt", "two two\n"}}},
        {t.Src("r/nested"), 1, {{"nested (2)", "a file named like a folder\n"}}},
        {t.Src("p/.profile"), 1, {{".profile", "dot name\n"}}},
        {t.Src("q/.profile"), 1, {{".profile (2)", "other dot name\n"}}},
    };
    ZipSink sink;
    ZOT_ZipFile zip;
    uint32_t error = 0;
    ASSERT_EQ(zip.Create(t.dest.c_str(), "u.zip", &error), 1) << error;
    for (const Input& in : inputs) EXPECT_EQ(zip.AddInput(in.path.c_str(), in.type, &sink), 1) << in.path;
    ASSERT_EQ(zip.Close(&sink), 1) << ::testing::PrintToString(sink.errors);
    for (uint32_t i = 0; i < std::size(inputs); ++i) EXPECT_EQ(zip.RemoveArchived(i, &sink), 1) << inputs[i].path;
    TempDir x;
    std::string command = "unzip -n -q '" + t.Dest("u.zip") + "' -d '" + x.Path() + "' 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    for (const Input& in : inputs) {
        EXPECT_FALSE(Exists(in.path)) << in.path;
        for (const auto& [name, content] : in.held) EXPECT_EQ(ReadText(x / name), content) << name;
    }
}

// Inputs below a root keep their folders; one inside another input's folder is held twice, under two
// names, and the second copy is not removed twice.
TEST(ZOT_ZipFile, InputsBelowTheRootKeepTheirFolders) {
    Tree t;
    ZipSink sink;
    ZOT_ZipFile zip;
    uint32_t error = 0;
    ASSERT_EQ(zip.Create(t.dest.c_str(), "r.zip", &error), 1) << error;
    zip.SetRoot(t.src.c_str());
    EXPECT_EQ(zip.AddInput(t.Src("nested/deep/two.txt").c_str(), 1, &sink), 1);
    EXPECT_EQ(zip.AddInput(t.Src("nested").c_str(), 0, &sink), 1);
    ASSERT_EQ(zip.Close(&sink), 1) << ::testing::PrintToString(sink.errors);
    TempDir x;
    std::string command = "bsdtar -xf '" + t.Dest("r.zip") + "' -C '" + x.Path() + "' 2>&1";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadText(x / "nested/deep/two.txt"), "two two\n");
    EXPECT_EQ(ReadText(x / "nested/deep/two (2).txt"), "two two\n");
    EXPECT_EQ(ReadText(x / "nested/one.txt"), "one\n");
}

} // namespace zip_file_test
