// A file written beside its target: the target changes only on commit, and no temporary file is left.
#include "libkor/files/ZOT_ReplaceFile.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/files/ZOT_WriteAll.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using test_files::ReadAll;

size_t EntryCount(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

void WriteText(const ZOT_ReplaceFile& file, const std::string& text) {
    ASSERT_EQ(ZOT_WriteAll(file.GetFd(), text.data(), text.size()), 1);
}

TEST(ZOT_ReplaceFile, CommitReplacesTheTargetWithAPrivateFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    ZOT_ReplaceFile file;
    ASSERT_EQ(file.Open(target.c_str()), 1);
    WriteText(file, "new contents");
    EXPECT_EQ(ReadAll(target), "old"); // nothing visible before the commit
    EXPECT_EQ(file.Commit(), 0u);
    EXPECT_EQ(ReadAll(target), "new contents");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ZOT_ReplaceFile, DiscardedOrAbandonedWriteLeavesTheOldFileAlone) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    {
        ZOT_ReplaceFile discarded;
        ASSERT_EQ(discarded.Open(target.c_str()), 1);
        WriteText(discarded, "half");
        discarded.Discard();
        EXPECT_EQ(discarded.GetFd(), -1);
        EXPECT_EQ(EntryCount(dir.Path()), 1u);
        EXPECT_EQ(discarded.Commit(), static_cast<uint32_t>(EBADF)); // nothing left to commit
    }
    {
        ZOT_ReplaceFile abandoned;
        ASSERT_EQ(abandoned.Open(target.c_str()), 1);
        WriteText(abandoned, "half");
        EXPECT_EQ(EntryCount(dir.Path()), 2u);
    }
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_EQ(ReadAll(target), "old");
}

TEST(ZOT_ReplaceFile, FailuresGiveTheErrorAndLeaveNoFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ZOT_ReplaceFile missing;
    errno = 0;
    EXPECT_EQ(missing.Open((dir.Path() + "/no/such/folder/data").c_str()), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(missing.GetFd(), -1);

    // A folder in the target's place: the rename fails and the written file goes.
    const std::string target = dir.Path() + "/taken";
    ASSERT_TRUE(std::filesystem::create_directory(target));
    ZOT_ReplaceFile blocked;
    ASSERT_EQ(blocked.Open(target.c_str()), 1);
    WriteText(blocked, "data");
    EXPECT_EQ(blocked.Commit(), static_cast<uint32_t>(EISDIR));
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(target));
}

// A new file only: the first writer's file lands, a second writer gets EEXIST and leaves it alone.
TEST(ZOT_ReplaceFile, CommitNewNeverReplaces) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/key";
    ZOT_ReplaceFile first, second;
    ASSERT_EQ(first.Open(target.c_str()), 1);
    ASSERT_EQ(second.Open(target.c_str()), 1);
    WriteText(first, "first");
    WriteText(second, "second");
    EXPECT_EQ(first.Commit(), 0u);
    EXPECT_EQ(second.CommitNew(), static_cast<uint32_t>(EEXIST));
    EXPECT_EQ(ReadAll(target), "first");
    EXPECT_EQ(EntryCount(dir.Path()), 1u);

    const std::string fresh = dir.Path() + "/fresh";
    ZOT_ReplaceFile third;
    ASSERT_EQ(third.Open(fresh.c_str()), 1);
    WriteText(third, "third");
    EXPECT_EQ(third.CommitNew(), 0u);
    EXPECT_EQ(ReadAll(fresh), "third");
    EXPECT_EQ(EntryCount(dir.Path()), 2u); // the temporary name is gone
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace

TEST(ZOT_ReplaceFile, AKillBeforeTheRenameLeavesTheTargetAndTheWrittenFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    ZOT_ReplaceFile file;
    ASSERT_EQ(file.Open(target.c_str()), 1);
    WriteText(file, "new contents");
    ZOT_ReplaceFile::SetFailBeforeRename(EIO);
    EXPECT_EQ(file.Commit(), uint32_t(EIO));
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    EXPECT_EQ(ReadAll(target), "old");
    ASSERT_EQ(EntryCount(dir.Path()), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path() != target) {
            EXPECT_EQ(ReadAll(entry.path().string()), "new contents");
        }
    }

    ZOT_ReplaceFile next;
    ASSERT_EQ(next.Open(target.c_str()), 1);
    WriteText(next, "newer");
    EXPECT_EQ(next.Commit(), 0u);
    EXPECT_EQ(ReadAll(target), "newer");
}

TEST(ZOT_ReplaceFile, RemoveLeftoversSparesAFileAWriterStillHolds) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    // One writer was killed before its rename; another is still writing.
    ZOT_ReplaceFile killed;
    ASSERT_EQ(killed.Open(target.c_str()), 1);
    ZOT_ReplaceFile::SetFailBeforeRename(EIO);
    EXPECT_EQ(killed.Commit(), uint32_t(EIO));
    ZOT_ReplaceFile::SetFailBeforeRename(0);
    ZOT_ReplaceFile live;
    ASSERT_EQ(live.Open(target.c_str()), 1);
    WriteText(live, "written meanwhile");
    ASSERT_EQ(EntryCount(dir.Path()), 2u);

    EXPECT_EQ(ZOT_ReplaceFile::RemoveLeftovers(dir.Path().c_str(), "data"), 1u);
    ASSERT_EQ(EntryCount(dir.Path()), 1u);
    EXPECT_EQ(live.Commit(), 0u);
    EXPECT_EQ(ReadAll(target), "written meanwhile");
    EXPECT_EQ(ZOT_ReplaceFile::RemoveLeftovers(dir.Path().c_str(), nullptr), 0u);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}
