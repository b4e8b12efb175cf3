// A file written beside its target: the target changes only on commit, and no temporary file is left.
#include "libkor/files/ZOT_ReplaceFile.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t EntryCount(const std::string& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

void WriteText(const ZOT_ReplaceFile& file, const std::string& text) {
    ASSERT_EQ(write(file.GetFd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(ZOT_ReplaceFile, CommitReplacesTheTargetWithAPrivateFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string target = dir.Path() + "/data";
    std::ofstream(target) << "old";
    ZOT_ReplaceFile file;
    ASSERT_EQ(file.Open(target.c_str()), 1);
    WriteText(file, "new contents");
    EXPECT_EQ(ReadFile(target), "old"); // nothing visible before the commit
    EXPECT_EQ(file.Commit(), 0u);
    EXPECT_EQ(ReadFile(target), "new contents");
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
    EXPECT_EQ(ReadFile(target), "old");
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
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_EQ(EntryCount(dir.Path()), 2u);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path() != target) EXPECT_EQ(ReadFile(entry.path().string()), "new contents");

    ZOT_ReplaceFile next;
    ASSERT_EQ(next.Open(target.c_str()), 1);
    WriteText(next, "newer");
    EXPECT_EQ(next.Commit(), 0u);
    EXPECT_EQ(ReadFile(target), "newer");
}
