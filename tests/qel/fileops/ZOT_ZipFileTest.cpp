#include "libqel/fileops/ZOT_ZipFile.h"

#include "libqel/fileops/ZOT_FileOpSink.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(zip.Close(&sink), 1);
    EXPECT_EQ(zip.GetTotalItemsInZipFile(), 0u);
    EXPECT_EQ(zip.RemoveArchived(0, &sink), 0);
    EXPECT_TRUE(Exists(t.Src("a.txt")));
}

} // namespace zip_file_test
